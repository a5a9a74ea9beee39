#pragma once
// The quarantine record: a small text file the events write beside each
// upload they keep in the quarantine, and kro-quarantine reads to tell the
// sysop what is held and to put it back where it came from.
//
// An upload kept as QNAME (the quarantine's own name for it,
// "YYYYMMDD-HHMMSS-nNNN-NAME" with "-K" while taken) has its record in
// QNAME.record, written new, never over a file that is there. No QNAME
// ends in ".record" (the event gives such a name a "-K"), so no upload's
// bytes are ever taken for a record, nor a record for an upload.
//
// The text: the first line "KRO-SCAN quarantine record 1", then one
// "key: value" line each, LF-ended. A value holds no byte below 0x20, no
// DEL and no backslash as it is: each of them is written "\xHH" (two hex
// digits, upper case), so a caller's alias or a file name can neither add
// a line nor reach a terminal that shows the record. Keys a reader does
// not know are passed over; "virus" may come more than once, in order.
//
//   file   QNAME                       when   YYYY-MM-DD HH:MM:SS +ZZZZ
//   node   the node's number           alias  the caller's alias
//   user   the caller's user number    name   the upload's name on the board
//   size   its bytes, as uploaded      from   the host directory it came from
//   board  "wwiv5" or "synchronet"     area   the board's name of the file area
//   why    what failed                 virus  a name SCAN's scanner gave

#include <cstdio>
#include <string>
#include <vector>

namespace protocol {

inline constexpr char quarantine_record_suffix[] = ".record";
inline constexpr char quarantine_record_head[] = "KRO-SCAN quarantine record 1";

// What `board` says.
inline constexpr char board_wwiv5[] = "wwiv5";
inline constexpr char board_synchronet[] = "synchronet";

struct QuarantineRecord {
    std::string file;  // QNAME
    std::string when;  // "YYYY-MM-DD HH:MM:SS +ZZZZ", local time
    long node = 0;     // 0: not known
    std::string alias; // empty: not known
    long user = 0;     // 0: not known
    std::string name;  // as the board stored the upload
    unsigned long long size = 0;
    std::string from;  // host directory, without a trailing "/"
    std::string board; // board_wwiv5, board_synchronet
    std::string area;  // empty: not known
    std::string why;
    std::vector<std::string> viruses;
};

// Whether the name in the quarantine is a record's.
inline bool is_record_name(const std::string& name) {
    const std::string suffix = quarantine_record_suffix;
    return name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The record's name for the upload kept as `qname`.
inline std::string record_name_for(const std::string& qname) {
    return qname + quarantine_record_suffix;
}

// A value as the record writes it.
inline std::string escape_record_value(const std::string& value) {
    std::string out;
    for (const char c : value) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// The value back, or false when an escape is malformed.
inline bool unescape_record_value(const std::string& text, std::string& value) {
    value.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            value += text[i];
            continue;
        }
        auto hex = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        if (i + 3 >= text.size() || text[i + 1] != 'x' || hex(text[i + 2]) < 0 ||
            hex(text[i + 3]) < 0) {
            return false;
        }
        value += static_cast<char>(hex(text[i + 2]) * 16 + hex(text[i + 3]));
        i += 3;
    }
    return true;
}

// The record's text.
inline std::string write_quarantine_record(const QuarantineRecord& record) {
    std::string text = std::string(quarantine_record_head) + "\n";
    auto field = [&](const char* key, const std::string& value) {
        text += std::string(key) + ": " + escape_record_value(value) + "\n";
    };
    field("file", record.file);
    field("when", record.when);
    field("node", std::to_string(record.node));
    field("alias", record.alias);
    field("user", std::to_string(record.user));
    field("name", record.name);
    field("size", std::to_string(record.size));
    field("from", record.from);
    field("board", record.board);
    field("area", record.area);
    field("why", record.why);
    for (const std::string& virus : record.viruses) {
        field("virus", virus);
    }
    return text;
}

// Reads a record's text. False when it is none: another first line, a
// line that is no "key: value", a bad escape, a number that is none, or no
// file or name. (A record may lack `from`: an upload an ended event left
// whose place is not known.)
inline bool read_quarantine_record(const std::string& text, QuarantineRecord& record) {
    record = QuarantineRecord{};
    const std::string head = std::string(quarantine_record_head) + "\n";
    if (text.compare(0, head.size(), head) != 0 || text.back() != '\n') {
        return false;
    }
    auto number = [](const std::string& value, unsigned long long& out) {
        if (value.empty() || value.size() > 19) {
            return false;
        }
        out = 0;
        for (const char c : value) {
            if (c < '0' || c > '9') {
                return false;
            }
            out = out * 10 + static_cast<unsigned>(c - '0');
        }
        return true;
    };
    size_t start = head.size();
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t colon = line.find(": ");
        std::string value;
        if (colon == std::string::npos || colon == 0 ||
            !unescape_record_value(line.substr(colon + 2), value)) {
            return false;
        }
        const std::string key = line.substr(0, colon);
        unsigned long long n = 0;
        if (key == "file") {
            record.file = value;
        } else if (key == "when") {
            record.when = value;
        } else if (key == "alias") {
            record.alias = value;
        } else if (key == "name") {
            record.name = value;
        } else if (key == "from") {
            record.from = value;
        } else if (key == "board") {
            record.board = value;
        } else if (key == "area") {
            record.area = value;
        } else if (key == "why") {
            record.why = value;
        } else if (key == "virus") {
            record.viruses.push_back(value);
        } else if (key == "node" || key == "user" || key == "size") {
            if (!number(value, n)) {
                return false;
            }
            if (key == "size") {
                record.size = n;
            } else if (n > 2147483647ULL) {
                return false;
            } else {
                (key == "node" ? record.node : record.user) = static_cast<long>(n);
            }
        }
    }
    return !record.file.empty() && !record.name.empty();
}

} // namespace protocol

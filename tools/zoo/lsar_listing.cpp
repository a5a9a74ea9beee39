#include "tools/zoo/lsar_listing.h"

#include <cstdlib>

namespace tools {

namespace {

// A small JSON reader: just enough for lsar's output, bounded in depth.
struct Reader {
    const std::string& text;
    size_t at = 0;
    bool failed = false;

    void blanks() {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\n' || text[at] == '\r' || text[at] == '\t')) {
            ++at;
        }
    }
    bool take(char c) {
        blanks();
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    }
};

void put_utf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

bool read_string(Reader& r, std::string& out) {
    out.clear();
    if (!r.take('"')) {
        return false;
    }
    while (r.at < r.text.size()) {
        char c = r.text[r.at++];
        if (c == '"') {
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (r.at >= r.text.size()) {
            return false;
        }
        char e = r.text[r.at++];
        switch (e) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'u': {
            if (r.at + 4 > r.text.size()) {
                return false;
            }
            unsigned long code = strtoul(r.text.substr(r.at, 4).c_str(), nullptr, 16);
            r.at += 4;
            if (code >= 0xd800 && code < 0xdc00 && r.at + 6 <= r.text.size() &&
                r.text.compare(r.at, 2, "\\u") == 0) {
                unsigned long low = strtoul(r.text.substr(r.at + 2, 4).c_str(), nullptr, 16);
                r.at += 6;
                code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
            }
            put_utf8(out, code);
            break;
        }
        default:
            out += e;
            break; // \" \\ \/
        }
    }
    return false;
}

struct Scalar {
    std::string text; // a string's value or a literal's spelling
    bool is_string = false;
};

// Skips (or, for a scalar, reads) one value.
bool read_value(Reader& r, Scalar* scalar, int depth);

bool skip_container(Reader& r, char close, bool object, int depth) {
    if (depth > 64) {
        return false;
    }
    if (r.take(close)) {
        return true;
    }
    do {
        if (object) {
            std::string key;
            if (!read_string(r, key) || !r.take(':')) {
                return false;
            }
        }
        if (!read_value(r, nullptr, depth + 1)) {
            return false;
        }
    } while (r.take(','));
    return r.take(close);
}

bool read_value(Reader& r, Scalar* scalar, int depth) {
    r.blanks();
    if (r.at >= r.text.size()) {
        return false;
    }
    char c = r.text[r.at];
    if (c == '"') {
        std::string value;
        if (!read_string(r, value)) {
            return false;
        }
        if (scalar != nullptr) {
            scalar->text = value;
            scalar->is_string = true;
        }
        return true;
    }
    if (c == '{' || c == '[') {
        ++r.at;
        return skip_container(r, c == '{' ? '}' : ']', c == '{', depth);
    }
    size_t start = r.at;
    while (r.at < r.text.size() && r.text[r.at] != ',' && r.text[r.at] != '}' &&
           r.text[r.at] != ']' && r.text[r.at] != ' ' && r.text[r.at] != '\n') {
        ++r.at;
    }
    if (r.at == start) {
        return false;
    }
    if (scalar != nullptr) {
        scalar->text = r.text.substr(start, r.at - start);
    }
    return true;
}

bool truthy(const Scalar& value) {
    return value.text == "true" || value.text == "1";
}

bool read_entry(Reader& r, LsarEntry& entry) {
    if (!r.take('{')) {
        return false;
    }
    if (r.take('}')) {
        return true;
    }
    do {
        std::string key;
        if (!read_string(r, key) || !r.take(':')) {
            return false;
        }
        Scalar value;
        if (!read_value(r, &value, 1)) {
            return false;
        }
        if (key == "XADIndex") {
            entry.index = strtol(value.text.c_str(), nullptr, 10);
        } else if (key == "XADFileName") {
            entry.name = value.text;
        } else if (key == "XADIsDirectory") {
            entry.directory = truthy(value);
        } else if (key == "XADIsLink" || key == "XADIsHardLink") {
            entry.link = entry.link || truthy(value);
        } else if (key == "XADFileSize") {
            entry.size = strtoull(value.text.c_str(), nullptr, 10);
            entry.has_size = !value.is_string && !value.text.empty();
        } else if (key == "XADIsResourceFork") {
            entry.resource_fork = truthy(value);
        }
    } while (r.take(','));
    return r.take('}');
}

} // namespace

int parse_lsar_json(const std::string& json, std::vector<LsarEntry>& entries) {
    entries.clear();
    Reader r{json};
    if (!r.take('{')) {
        return -1;
    }
    bool found = false;
    if (!r.take('}')) {
        do {
            std::string key;
            if (!read_string(r, key) || !r.take(':')) {
                return -1;
            }
            if (key != "lsarContents") {
                if (!read_value(r, nullptr, 1)) {
                    return -1;
                }
                continue;
            }
            found = true;
            if (!r.take('[')) {
                return -1;
            }
            if (r.take(']')) {
                continue;
            }
            do {
                LsarEntry entry;
                if (!read_entry(r, entry)) {
                    return -1;
                }
                entries.push_back(entry);
            } while (r.take(','));
            if (!r.take(']')) {
                return -1;
            }
        } while (r.take(','));
    }
    return found ? 0 : -1;
}

} // namespace tools

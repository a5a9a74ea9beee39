#include "tools/zip/zip_listing.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "tools/common/text_lines.h"

namespace tools {

namespace {

// Splits off whitespace-separated fields; `rest` is what follows the last.
bool fields_of(const std::string& line, size_t count, std::vector<std::string>& fields,
               std::string& rest) {
    fields.clear();
    size_t at = 0;
    while (fields.size() < count) {
        while (at < line.size() && line[at] == ' ') {
            ++at;
        }
        if (at >= line.size()) {
            return false;
        }
        size_t end = line.find(' ', at);
        if (end == std::string::npos) {
            end = line.size();
        }
        fields.push_back(line.substr(at, end - at));
        at = end;
    }
    if (at >= line.size()) {
        return false;
    }
    rest = line.substr(at + 1); // one blank before the name
    return true;
}

bool all_digits(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

std::string method_name(const std::string& short_name) {
    if (short_name == "stor") {
        return "Stored";
    }
    if (short_name.rfind("def", 0) == 0 && short_name.size() == 4) {
        return std::string("Deflat") + short_name[3];
    }
    if (short_name == "shrk") {
        return "Shrunk";
    }
    if (short_name.rfind("re:", 0) == 0) {
        return "Reduced";
    }
    if (short_name.rfind("i", 0) == 0 && short_name.find(':') != std::string::npos) {
        return "Implode";
    }
    if (short_name == "bzp2") {
        return "BZip2";
    }
    return short_name.substr(0, 7);
}

int ratio_of(unsigned long length, unsigned long size) {
    if (length == 0 || size >= length) {
        return 0;
    }
    return static_cast<int>(100 - (size * 100ULL + length / 2) / length);
}

} // namespace

std::vector<ZipMember> parse_zipinfo(const std::string& output) {
    std::vector<ZipMember> members;
    for (std::string line : split_lines(output)) {
        std::vector<std::string> fields;
        std::string rest;
        // perms version os length type size method yyyymmdd.hhmmss name
        if (!fields_of(line, 8, fields, rest) || !all_digits(fields[3]) || !all_digits(fields[5]) ||
            fields[7].size() != 15 || fields[7][8] != '.') {
            continue;
        }
        ZipMember member;
        member.length = strtoul(fields[3].c_str(), nullptr, 10);
        member.size = strtoul(fields[5].c_str(), nullptr, 10);
        member.method = fields[6];
        member.stamp = fields[7];
        member.name = rest;
        members.push_back(member);
    }
    return members;
}

std::string brief_listing(const std::vector<ZipMember>& members) {
    std::string out = " Length  Method   Size  Ratio   Date    Time   Name\r\n"
                      " ------  ------   ----  -----   ----    ----   ----\r\n";
    unsigned long total_length = 0;
    unsigned long total_size = 0;
    char line[512];
    for (const ZipMember& member : members) {
        const std::string& s = member.stamp; // yyyymmdd.hhmmss
        std::string date = s.substr(4, 2) + "-" + s.substr(6, 2) + "-" + s.substr(2, 2);
        std::string clock = s.substr(9, 2) + ":" + s.substr(11, 2);
        snprintf(line, sizeof line, "%7lu  %-7s%6lu  %4d%%  %8s  %5s %s\r\n", member.length,
                 method_name(member.method).c_str(), member.size,
                 ratio_of(member.length, member.size), date.c_str(), clock.c_str(),
                 member.name.substr(0, 300).c_str());
        out += line;
        total_length += member.length;
        total_size += member.size;
    }
    out += " ------          ------  ---            -------\r\n";
    snprintf(line, sizeof line, "%7lu         %7lu  %3d%%            %7zu\r\n", total_length,
             total_size, ratio_of(total_length, total_size), members.size());
    out += line;
    return out;
}

} // namespace tools

/*
 * Turns list text into names and tells whether a stored member name matches one of them.
 * read_name_list loads a file and leaves the cutting to split_name_list; member_named then brings
 * both sides to '/' and runs match_from on each name until one fits.
 */
#include "tools/common/name_list.h"

#include <cctype>
#include <cstdio>

#include "platform/posix/read_file.h"
#include "tools/common/text_lines.h"

namespace tools {

namespace {

bool match_from(const char* pattern, const char* text) {
    while (*pattern != '\0') {
        if (*pattern == '*') {
            while (*pattern == '*') {
                ++pattern;
            }
            if (*pattern == '\0') {
                return true;
            }
            for (const char* from = text; *from != '\0'; ++from) {
                if (match_from(pattern, from)) {
                    return true;
                }
            }
            return false;
        }
        if (*text == '\0') {
            return false;
        }
        if (*pattern != '?' && toupper(static_cast<unsigned char>(*pattern)) !=
                                   toupper(static_cast<unsigned char>(*text))) {
            return false;
        }
        ++pattern;
        ++text;
    }
    return *text == '\0';
}

std::string with_slashes(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        if (c == '\\') {
            c = '/';
        }
    }
    return out;
}

} // namespace

std::vector<std::string> split_name_list(const std::string& text) {
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        // trim also takes the CR of a CR LF line.
        std::string name = trim(text.substr(start, end - start));
        // A DOS text file may end in ^Z.
        while (!name.empty() && name.back() == '\x1a') {
            name.pop_back();
        }
        if (!name.empty()) {
            names.push_back(name);
        }
        start = end + 1;
    }
    return names;
}

int read_name_list(const std::string& host_path, std::vector<std::string>& names) {
    std::string text;
    if (posix::read_whole_file(host_path, text, posix::read_any_file) != 0) {
        return -1;
    }
    // Replaces what `names` held; a failed read above leaves it as it was.
    names = split_name_list(text);
    return 0;
}

bool wildcard_match(const std::string& pattern, const std::string& text) {
    return match_from(pattern.c_str(), text.c_str());
}

std::string base_name(const std::string& stored) {
    size_t cut = stored.find_last_of("/\\");
    return cut == std::string::npos ? stored : stored.substr(cut + 1);
}

bool member_named(const std::vector<std::string>& names, const std::string& stored) {
    std::string full = with_slashes(stored);
    std::string base = base_name(stored);
    for (const std::string& name : names) {
        std::string wanted = with_slashes(name);
        // A wanted name with a directory must match the whole stored path: "ads\bbs.txt" fits
        // "ADS/BBS.TXT" but not "X/ADS/BBS.TXT", while plain "bbs.txt" fits both.
        bool has_directory = wanted.find('/') != std::string::npos;
        if (wildcard_match(wanted, has_directory ? full : base)) {
            return true;
        }
    }
    return false;
}

} // namespace tools

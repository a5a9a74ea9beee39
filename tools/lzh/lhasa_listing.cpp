/*
 * Turns the text of lhasa's verbose listing into entries. Lines are skipped up to the first
 * separator, then each is split at spaces and read relative to its method word, until the second
 * separator ends the listing.
 */
#include "tools/lzh/lhasa_listing.h"

#include <cctype>
#include <cstdlib>

#include "tools/common/text_lines.h"

namespace tools {

namespace {

std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') {
            ++at;
        }
        // After trailing spaces at is the line's length, so end equals it and no empty word is
        // added.
        size_t end = line.find(' ', at);
        if (end == std::string::npos) {
            end = line.size();
        }
        if (end > at) {
            words.push_back(line.substr(at, end - at));
        }
        at = end;
    }
    return words;
}

bool method_word(const std::string& word) {
    return word.size() == 5 && word[0] == '-' && word[4] == '-';
}

bool number_word(const std::string& word, int base) {
    if (word.empty()) {
        return false;
    }
    for (char c : word) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (base == 10 ? isdigit(byte) == 0 : isxdigit(byte) == 0) {
            return false;
        }
    }
    return true;
}

} // namespace

int parse_lhasa_verbose(const std::string& text, std::vector<LhasaListed>& entries) {
    entries.clear();
    bool inside = false;
    for (const std::string& line : split_lines(text)) {
        if (line.compare(0, 10, "----------") == 0) {
            if (inside) {
                return 0;
            }
            inside = true;
            continue;
        }
        if (!inside) {
            continue;
        }
        // ... PACKED SIZE RATIO METHOD CRC STAMP NAME: the method is the
        // first word of its shape, the sizes stand before it.
        const std::vector<std::string> words = words_of(line);
        size_t method = 0;
        while (method < words.size() && !method_word(words[method])) {
            ++method;
        }
        // With "900 2000 45.0% -lh5- 1a2b" method is 3, the size is word 1 and the CRC word 4. A
        // line without a method word leaves method at words.size(), which the second test catches
        // before any word is indexed.
        if (method < 3 || method + 1 >= words.size() || !number_word(words[method - 2], 10) ||
            !number_word(words[method + 1], 16)) {
            return -1;
        }
        LhasaListed entry;
        entry.method = words[method];
        entry.original = strtoull(words[method - 2].c_str(), nullptr, 10);
        entry.crc = static_cast<unsigned>(strtoul(words[method + 1].c_str(), nullptr, 16));
        entries.push_back(entry);
    }
    // The text ended before a second separator, so a listing cut short fails, though entries keeps
    // what was read.
    return -1;
}

} // namespace tools

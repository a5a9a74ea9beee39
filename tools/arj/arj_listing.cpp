/*
 * Turns two kinds of arj listing text into something easier to compare, working on the lines that
 * split_lines returns. parse_arj_verbose skips to the column header, then pairs each numbered
 * entry line with the figures line that follows it to fill one ArjListed. one_line_per_member
 * rebuilds the text instead, joining a lone name to its figures. Both take their bounds from the
 * same dashed separator line, and no state outlives a call.
 */
#include "tools/arj/arj_listing.h"

#include <cctype>
#include <cstdlib>

#include "tools/common/text_lines.h"

namespace tools {

namespace {

constexpr const char* separator = "------------ ";
constexpr size_t name_column = 12;

// A line shorter than the 13 characters compares unequal, so short and empty lines need no length
// check of their own.
bool is_separator(const std::string& line) {
    return line.compare(0, 13, separator) == 0;
}

bool all_digits(const std::string& word) {
    if (word.empty()) {
        return false;
    }
    for (char c : word) {
        if (isdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

// A carriage return counts as a blank, so the last word of a line ending in CR LF comes out
// without it.
std::vector<std::string> words_of(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\r')) {
            ++at;
        }
        size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\r') {
            ++end;
        }
        if (end > at) {
            words.push_back(line.substr(at, end - at));
        }
        at = end;
    }
    return words;
}

// Asks for more than `count` characters, so a caller that cuts off the blank part has at least one
// character left.
bool blank_start(const std::string& line, size_t count) {
    if (line.size() <= count) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        if (line[i] != ' ') {
            return false;
        }
    }
    return true;
}

} // namespace

// The second word, the host, is not checked: "11 UNIX 120 80" passes, and 120 is the original
// size.
bool figures_line(const std::string& line) {
    std::vector<std::string> figures = words_of(line);
    return figures.size() >= 4 && all_digits(figures[0]) && all_digits(figures[2]) &&
           all_digits(figures[3]);
}

bool entry_line(const std::string& line) {
    size_t close = line.find(") ");
    return close != std::string::npos && all_digits(line.substr(0, close));
}

// On -1 `entries` keeps the members read before the failure, so the result must be looked at
// before the list.
int parse_arj_verbose(const std::string& text, std::vector<ArjListed>& entries) {
    entries.clear();
    const std::vector<std::string> lines = split_lines(text);
    // The column header, then the separator: an archive comment above them
    // may hold lines of any kind.
    size_t at = 0;
    while (at + 1 < lines.size() &&
           !(lines[at].compare(0, 12, "Rev/Host OS ") == 0 && is_separator(lines[at + 1]))) {
        ++at;
    }
    if (at + 1 >= lines.size()) {
        return -1;
    }
    for (at += 2; at < lines.size(); ++at) {
        const std::string& line = lines[at];
        if (is_separator(line)) {
            return 0;
        }
        if (!entry_line(line)) {
            continue;
        }
        // "001) path" opens an entry; the member's comment, if any, follows,
        // then the line of the revision, the host and the original size.
        size_t figures = at + 1;
        while (figures < lines.size() && !figures_line(lines[figures]) &&
               !is_separator(lines[figures])) {
            ++figures;
        }
        if (figures >= lines.size() || is_separator(lines[figures])) {
            return -1;
        }
        ArjListed entry;
        entry.name = line.substr(line.find(") ") + 2);
        if (!entry.name.empty() && entry.name.back() == '\r') {
            entry.name.pop_back();
        }
        entry.original = strtoull(words_of(lines[figures])[2].c_str(), nullptr, 10);
        entries.push_back(entry);
        // Going on from the figures line keeps the lines of a member's comment from opening
        // entries, even one that reads "002) x".
        at = figures;
    }
    return -1;
}

std::string one_line_per_member(const std::string& listing) {
    const std::vector<std::string> lines = split_lines(listing);
    std::string out;
    int separators = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        if (is_separator(line)) {
            // Only lines after the first separator and before the second are joined; the text
            // around them is copied as it stands.
            ++separators;
        } else if (separators == 1 && !blank_start(line, name_column) && i + 1 < lines.size() &&
                   blank_start(lines[i + 1], name_column)) {
            // A long name alone, its figures on the next line from column 13.
            while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
                line.pop_back();
            }
            line += lines[i + 1].substr(name_column);
            ++i;
        }
        out += line;
        // The last line gets a newline only if the listing ended in one. After a join `i` already
        // stands on the figures line, so the pair ends in one newline.
        if (i + 1 < lines.size() || (!listing.empty() && listing.back() == '\n')) {
            out += '\n';
        }
    }
    return out;
}

} // namespace tools

/*
 * Cuts text into lines and trims it; cut_ended_lines and join_ended_lines are a pair that gives
 * back the same bytes when no line is changed.
 */
#include "tools/common/text_lines.h"

namespace tools {

std::string trim(const std::string& text) {
    constexpr char blanks[] = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    // For "  a b \r\n" the first is 2 and the last 4, so 3 characters are taken.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::vector<EndedLine> cut_ended_lines(const std::string& bytes) {
    std::vector<EndedLine> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t stop = bytes.find('\n', start);
        if (stop == std::string::npos) {
            lines.push_back({bytes.substr(start), ""});
            break;
        }
        size_t text_end = stop;
        // Only one CR belongs to the end: "a\r\r\n" gives the text "a\r" and the end "\r\n". The
        // first test keeps an empty first line from reading before the start.
        if (text_end > start && bytes[text_end - 1] == '\r') {
            --text_end;
        }
        lines.push_back(
            {bytes.substr(start, text_end - start), bytes.substr(text_end, stop + 1 - text_end)});
        start = stop + 1;
    }
    return lines;
}

std::string join_ended_lines(const std::vector<EndedLine>& lines) {
    std::string text;
    for (const EndedLine& line : lines) {
        text += line.text + line.end;
    }
    return text;
}

} // namespace tools

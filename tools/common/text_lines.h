#pragma once
// The lines of a tool's output or a text file, without their LF (a CR
// before it stays: the readers that care look for it). A last line with no
// LF is a line too; nothing follows a final LF.

#include <string>
#include <vector>

namespace tools {

std::vector<std::string> split_lines(const std::string& text);

// `text` without the blanks, tabs and line-end bytes (" \t\r\n\v\f") at
// either end.
std::string trim(const std::string& text);

// A line of a file that is edited in place: its text, and its own end
// ("\n", "\r\n", or empty for a last line without one), so that joining
// the lines again gives back every byte no edit changed.
struct EndedLine {
    std::string text;
    std::string end;
};

std::vector<EndedLine> cut_ended_lines(const std::string& bytes);
std::string join_ended_lines(const std::vector<EndedLine>& lines);

} // namespace tools

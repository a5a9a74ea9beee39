#pragma once
// The lines of a tool's output or a text file, without their LF (a CR
// before it stays: the readers that care look for it). A last line with no
// LF is a line too; nothing follows a final LF.

#include <string>
#include <vector>

namespace tools {

std::vector<std::string> split_lines(const std::string& text);

} // namespace tools

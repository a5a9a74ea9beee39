#pragma once
// ZOO archives recognised by their signature: the tag at offset 20 of the
// archive header.

#include <string>

namespace tools {

bool is_zoo(const std::string& bytes);

} // namespace tools

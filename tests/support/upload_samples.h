#pragma once
// ZIP uploads of the event tests' own making, by Debian's zip, and what
// unzip reads back from an upload that stayed.

#include <string>

namespace wwiv5_test {

std::string zip_of(const std::string& member, const std::string& bytes);
std::string zip_of_two(const std::string& first, const std::string& first_bytes,
                       const std::string& second, const std::string& second_bytes);
// A stored ZIP whose member's data has one byte changed: its CRC fails.
std::string damaged_zip();
// The comment of a ZIP archive and the names it holds, as unzip reads them.
std::string zip_comment(const std::string& bytes);
std::string zip_names(const std::string& bytes);

} // namespace wwiv5_test

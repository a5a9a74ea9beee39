#pragma once
// Uploads of the event tests' own making: ZIP and ARJ archives by Debian's
// zip and arj, an ARC and a GIF byte by byte, and what unzip reads back
// from an upload that stayed.

#include <string>

namespace kro_test {

std::string zip_of(const std::string& member, const std::string& bytes);
std::string zip_of_two(const std::string& first, const std::string& first_bytes,
                       const std::string& second, const std::string& second_bytes);
// A stored ZIP whose member's data has one byte changed: its CRC fails.
std::string damaged_zip();
// The comment of a ZIP archive and the names it holds, as unzip reads them.
std::string zip_comment(const std::string& bytes);
std::string zip_names(const std::string& bytes);

// A clean ZIP with another board's ad in it, and one with the test virus
// three archives deep.
std::string clean_zip();
std::string infected_three_deep();

// An ARJ archive of one member, by Debian's arj; and one whose member's
// data has one byte changed, so that its CRC fails.
std::string arj_of(const std::string& member, const std::string& bytes);
std::string damaged_arj();

// An ARC archive with one stored member (its CRC left 0: nothing here
// reads it).
std::string stored_arc(const std::string& member, const std::string& bytes);

// A 1x1 GIF89a.
std::string tiny_gif();

} // namespace kro_test

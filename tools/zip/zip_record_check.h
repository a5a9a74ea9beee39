#pragma once
// ZIP records recognised where they stand, without the rest of the
// archive: a local header (PK 3 4), which readers that find members by
// their local headers take anywhere in a file (7-Zip searches the whole
// file for one, whatever comes before), and an end record (PK 5 6).

#include <cstdint>
#include <string_view>

namespace tools {

constexpr size_t zip_local_header_size = 30;

// True when a local header a reader would take starts `bytes` (which run
// to the end of the file, or at least past the header's name and extra
// field): a method some reader decodes, a name and an extra field that end
// within the file and within what a local header can hold, and no byte but
// NUL after a NUL in the name. Version, flags and sizes are not looked at:
// readers take members whatever those say.
bool zip_local_header_at(std::string_view bytes);

// True when an end record starts `bytes` (at least its 22 bytes), at
// `offset` in the file: no more entries on its disk than in all, and a
// central directory that would end before the record. Zip64's markers
// (all ones) pass, their values are elsewhere.
bool zip_end_record_at(std::string_view bytes, uint64_t offset);

} // namespace tools

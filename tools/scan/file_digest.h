#pragma once
// SHA-256 of a file's bytes (Nettle's, loaded on the first hash), read a
// piece at a time: the scan record's account of the very bytes that were
// judged clean. A hash nobody can steer into a collision,
// since the uploader writes both the file judged and any file that comes
// after it.

#include <array>
#include <cstdint>
#include <string>

namespace tools {

using Sha256Digest = std::array<uint8_t, 32>;

// Hashes what the open file `fd` holds from where it stands to its end.
// Returns 0 with `digest` and the number of bytes hashed in `length`, or
// -1 when a read or the hash failed.
int sha256_of_stream(int fd, Sha256Digest& digest, uint64_t& length);

// Lower-case hexadecimal of a digest.
std::string hex_digest(const Sha256Digest& digest);

} // namespace tools

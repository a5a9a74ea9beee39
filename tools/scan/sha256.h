#pragma once
// SHA-256 over a stream of bytes: the scan record's proof that a file holds
// the very bytes that were judged clean. A hash an uploader cannot steer
// into a collision is needed here, since the uploader writes both files.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tools {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
  public:
    Sha256();
    void add(const void* data, size_t length);
    // The digest of everything added; the object is spent afterwards.
    Sha256Digest finish();

  private:
    void block(const uint8_t* data);

    std::array<uint32_t, 8> state_{};
    std::array<uint8_t, 64> pending_{};
    size_t pending_length_ = 0;
    uint64_t total_bytes_ = 0;
};

// Lower-case hexadecimal of a digest.
std::string hex_digest(const Sha256Digest& digest);

} // namespace tools

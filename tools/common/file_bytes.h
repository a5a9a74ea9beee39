#pragma once
// Whole-file replacement and the little-endian fields of archive headers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tools {

// Replaces the file at `path` by `bytes` in one rename, keeping its mode:
// a failure leaves the old file whole. The new text is written under a
// name of its own beside it, never one that another file may hold.
// Returns 0, or -1.
int replace_file(const std::string& path, const std::string& bytes);

// The same, once `check` has found the new file sound (it gets the
// temporary path the bytes were written to): a file it rejects is removed
// and the old one stays as it was. Returns 0, or -1.
int replace_file(const std::string& path, const std::string& bytes,
                 const std::function<bool(const std::string& written)>& check);

inline uint16_t le16(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
}

inline uint32_t le32(const std::string& bytes, size_t at) {
    return static_cast<uint32_t>(le16(bytes, at)) | static_cast<uint32_t>(le16(bytes, at + 2))
                                                        << 16;
}

} // namespace tools

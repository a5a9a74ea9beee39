#include "tools/zoo_archive.h"

#include "tools/file_bytes.h"

namespace tools {

namespace {

constexpr uint32_t zoo_tag = 0xfdc4a7dcU;
constexpr size_t header_size = 34;

} // namespace

bool is_zoo(const std::string& bytes) {
    if (bytes.size() < header_size || le32(bytes, 20) != zoo_tag) {
        return false;
    }
    // The first directory entry's offset, stored twice (once negated).
    uint32_t start = le32(bytes, 24);
    uint32_t minus = le32(bytes, 28);
    return start + minus == 0 && start >= header_size && start <= bytes.size();
}

} // namespace tools

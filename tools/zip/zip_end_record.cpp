#include "tools/zip/zip_end_record.h"

#include <cstdint>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tools {

namespace {

constexpr size_t longest_comment = 65535;
constexpr uint64_t central_header_size = 46;

uint32_t field16(std::string_view bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
}

uint32_t field32(std::string_view bytes, size_t at) {
    return field16(bytes, at) | field16(bytes, at + 2) << 16;
}

bool signature_at(std::string_view bytes, size_t at) {
    return bytes.substr(at, 4) == std::string_view("PK\x05\x06", 4);
}

} // namespace

ZipEnd find_zip_end(std::string_view bytes) {
    ZipEnd end;
    if (bytes.size() < zip_end_record_size) {
        return end;
    }
    const size_t top = bytes.size() - zip_end_record_size;
    const size_t reach = top > longest_comment ? top - longest_comment : 0;

    // unzip and zip: the last signature within reach of a comment.
    long last = -1;
    // A reader that checks the comment's length: the last record whose
    // comment reaches exactly to the end of the file.
    long exact = -1;
    // ClamAV: the last signature anywhere whose central directory offset
    // leaves room for one central header inside the file.
    long contained = -1;
    for (size_t at = top + 1; at-- > 0;) {
        if (!signature_at(bytes, at)) {
            continue;
        }
        if (at >= reach) {
            if (last < 0) {
                last = static_cast<long>(at);
            }
            if (exact < 0 && at + zip_end_record_size + field16(bytes, at + 20) == bytes.size()) {
                exact = static_cast<long>(at);
            }
        }
        if (contained < 0 && field32(bytes, at + 16) + central_header_size <= bytes.size()) {
            contained = static_cast<long>(at);
        }
        if (contained >= 0 && at < reach) {
            break;
        }
    }

    end.offset = last;
    // A reading that finds no record makes no claim; any two that find
    // different ones leave the archive's end in doubt.
    for (long other : {exact, contained}) {
        if (other >= 0 && other != last) {
            end.ambiguous = true;
        }
    }
    return end;
}

int read_zip_end(const std::string& host_path, ZipEnd& end) {
    // Never wait on a FIFO: only a regular file is read.
    int fd = open(host_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    const auto size = static_cast<size_t>(info.st_size);
    if (size == 0) {
        close(fd);
        end = ZipEnd{};
        return 0;
    }
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) {
        return -1;
    }
    end = find_zip_end(std::string_view(static_cast<const char*>(mapped), size));
    munmap(mapped, size);
    return 0;
}

} // namespace tools

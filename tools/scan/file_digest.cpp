#include "tools/scan/file_digest.h"

#include <cstdio>
#include <string>

#include <dlfcn.h>
#include <nettle/sha2.h>

#include "platform/posix/read_file.h"

namespace tools {

namespace {

// Nettle (GNU's), loaded on the first hash, not by every start of kro-tool:
// only SCAN hashes, and the nested search starts SCAN once per nested
// archive. Loading it costs a tenth of a millisecond and some ten page
// faults; libcrypto's relocation cost 1.9 ms and 126 faults, on every call
// that hashed. The soname is Debian 12's libnettle8, the package's.
constexpr char nettle_soname[] = "libnettle.so.8";

struct Nettle {
    decltype(&nettle_sha256_init) init = nullptr;
    decltype(&nettle_sha256_update) update = nullptr;
    decltype(&nettle_sha256_digest) digest = nullptr;

    bool complete() const { return init != nullptr && update != nullptr && digest != nullptr; }
};

template <typename Function>
void bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
}

// Loaded once and kept for the life of the process. Incomplete when the
// library or a function of it is missing: every hash then fails, and SCAN
// judges the file again rather than trusting its record.
Nettle load_nettle() {
    Nettle nettle;
    void* library = dlopen(nettle_soname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        fprintf(stderr, "SCAN: cannot load %s: %s\n", nettle_soname, dlerror());
        return nettle;
    }
    bind(library, "nettle_sha256_init", nettle.init);
    bind(library, "nettle_sha256_update", nettle.update);
    bind(library, "nettle_sha256_digest", nettle.digest);
    if (!nettle.complete()) {
        fprintf(stderr, "SCAN: %s lacks the SHA-256 functions\n", nettle_soname);
    }
    return nettle;
}

const Nettle& nettle() {
    static const Nettle loaded = load_nettle();
    return loaded;
}

} // namespace

int sha256_of_stream(int fd, Sha256Digest& digest, uint64_t& length) {
    static_assert(SHA256_DIGEST_SIZE == std::tuple_size_v<Sha256Digest>);
    length = 0;
    const Nettle& hash = nettle();
    if (!hash.complete()) {
        return -1;
    }
    sha256_ctx context{};
    hash.init(&context);
    const int read = posix::read_pieces(fd, [&](const char* piece, size_t size) {
        length += size;
        hash.update(&context, size, reinterpret_cast<const uint8_t*>(piece));
        return 0;
    });
    if (read != 0) {
        return -1;
    }
    hash.digest(&context, digest.size(), digest.data());
    return 0;
}

std::string hex_digest(const Sha256Digest& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

} // namespace tools

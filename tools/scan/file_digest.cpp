#include "tools/scan/file_digest.h"

#include <cstdio>
#include <memory>
#include <string>

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>

#include "platform/posix/read_file.h"

namespace tools {

namespace {

// libcrypto is loaded on the first hash, not by every start of kro-tool:
// relocating it was about 2 ms of each adapter's start, and only SCAN
// hashes. The soname is that of the headers built against (the package's
// libssl3 holds it).
const std::string crypto_soname = "libcrypto.so." + std::to_string(OPENSSL_SHLIB_VERSION);

struct Crypto {
    decltype(&EVP_MD_CTX_new) ctx_new = nullptr;
    decltype(&EVP_MD_CTX_free) ctx_free = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) final = nullptr;

    bool complete() const {
        return ctx_new != nullptr && ctx_free != nullptr && sha256 != nullptr && init != nullptr &&
               update != nullptr && final != nullptr;
    }
};

template <typename Function>
void bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
}

// Loaded once and kept for the life of the process. Incomplete when the
// library or a function of it is missing: every hash then fails, and SCAN
// judges the file again rather than trusting its record.
Crypto load_crypto() {
    Crypto crypto;
    void* library = dlopen(crypto_soname.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        fprintf(stderr, "SCAN: cannot load %s: %s\n", crypto_soname.c_str(), dlerror());
        return crypto;
    }
    bind(library, "EVP_MD_CTX_new", crypto.ctx_new);
    bind(library, "EVP_MD_CTX_free", crypto.ctx_free);
    bind(library, "EVP_sha256", crypto.sha256);
    bind(library, "EVP_DigestInit_ex", crypto.init);
    bind(library, "EVP_DigestUpdate", crypto.update);
    bind(library, "EVP_DigestFinal_ex", crypto.final);
    if (!crypto.complete()) {
        fprintf(stderr, "SCAN: %s lacks the SHA-256 functions\n", crypto_soname.c_str());
    }
    return crypto;
}

const Crypto& crypto() {
    static const Crypto loaded = load_crypto();
    return loaded;
}

} // namespace

int sha256_of_stream(int fd, Sha256Digest& digest, uint64_t& length) {
    length = 0;
    const Crypto& evp = crypto();
    if (!evp.complete()) {
        return -1;
    }
    std::unique_ptr<EVP_MD_CTX, decltype(evp.ctx_free)> context(evp.ctx_new(), evp.ctx_free);
    if (context == nullptr || evp.init(context.get(), evp.sha256(), nullptr) != 1) {
        return -1;
    }
    const int read = posix::read_pieces(fd, [&](const char* piece, size_t size) {
        length += size;
        return evp.update(context.get(), piece, size) == 1 ? 0 : -1;
    });
    unsigned int written = 0;
    if (read != 0 || evp.final(context.get(), digest.data(), &written) != 1 ||
        written != digest.size()) {
        return -1;
    }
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

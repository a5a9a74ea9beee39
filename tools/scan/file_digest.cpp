#include "tools/scan/file_digest.h"

#include <memory>

#include <openssl/evp.h>

#include "platform/posix/read_file.h"

namespace tools {

int sha256_of_stream(int fd, Sha256Digest& digest, uint64_t& length) {
    length = 0;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    if (context == nullptr || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        return -1;
    }
    const int read = posix::read_pieces(fd, [&](const char* piece, size_t size) {
        length += size;
        return EVP_DigestUpdate(context.get(), piece, size) == 1 ? 0 : -1;
    });
    unsigned int written = 0;
    if (read != 0 || EVP_DigestFinal_ex(context.get(), digest.data(), &written) != 1 ||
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

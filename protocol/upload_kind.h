#pragma once
// The kind of a file from its name: KRO-SCAN chooses the steps of each
// upload and of each file of the nested search by it, and SCAN judges by
// it whether the nested search will open a file as the archive it holds.
// One rule for both, so that the two can never part on a name.

#include <cstdint>
#include <cstring>

namespace protocol {

// Single bits, so that a set of kinds is a mask.
enum class UploadKind : uint16_t {
    none = 0, // no upload classified yet
    other = 1,
    arj = 2,
    zip = 4,
    lzh = 8,
    zoo = 16,
    exe = 32,
    com = 64,
    gif = 128,
    arc = 256,
};

struct KindMark {
    const char* text; // looked for anywhere in the upper-cased name
    UploadKind kind;
};

// The order decides for a name that holds two of the texts.
inline constexpr KindMark kind_marks[] = {
    {".ARJ", UploadKind::arj}, {".ARC", UploadKind::arc}, {".LZH", UploadKind::lzh},
    {".ZOO", UploadKind::zoo}, {".ZIP", UploadKind::zip}, {".EXE", UploadKind::exe},
    {".COM", UploadKind::com}, {".GIF", UploadKind::gif},
};

// The kind of `upper_name`, a DOS file name already in upper case: the
// first text of kind_marks found anywhere in it, else other.
inline UploadKind kind_of_name(const char* upper_name) {
    for (const KindMark& mark : kind_marks) {
        if (std::strstr(upper_name, mark.text) != nullptr) {
            return mark.kind;
        }
    }
    return UploadKind::other;
}

} // namespace protocol

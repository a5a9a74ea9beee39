/*
 * Recognises containers by testing header fields at fixed offsets, with one small check for each
 * layout. Two tables pair the checks with the names reported: foreign_container_at tries the first
 * table at whatever position it is given and the second only at a file's own start, and the first
 * match wins. may_start_foreign_container is the quick filter for the first table and has to let
 * through every start its checks accept. The byte readers test no bounds, so each check proves the
 * length before it reads.
 */
#include "tools/extract/foreign_containers.h"

#include <cstdint>

#include "tools/common/archive_crc.h"

namespace tools {

namespace {

using Check = bool (*)(std::string_view bytes);

// False when the bytes end too soon, so a true result also proves that the text's bytes are there
// to read.
bool has(std::string_view bytes, size_t at, std::string_view text) {
    return bytes.size() >= at + text.size() && bytes.substr(at, text.size()) == text;
}

// The cast matters where char is signed: 0xfd would otherwise become a huge unsigned number and
// match nothing. The caller must know that `at` is within the bytes.
unsigned byte(std::string_view bytes, size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

// Lowest byte first: d0 00 00 00 reads as 208, the size the WIM check wants.
uint32_t le32(std::string_view bytes, size_t at) {
    return byte(bytes, at) | byte(bytes, at + 1) << 8 | byte(bytes, at + 2) << 16 |
           static_cast<uint32_t>(byte(bytes, at + 3)) << 24;
}

uint32_t crc32(std::string_view bytes, size_t at, size_t count) {
    return crc32_update(0, bytes.data() + at, count);
}

// ---- read anywhere in a file ----

// The signature, version 0, and the start header's CRC-32.
bool seven_zip(std::string_view b) {
    // The checksum at 8 covers the 20 bytes from 12 to 31, hence the least length of 32.
    return has(b, 0, std::string_view("7z\xbc\xaf\x27\x1c", 6)) && b.size() >= 32 &&
           byte(b, 6) == 0 && crc32(b, 12, 20) == le32(b, 8);
}

// RAR 1.5 to 4: the marker block, then the main archive header (type 0x73).
bool rar4(std::string_view b) {
    // The explicit length keeps the zero at the end of the marker, which a plain literal would
    // lose as its terminator. The next header's type follows its two-byte checksum, at offset 9.
    return has(b, 0, std::string_view("Rar!\x1a\x07\x00", 7)) && b.size() >= 10 &&
           byte(b, 9) == 0x73;
}

// RAR 5: the signature, then the main archive header (type 1) whose CRC-32
// holds.
bool rar5(std::string_view b) {
    if (!has(b, 0, std::string_view("Rar!\x1a\x07\x01\x00", 8)) || b.size() < 16) {
        return false;
    }
    // The header size is stored seven bits a byte, lowest first, with the high bit set while more
    // follow: 8a 01 gives 10 + 128 = 138. The shift limit stops after three bytes.
    uint64_t size = 0;
    size_t at = 12;
    for (int shift = 0; at < b.size() && shift < 21; shift += 7) {
        const unsigned part = byte(b, at++);
        size |= static_cast<uint64_t>(part & 0x7f) << shift;
        if ((part & 0x80) == 0) {
            break;
        }
    }
    // The checksum covers the size bytes as well as the header: with one size byte `at` is 13, and
    // 1 + size bytes are summed from 12. A size above zero that fits in the bytes is also what
    // makes reading the type at `at` valid.
    return size > 0 && size < 4096 && at + size <= b.size() && byte(b, at) == 1 &&
           crc32(b, 12, at - 12 + size) == le32(b, 8);
}

// MSCF, its reserved fields zero, version 1.3.
bool cabinet(std::string_view b) {
    // The field at 8 is the cabinet's whole size, which cannot be less than its 36-byte header.
    // The minor version comes before the major one.
    return has(b, 0, std::string_view("MSCF\0\0\0\0", 8)) && b.size() >= 36 && le32(b, 8) >= 36 &&
           byte(b, 24) == 3 && byte(b, 25) == 1;
}

// The stream header: magic, flags of a known check, their CRC-32.
bool xz(std::string_view b) {
    // The literal is split because a hex escape takes every hex digit after it, and the 7 would be
    // read as part of \xfd.
    return has(b, 0,
               std::string_view("\xfd"
                                "7zXZ\0",
                                6)) &&
           b.size() >= 12 && byte(b, 6) == 0 && (byte(b, 7) & 0xf0) == 0 &&
           crc32(b, 6, 2) == le32(b, 8);
}

// "BZh", a block size, then a block or the end of an empty stream.
bool bzip2(std::string_view b) {
    return has(b, 0, "BZh") && b.size() >= 10 && byte(b, 3) >= '1' && byte(b, 3) <= '9' &&
           (has(b, 4, std::string_view("\x31\x41\x59\x26\x53\x59", 6)) ||
            has(b, 4, std::string_view("\x17\x72\x45\x38\x50\x90", 6)));
}

// Deflate, no reserved flag, a known compression level and system.
bool gzip(std::string_view b) {
    // Eighteen bytes are the ten-byte header and the eight-byte trailer, the least a gzip member
    // can have besides its data.
    return has(b, 0, std::string_view("\x1f\x8b\x08", 3)) && b.size() >= 18 &&
           (byte(b, 3) & 0xe0) == 0 && (byte(b, 8) == 0 || byte(b, 8) == 2 || byte(b, 8) == 4) &&
           (byte(b, 9) <= 13 || byte(b, 9) == 255);
}

// A frame: magic, its descriptor's reserved bit clear.
bool zstd(std::string_view b) {
    return has(b, 0, std::string_view("\x28\xb5\x2f\xfd", 4)) && b.size() >= 6 &&
           (byte(b, 4) & 0x08) == 0;
}

// MSWIM and the header's own size.
bool wim(std::string_view b) {
    return has(b, 0, std::string_view("MSWIM\0\0\0", 8)) && b.size() >= 12 && le32(b, 8) == 208;
}

// A POSIX or GNU header: "ustar" at 257 and the header's checksum.
bool tar(std::string_view b) {
    if (b.size() < 512 || !has(b, 257, "ustar")) {
        return false;
    }
    // The checksum is octal text at 148 to 155; spaces and zero bytes are skipped, and any other
    // character rejects the header. "011000" is 4096 + 512 = 4608.
    unsigned long stored = 0;
    bool digits = false;
    for (size_t i = 148; i < 156; ++i) {
        const unsigned c = byte(b, i);
        if (c >= '0' && c <= '7') {
            stored = stored * 8 + (c - '0');
            digits = true;
        } else if (c != ' ' && c != '\0') {
            return false;
        }
    }
    // The checksum field itself counts as eight spaces, as it did when the sum was made before
    // being filled in.
    unsigned long sum = 0;
    for (size_t i = 0; i < 512; ++i) {
        sum += i >= 148 && i < 156 ? ' ' : byte(b, i);
    }
    return digits && sum == stored;
}

// An NSIS installer's first header: flags, DEADBEEF, "NullsoftInst".
bool nsis(std::string_view b) {
    // The four flag bytes come first, so the fixed part begins at 4, and the quick filter looks
    // for 0xef there.
    return has(b, 4,
               std::string_view("\xef\xbe\xad\xde"
                                "NullsoftInst",
                                16));
}

// ---- read at the start of a file ----

// LZMA alone: properties, a dictionary size of 2^n or 3 * 2^(n-1), a size
// or "unknown".
bool lzma(std::string_view b) {
    // The properties byte packs three small numbers with 9 * 5 * 5 = 225 combinations, so 225 and
    // above cannot occur.
    if (b.size() < 13 || byte(b, 0) >= 225) {
        return false;
    }
    const uint32_t dictionary = le32(b, 1);
    bool usual = false;
    // For n = 23 this accepts 8 MiB and 12 MiB. The largest value, 3 << 29, still fits in 32 bits.
    for (int n = 12; n <= 30 && !usual; ++n) {
        usual = dictionary == (1U << n) || dictionary == (3U << (n - 1));
    }
    // The upper half of the 64-bit size: all ones in both halves means unknown, and otherwise a
    // value below 0x100 keeps the size under 1 TiB.
    const uint32_t high = le32(b, 9);
    return usual && (high == 0xffffffffU ? le32(b, 5) == 0xffffffffU : high < 0x100);
}

bool ar(std::string_view b) {
    return has(b, 0, "!<arch>\n");
}

bool cpio(std::string_view b) {
    if (has(b, 0, "070707") || has(b, 0, "070701") || has(b, 0, "070702")) {
        return true;
    }
    // The old binary header, either byte order: a name of some length.
    if (b.size() < 26 || !((byte(b, 0) == 0xc7 && byte(b, 1) == 0x71) ||
                           (byte(b, 0) == 0x71 && byte(b, 1) == 0xc7))) {
        return false;
    }
    // The magic is octal 070707, or 0x71c7, so c7 in front means low byte first. The length counts
    // the name's closing zero, so the shortest name takes 2.
    const unsigned name =
        byte(b, 0) == 0xc7 ? byte(b, 20) | byte(b, 21) << 8 : byte(b, 21) | byte(b, 20) << 8;
    return name >= 2 && name <= 1024;
}

// compress: magic and 9 to 16 bits a code.
bool compress(std::string_view b) {
    // The low five bits are the code width and the top bit is free: 0x90 gives 16 bits. Bits 5 and
    // 6 have to be clear.
    return has(b, 0, std::string_view("\x1f\x9d", 2)) && b.size() >= 3 &&
           (byte(b, 2) & 0x60) == 0 && (byte(b, 2) & 0x1f) >= 9 && (byte(b, 2) & 0x1f) <= 16;
}

bool lz4(std::string_view b) {
    return (has(b, 0, std::string_view("\x04\x22\x4d\x18", 4)) && b.size() >= 7 &&
            (byte(b, 4) >> 6) == 1) ||
           has(b, 0, std::string_view("\x02\x21\x4c\x18", 4));
}

bool lzip(std::string_view b) {
    return has(b, 0, "LZIP") && b.size() >= 6 && byte(b, 4) == 1;
}

// A volume descriptor at the start of the 17th sector (and the two after).
bool optical_disc(std::string_view b) {
    // The first place is 16 * 2048 + 1 = 32769 and the last text ends at 36870, so a shorter view
    // of a disc image is not recognised.
    for (size_t sector : {16, 17, 18}) {
        if (has(b, sector * 2048 + 1, "CD001") || has(b, sector * 2048 + 1, "BEA01")) {
            return true;
        }
    }
    return false;
}

bool xar(std::string_view b) {
    return has(b, 0, "xar!") && b.size() >= 6 && (byte(b, 4) << 8 | byte(b, 5)) >= 28;
}

bool warc(std::string_view b) {
    return has(b, 0, "WARC/1.0\r\n") || has(b, 0, "WARC/1.1\r\n") || has(b, 0, "WARC/0.");
}

bool ace(std::string_view b) {
    return has(b, 7, "**ACE**");
}

bool chm(std::string_view b) {
    return has(b, 0, "ITSF") && b.size() >= 8 && le32(b, 4) == 3;
}

bool ms_compress(std::string_view b) {
    return has(b, 0, std::string_view("SZDD\x88\xf0\x27\x33", 8)) ||
           has(b, 0, std::string_view("KWAJ\x88\xf0\x27\xd1", 8));
}

bool rpm(std::string_view b) {
    return has(b, 0, std::string_view("\xed\xab\xee\xdb", 4));
}

bool squashfs(std::string_view b) {
    return (has(b, 0, "hsqs") || has(b, 0, "sqsh")) && b.size() >= 30 &&
           (byte(b, 28) | byte(b, 29) << 8) <= 4 && (byte(b, 28) | byte(b, 29) << 8) >= 1;
}

bool cramfs(std::string_view b) {
    return has(b, 16, "Compressed ROMFS");
}

// Judged by magic alone, each at its format's own offset; the farthest ends at 1028.
bool disk_image(std::string_view b) {
    return has(b, 0, "conectix") || has(b, 0, "vhdxfile") || has(b, 0, "KDMV") ||
           has(b, 0, std::string_view("QFI\xfb", 4)) ||
           has(b, 64, std::string_view("\x7f\x10\xda\xbe", 4)) || has(b, 3, "NTFS    ") ||
           has(b, 32, "NXSB") || has(b, 1024, std::string_view("H+\0\x04", 4)) ||
           has(b, 1024, std::string_view("HX\0\x05", 4)) || has(b, 512, "EFI PART");
}

bool stuffit(std::string_view b) {
    return (has(b, 0, "SIT!") && has(b, 10, "rLau")) || has(b, 0, "StuffIt (c)1997");
}

bool alz_or_egg(std::string_view b) {
    return has(b, 0, std::string_view("ALZ\x01", 4)) || has(b, 0, "EGGA");
}

bool ppmd(std::string_view b) {
    return has(b, 0, std::string_view("\x8f\xaf\xac\x84", 4));
}

struct Format {
    const char* name;
    Check check;
};

// A format added here also needs its first byte, or another fixed one, in
// may_start_foreign_container, or it is not found by callers that filter first. RAR stands twice
// because its two layouts share one name.
constexpr Format anywhere[] = {
    {"7z", seven_zip}, {"RAR", rar4},    {"RAR", rar5},  {"CAB", cabinet},
    {"xz", xz},        {"bzip2", bzip2}, {"gzip", gzip}, {"zstd", zstd},
    {"WIM", wim},      {"tar", tar},     {"NSIS", nsis},
};

// Several of these rest on a few bytes alone and would match by chance if tried at every offset.
constexpr Format at_start[] = {
    {"lzma", lzma},
    {"ar", ar},
    {"cpio", cpio},
    {"compress", compress},
    {"lz4", lz4},
    {"lzip", lzip},
    {"ISO 9660 or UDF", optical_disc},
    {"XAR", xar},
    {"WARC", warc},
    {"ACE", ace},
    {"CHM", chm},
    {"MS compress", ms_compress},
    {"RPM", rpm},
    {"squashfs", squashfs},
    {"cramfs", cramfs},
    {"disk image", disk_image},
    {"StuffIt", stuffit},
    {"ALZ or EGG", alz_or_egg},
    {"PPMd", ppmd},
};

} // namespace

// Reads p[0] at once, so `n` must be at least 1. The letters stand for 7z, both RARs, CAB and WIM,
// xz, bzip2, gzip and zstd; NSIS shows at 4 and tar at 257. Letting too much through costs only a
// full check, while a missed start would hide a container.
bool may_start_foreign_container(const unsigned char* p, size_t n) {
    const unsigned c = p[0];
    return c == '7' || c == 'R' || c == 'M' || c == 0xfd || c == 'B' || c == 0x1f || c == 0x28 ||
           (n > 4 && p[4] == 0xef) || (n > 257 && p[257] == 'u');
}

const char* foreign_container_at(std::string_view bytes, bool at_file_start) {
    for (const Format& format : anywhere) {
        if (format.check(bytes)) {
            return format.name;
        }
    }
    if (at_file_start) {
        for (const Format& format : at_start) {
            if (format.check(bytes)) {
                return format.name;
            }
        }
    }
    return nullptr;
}

} // namespace tools

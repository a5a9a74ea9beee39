/*
 * Writes big filler files and archives of stored members, passing the bytes through buffers of 1
 * MiB so that memory use does not follow the file size. The LZH, ZOO and ARC writers put a
 * member's size and CRC in front of its bytes, so file_member has to fill these in before a writer
 * runs. While copying, append_file checks that the file still has the size the header promised.
 * The ZIP and ARJ makers leave the whole job to the archiver. A writer that returns false may
 * leave a partial archive behind.
 */
#include "bench/large_inputs.h"

#include <cstdio>
#include <memory>

#include "bench/crc16.h"
#include "bench/inputs.h"
#include "bench/spawn.h"
#include "tests/support/archive_bytes.h"

namespace bench {

namespace {

constexpr size_t piece_size = 1 << 20;
// Distinct pieces the filler cycles through: making a gigabyte of fresh
// filler would take longer than every measurement of it.
constexpr uint64_t piece_kinds = 8;

// Closes the file on the early returns. Where the result of closing matters, the writers release
// the pointer and call fclose themselves.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

using kro_test::put16;
using kro_test::put32;
using kro_test::set16;

// Bounds the whole archive and not just one member, because ZOO stores offsets from the start of
// the archive in 32 bits. The 1024 bytes added per member stand for its headers: four members of 1
// GiB come to 4 GiB and 4096 bytes and are refused.
bool fits_32_bits(const std::vector<FileMember>& members) {
    uint64_t total = 0;
    for (const FileMember& member : members) {
        total += member.size + 1024;
    }
    return total < (1ULL << 32);
}

bool put(std::FILE* out, const std::string& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
}

// Appends the member's file to `out`; false when it is not `size` bytes.
bool append_file(std::FILE* out, const FileMember& member) {
    File in(std::fopen(member.path.c_str(), "rb"));
    if (!in) {
        return false;
    }
    std::string buffer(piece_size, '\0');
    uint64_t copied = 0;
    size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0) {
        if (std::fwrite(buffer.data(), 1, got, out) != got) {
            return false;
        }
        copied += got;
    }
    // A read error ends the loop like the end of the file does, so the count is what tells a short
    // copy from a full one.
    return copied == member.size;
}

// 12:00 on 21 December 2026 in DOS form: the date high, the time low.
constexpr uint32_t dos_stamp = (46u << 25) | (12u << 21) | (21u << 16) | (12u << 11);

} // namespace

bool write_large_file(const std::string& path, uint64_t size, uint64_t seed) {
    File out(std::fopen(path.c_str(), "wb"));
    if (!out) {
        return false;
    }
    std::vector<std::string> pieces;
    for (uint64_t kind = 0; kind < piece_kinds; ++kind) {
        // Multiplying the seed by the number of kinds keeps the pieces of different seeds apart:
        // seed 7 takes filler seeds 56 to 63, seed 8 starts at 64.
        pieces.push_back(filler_bytes(piece_size, seed * piece_kinds + kind));
    }
    uint64_t written = 0;
    for (uint64_t index = 0; written < size; ++index) {
        const std::string& piece = pieces[index % piece_kinds];
        // The last piece is cut to fit: 300,000,000 bytes are 286 full pieces and 107,264 bytes of
        // the next.
        const size_t length = size - written < piece.size() ? size - written : piece.size();
        if (std::fwrite(piece.data(), 1, length, out.get()) != length) {
            return false;
        }
        written += length;
    }
    // fclose writes out what is still buffered, so a full disk may show only here. release keeps
    // the deleter from closing the file a second time.
    return std::fclose(out.release()) == 0;
}

bool file_member(const std::string& name, const std::string& path, FileMember& member) {
    File in(std::fopen(path.c_str(), "rb"));
    if (!in) {
        return false;
    }
    // Starts size and CRC from zero, whatever the caller's member held before.
    member = FileMember{name, path, 0, 0};
    std::string buffer(piece_size, '\0');
    size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), in.get())) > 0) {
        member.crc16 = crc16_update(member.crc16, buffer.data(), got);
        member.size += got;
    }
    return std::ferror(in.get()) == 0;
}

bool write_stored_lzh(const std::string& archive, const std::vector<FileMember>& members) {
    File out(std::fopen(archive.c_str(), "wb"));
    if (!out || !fits_32_bits(members)) {
        return false;
    }
    for (const FileMember& member : members) {
        // A level-0 header: its size and checksum, then the body they cover.
        std::string body = "-lh0-";
        put32(body, static_cast<uint32_t>(member.size));
        put32(body, static_cast<uint32_t>(member.size));
        put32(body, dos_stamp);
        body += '\x20'; // archive attribute
        body += '\0';   // header level 0
        // The name's length has one byte, and so has the size of the body, which is 22 bytes plus
        // the name. Names must therefore stay within 233 bytes; BIG.DAT gives a body of 29.
        body += static_cast<char>(member.name.size());
        body += member.name;
        put16(body, member.crc16);
        // The checksum is the sum of the body's bytes modulo 256. The size byte and the checksum
        // byte in front are not part of it.
        unsigned sum = 0;
        for (unsigned char c : body) {
            sum += c;
        }
        std::string header;
        header += static_cast<char>(body.size());
        header += static_cast<char>(sum & 0xFF);
        header += body;
        if (!put(out.get(), header) || !append_file(out.get(), member)) {
            return false;
        }
    }
    // A zero where the next header's size would stand ends the archive.
    return put(out.get(), std::string(1, '\0')) && std::fclose(out.release()) == 0;
}

bool write_stored_zoo(const std::string& archive, const std::vector<FileMember>& members) {
    File out(std::fopen(archive.c_str(), "wb"));
    if (!out || !fits_32_bits(members)) {
        return false;
    }
    constexpr uint32_t tag = 0xfdc4a7dcU;
    // The first entry follows the archive header directly: 20 bytes of text, three 32-bit fields
    // and two version bytes make 34.
    constexpr uint32_t first = 34;
    std::string header = "ZOO 2.10 Archive.\x1a";
    header.resize(20, '\0');
    put32(header, tag);
    put32(header, first);
    // The negated offset checks the one before it: the two add up to zero in 32 bits.
    put32(header, static_cast<uint32_t>(0U - first));
    header += '\x02'; // major version
    header += '\x00'; // minor version
    if (!put(out.get(), header)) {
        return false;
    }
    // Offset in the archive of the entry about to be written. It has to advance by exactly what is
    // written, since the offsets in the entries are computed from it.
    uint64_t at = header.size();
    for (const FileMember& member : members) {
        std::string variable;
        variable += static_cast<char>(member.name.size() + 1); // long name with its NUL
        variable += '\0';                                      // no directory
        variable += member.name;
        variable += '\0';
        put16(variable, 0);               // system id: Unix
        variable += std::string(3, '\0'); // attributes
        put16(variable, 0);               // version flag
        put16(variable, 0);               // version
        // The fixed part of an entry is 56 bytes, up to and including its CRC. For README.TXT of
        // 2000 bytes as first member the variable part is 22 bytes, so the data starts at 34 + 78
        // = 112 and the next entry at 2112.
        const uint64_t entry_size = 56 + variable.size();
        std::string entry;
        put32(entry, tag);
        entry += '\x02'; // directory entry type 2
        entry += '\x00'; // stored
        put32(entry, static_cast<uint32_t>(at + entry_size + member.size)); // next entry
        put32(entry, static_cast<uint32_t>(at + entry_size));               // data
        put16(entry, (46u << 9) | (12u << 5) | 21u);                        // date
        put16(entry, 12u << 11);                                            // time
        put16(entry, member.crc16);
        put32(entry, static_cast<uint32_t>(member.size)); // original
        put32(entry, static_cast<uint32_t>(member.size)); // stored
        entry += '\x02';                                  // version needed
        entry += '\x00';
        entry += '\x00'; // not deleted
        entry += '\x00';
        put32(entry, 0); // no comment
        put16(entry, 0);
        // The short name field is 13 bytes and ends in a NUL, so at most 12 characters fit. The
        // variable part carries the full name.
        std::string short_name = member.name.substr(0, 12);
        short_name.resize(13, '\0');
        entry += short_name;
        put16(entry, static_cast<uint32_t>(variable.size()));
        entry += '\x7f'; // no time zone
        const size_t crc_at = entry.size();
        put16(entry, 0); // the entry's own CRC, set below over the entry with it zero
        entry += variable;
        const unsigned crc = crc16_update(0, entry.data(), entry.size());
        set16(entry, crc_at, crc);
        if (!put(out.get(), entry) || !append_file(out.get(), member)) {
            return false;
        }
        at += entry_size + member.size;
    }
    // The closing entry: next 0.
    std::string last;
    put32(last, tag);
    last += '\x02';
    last += '\x00';
    put32(last, 0);
    put32(last, 0);
    // Padded to the size of an entry's fixed part, so that a reader can load it like the others.
    last.resize(56, '\0');
    return put(out.get(), last) && std::fclose(out.release()) == 0;
}

bool write_stored_arc(const std::string& archive, const std::vector<FileMember>& members) {
    File out(std::fopen(archive.c_str(), "wb"));
    if (!out || !fits_32_bits(members)) {
        return false;
    }
    for (const FileMember& member : members) {
        std::string header = "\x1a\x02"; // the mark, method 2: stored
        // ARC has room for 12 characters and a NUL, and no second field for a longer name.
        std::string field = member.name.substr(0, 12);
        field.resize(13, '\0');
        header += field;
        put32(header, static_cast<uint32_t>(member.size)); // stored
        put16(header, dos_stamp >> 16);                    // date
        put16(header, dos_stamp & 0xFFFF);                 // time
        put16(header, member.crc16);
        put32(header, static_cast<uint32_t>(member.size)); // original
        if (!put(out.get(), header) || !append_file(out.get(), member)) {
            return false;
        }
    }
    // The mark followed by method 0 ends the archive. The length is given because the literal
    // holds a NUL at which a plain string constructor would stop.
    return put(out.get(), std::string("\x1a\x00", 2)) && std::fclose(out.release()) == 0;
}

bool make_stored_zip(const std::string& dir, const std::vector<std::string>& names,
                     const std::string& archive) {
    // zip adds to an archive that already exists, so `archive` should be a new path. It runs in
    // `dir`, which is why the bare names find their files.
    std::vector<std::string> argv = {"zip", "-q", "-0", "-X", archive};
    argv.insert(argv.end(), names.begin(), names.end());
    return run_archiver("/usr/bin/zip", argv, dir);
}

bool make_stored_arj(const std::string& dir, const std::vector<std::string>& names,
                     const std::string& archive) {
    // -m0 stores the members, and -y answers arj's questions so that it does not wait for a
    // keyboard.
    std::vector<std::string> argv = {"arj", "a", "-m0", "-y", archive};
    argv.insert(argv.end(), names.begin(), names.end());
    return run_archiver("/usr/bin/arj", argv, dir);
}

} // namespace bench

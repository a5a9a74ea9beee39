/*
 * Test uploads are built in memory as byte strings, in three ways: written out byte by byte,
 * packed by running an installed archiver in a fresh directory, or cut from a finished archive
 * whose lengths, offsets and checksums are then adjusted. The ZIP edits find everything from the
 * end record, which must be the last 22 bytes, so offsets are shifted before new bytes go in and a
 * comment is added last. Problems are recorded as test failures while a string is still returned,
 * so a caller has to check for failure after building.
 */
#include "tests/hostile/hazard_fixtures.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "tests/support/archive_bytes.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/archive_writers.h"

namespace hostile {

namespace {

using kro_test::put16;
using kro_test::put32;
using kro_test::set16;
using kro_test::set32;

// The casts to unsigned char keep bytes from 0x80 up from being sign-extended into the high bits.
// Nothing checks the range: at + 1 must lie inside the string.
uint32_t le16(const std::string& bytes, size_t at) {
    return static_cast<unsigned char>(bytes[at]) |
           static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

uint32_t le32(const std::string& bytes, size_t at) {
    return le16(bytes, at) | le16(bytes, at + 2) << 16;
}

// Packs `files` with `program` and `words` (the archive's name first
// among them, the files' names added) in a fresh directory.
std::string packed(const std::string& program, std::vector<std::string> words,
                   const std::string& archive, const Files& files) {
    kro_test::TempDir stage("kro-stage");
    for (const auto& [name, bytes] : files) {
        kro_test::write_file(stage / name, bytes);
        words.push_back(name);
    }
    kro_test::RunSpec spec;
    spec.program = program;
    spec.arguments = words;
    // Running inside the stage lets the archiver get bare file names, so no directory path is
    // handed to it for the members.
    spec.cwd = stage.path();
    spec.environment = {"PATH=/usr/bin:/bin", "LC_ALL=C", "HOME=" + stage.path()};
    spec.deadline_seconds = 60;
    const kro_test::RunResult result = kro_test::run_program(spec);
    // This does not stop the function: after a failed run the archive is still read.
    EXPECT_EQ(result.exit_status, 0) << program << ": " << result.out << result.err;
    return kro_test::read_file(stage / archive);
}

// The end record of a ZIP that has no comment: its last 22 bytes.
size_t directory_offset(const std::string& zip) {
    // In the 22-byte end record the directory's offset is the four bytes at 16, followed by the
    // two-byte comment length, hence size - 6.
    return le32(zip, zip.size() - 6);
}

// Adds `delta` to every offset of the ZIP (its central entries' local
// record offsets and the end record's directory offset) that is at least
// `from`.
void shift_offsets(std::string& zip, size_t from, uint32_t delta) {
    // Taken once, before any change, because the walk below needs the directory's present place.
    // For the same reason callers shift first and insert bytes afterwards.
    const size_t directory = directory_offset(zip);
    // A central entry is 46 fixed bytes plus its name, extra field and comment, whose lengths
    // stand at 28, 30 and 32. The walk ends at the first record with another signature, normally
    // the end record.
    for (size_t at = directory; at + 46 <= zip.size() && le32(zip, at) == 0x02014b50;
         at += 46 + le16(zip, at + 28) + le16(zip, at + 30) + le16(zip, at + 32)) {
        if (le32(zip, at + 42) >= from) {
            set32(zip, at + 42, le32(zip, at + 42) + delta);
        }
    }
    if (directory >= from) {
        set32(zip, zip.size() - 6, static_cast<uint32_t>(directory + delta));
    }
}

// Where each central entry says its local record lies.
std::vector<size_t> local_offsets(const std::string& zip) {
    std::vector<size_t> offsets;
    for (size_t at = directory_offset(zip); at + 46 <= zip.size() && le32(zip, at) == 0x02014b50;
         at += 46 + le16(zip, at + 28) + le16(zip, at + 30) + le16(zip, at + 32)) {
        offsets.push_back(le32(zip, at + 42));
    }
    return offsets;
}

} // namespace

std::string tiny_gif() {
    std::string gif = "GIF89a";
    // The explicit lengths matter: without them each literal would end at its first zero byte.
    gif += std::string("\x01\x00\x01\x00\x80\x00\x00", 7);              // screen, 2 colours
    gif += std::string("\x00\x00\x00\xff\xff\xff", 6);                  // the colour table
    gif += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10); // one image
    // Three-bit codes, lowest bit first: 0x44 0x01 reads as 4 (clear), 0 (the pixel's colour) and
    // 5 (end).
    gif += std::string("\x02\x02\x44\x01\x00", 5);                      // its one pixel
    return gif + ";";
}

std::string dos_program(const std::string& message) {
    // push cs; pop ds; mov dx, text; mov ah, 9; int 21h; mov ax, 4C00h; int 21h
    std::string code = "\x0e\x1f\xba";
    // The text's offset in the code segment: 3 bytes before this operand, 2 for it and 9 after it
    // make 14. DS equals CS, so DX needs no relocation.
    put16(code, 14);
    code += std::string("\xb4\x09\xcd\x21\xb8\x00\x4c\xcd\x21", 9);
    // DOS function 9 prints up to the dollar sign, so a message holding one would be cut short
    // there.
    code += message + "$";
    const size_t size = 32 + code.size();
    std::string header = "MZ";
    // A 91-byte program gives 91 and 1 page. One of exactly 512 bytes gives 0 and 1, where 0 means
    // that the last page is full.
    put16(header, static_cast<unsigned>(size % 512));         // bytes in the last page
    put16(header, static_cast<unsigned>((size + 511) / 512)); // pages
    put16(header, 0);                                         // relocations
    put16(header, 2);                                         // header paragraphs
    put16(header, 0x10);                                      // least memory
    put16(header, 0xffff);                                    // most memory
    put16(header, 0);                                         // SS
    put16(header, 0x100);                                     // SP
    put16(header, 0);                                         // checksum
    put16(header, 0);                                         // IP
    put16(header, 0);                                         // CS
    put16(header, 0x1c);                                      // relocation table
    put16(header, 0);                                         // overlay
    header.resize(32, '\0');
    return header + code;
}

std::string dos_stub(size_t size) {
    std::string stub = dos_program("This program is a self-extracting archive.\r\n");
    // The header still gives the unpadded size, so DOS does not load the zeros as part of the
    // program. A size below the program's own 91 bytes would cut it off.
    stub.resize(size, '\0');
    return stub;
}

std::string arj_of(const Files& files, bool stored) {
    std::vector<std::string> words = {"a", "-y"};
    if (stored) {
        words.push_back("-m0");
    }
    words.push_back("PACKED.ARJ");
    return packed("/usr/bin/arj", words, "PACKED.ARJ", files);
}

std::string arc_of(const Files& files) {
    return packed("/usr/bin/arc", {"as", "PACKED.ARC"}, "PACKED.ARC", files);
}

std::string wim_of(const Files& files) {
    return packed("/usr/bin/7z", {"a", "-bd", "-twim", "PACKED.WIM"}, "PACKED.WIM", files);
}

std::string arj_with_file_type(const std::string& archive, size_t member, unsigned type) {
    const std::vector<tool_test::ArjBlock> blocks = tool_test::arj_blocks(archive);
    std::string out = archive;
    if (member >= blocks.size()) {
        ADD_FAILURE() << "the ARJ archive has no member " << member;
        return out;
    }
    // A block opens with a two-byte mark and a two-byte basic header size; the basic header
    // follows at 4 and its CRC right behind it.
    const size_t basic = blocks[member].offset + 4;
    const size_t size = le16(archive, blocks[member].offset + 2);
    out[basic + 6] = static_cast<char>(type);
    // Computed from the changed copy, after the type byte is set, so that the CRC covers the new
    // value.
    set32(out, basic + size, kro_test::crc32_of(out.substr(basic, size)));
    return out;
}

std::string arj_with_main_extension(const std::string& archive, const std::string& bytes) {
    // The main header's basic header and its CRC, then the chain of
    // extended headers, which arj leaves empty.
    const size_t chain = 4 + le16(archive, 2) + 4;
    std::string extension;
    put16(extension, static_cast<unsigned>(bytes.size()));
    extension += bytes;
    put32(extension, kro_test::crc32_of(bytes));
    return archive.substr(0, chain) + extension + archive.substr(chain);
}

std::string zip_with_comment(const std::string& zip, const std::string& comment) {
    std::string out = zip;
    // The comment's length is the end record's last field, 16 bits wide, so a comment can have at
    // most 65535 bytes.
    set16(out, out.size() - 2, static_cast<unsigned>(comment.size()));
    return out + comment;
}

std::string zip_with_unlisted(const std::vector<kro_test::ZipMember>& listed,
                              const kro_test::ZipMember& hidden, size_t at) {
    std::string zip = kro_test::zip_archive(listed);
    const std::string alone = kro_test::zip_archive({hidden});
    // Everything in front of the one-member ZIP's directory is that member's local record with its
    // data.
    const std::string record = alone.substr(0, directory_offset(alone));
    const std::vector<size_t> offsets = local_offsets(zip);
    const size_t insert = at < offsets.size() ? offsets[at] : directory_offset(zip);
    // With records at 0 and 60, the directory at 120 and 100 hidden bytes put in at 60, the
    // offsets become 0, 160 and 220. The entry count stays as it was.
    shift_offsets(zip, insert, static_cast<uint32_t>(record.size()));
    return zip.substr(0, insert) + record + zip.substr(insert);
}

std::string zip_behind(const std::string& front, const std::string& zip,
                       bool offsets_from_file_start) {
    std::string moved = zip;
    if (offsets_from_file_start) {
        shift_offsets(moved, 0, static_cast<uint32_t>(front.size()));
    }
    return front + moved;
}

std::string gzip_compressed(const std::string& name, const std::string& data) {
    // With -n gzip stores neither name nor time, so the name only serves to find the file in the
    // stage.
    return packed("/usr/bin/gzip", {"-9", "-n", "-k"}, name + ".gz", {{name, data}});
}

std::string zstd_of(const std::string& data) {
    std::string out;
    put32(out, 0xfd2fb528);
    // One segment, no checksum; the content size in one byte below 256,
    // else in two (less 256).
    if (data.size() < 256) {
        out += '\x20';
        out += static_cast<char>(data.size());
    } else {
        out += '\x60';
        put16(out, static_cast<unsigned>(data.size() - 256));
    }
    // Bit 0 marks the last block, bits 1 and 2 stay 0 for raw, and the size starts at bit 3. For
    // 300 bytes the content size field is 44 and this is 2401, written as 61 09 00.
    const uint32_t block = 1u | static_cast<uint32_t>(data.size()) << 3; // last, raw
    out += static_cast<char>(block & 0xff);
    out += static_cast<char>((block >> 8) & 0xff);
    out += static_cast<char>((block >> 16) & 0xff);
    return out + data;
}

std::string warc_of(const std::string& name, const std::string& data) {
    // Content-Length counts the data alone; the two line ends behind it close the record.
    return "WARC/1.0\r\n"
           "WARC-Type: resource\r\n"
           "WARC-Target-URI: file://" +
           name +
           "\r\n"
           "WARC-Date: 2026-12-21T01:00:00Z\r\n"
           "WARC-Record-ID: <urn:uuid:6c1f3c55-0d6a-4b9e-9a57-2f0e4f7a1d21>\r\n"
           "Content-Type: application/octet-stream\r\n"
           "Content-Length: " +
           std::to_string(data.size()) + "\r\n\r\n" + data + "\r\n\r\n";
}

} // namespace hostile

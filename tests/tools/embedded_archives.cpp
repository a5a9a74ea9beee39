/*
 * Builds archives and filler files as byte strings in memory. The archive makers append header
 * fields in file order with put16 and put32, taking sizes and checksums from the data given; the
 * level 3 LZH header alone has fields known only later, which it goes back to fill. The fillers
 * repeat a pattern or draw from a seeded generator until the size is reached. No state is shared
 * between calls, so the same arguments give the same bytes.
 */
#include "tests/tools/embedded_archives.h"

#include <random>

#include "tests/support/archive_bytes.h"
#include "tests/tools/archive_writers.h"

namespace tool_test {

using kro_test::put16;
using kro_test::put32;
using kro_test::set16;

std::string arc_archive(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string archive;
    for (const auto& [name, data] : members) {
        archive += "\x1a\x02"; // the mark, method 2: stored
        std::string field = name;
        // The name field is always 13 bytes, filled up with NULs; a name over 12 characters would
        // lose its terminator or be cut.
        field.resize(13, '\0');
        archive += field;
        put32(archive, static_cast<uint32_t>(data.size()));
        put16(archive, 0x5a21); // date
        put16(archive, 0x6000); // time
        put16(archive, crc16(data));
        put32(archive, static_cast<uint32_t>(data.size()));
        archive += data;
    }
    // The length is given because the mark ends in a NUL, which would be lost if the literal were
    // appended as a C string.
    archive += std::string("\x1a\x00", 2);
    return archive;
}

std::string lzh_level3_archive(const std::string& name, const std::string& data) {
    std::string header;
    put16(header, 4); // the word size of level 3
    header += "-lh0-";
    put32(header, static_cast<uint32_t>(data.size()));
    put32(header, static_cast<uint32_t>(data.size()));
    put32(header, 1767355200u); // 2026-01-02 12:00 UTC
    header += '\x20';
    header += '\x03';
    put16(header, crc16(data));
    header += 'U';
    const size_t total_at = header.size();
    put32(header, 0);         // the header's size, set below
    put32(header, 1 + 2 + 4); // the CRC extended header's size
    header += '\x00';         // its type
    const size_t crc_at = header.size();
    put16(header, 0); // the header's CRC-16, set below
    put32(header, static_cast<uint32_t>(1 + name.size() + 4));
    header += '\x01';
    header += name;
    put32(header, 0); // no more extended headers
    // The order counts: the size goes in first because the CRC covers it, and the CRC is taken
    // while its own field is still zero. For the name "A.TXT" the header is 44 + 5 = 49 bytes, all
    // extended headers included.
    std::string size_field;
    put32(size_field, static_cast<uint32_t>(header.size()));
    header.replace(total_at, 4, size_field);
    set16(header, crc_at, crc16(header));
    return header + data + '\0';
}

std::string zip_local_record(const std::string& name, const std::string& data) {
    std::string record = "PK\x03\x04";
    put16(record, 10); // version needed
    put16(record, 0);  // flags
    put16(record, 0);  // stored
    put16(record, 0x6000);
    put16(record, 0x5a21);
    put32(record, kro_test::crc32_of(data));
    put32(record, static_cast<uint32_t>(data.size()));
    put32(record, static_cast<uint32_t>(data.size()));
    // With no extra field, the record is 30 bytes plus name and data.
    put16(record, static_cast<unsigned>(name.size()));
    put16(record, 0);
    return record + name + data;
}

std::string dos_stub(size_t size) {
    std::string stub = "MZ";
    // The header gives the bytes used in the last 512-byte page, then the pages rounded up: a size
    // of 1000 gives 488 and 2, and 1024 gives 0 and 2.
    put16(stub, static_cast<unsigned>(size % 512));
    put16(stub, static_cast<unsigned>((size + 511) / 512));
    while (stub.size() < size) {
        stub += "\xb4\x09\xba\x0e\x01\xcd\x21\xb8\x01\x4c\xcd\x21 This program needs DOS.\r\n";
    }
    stub.resize(size);
    return stub;
}

std::string gif_picture(size_t size) {
    std::string gif = "GIF89a";
    put16(gif, 320);
    put16(gif, 200);
    gif += "\xf7\x00\x00";
    // Stops one byte short to leave room for the closing ';'. As 37 and 251 share no factor, each
    // run of 251 bytes holds every value from 0 to 250 once, and the next run is shifted by one.
    for (size_t i = 0; gif.size() + 1 < size; ++i) {
        gif += static_cast<char>((i * 37 + i / 251) % 251);
    }
    gif += ';';
    return gif;
}

std::string random_bytes(size_t size, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::string bytes;
    bytes.reserve(size + 8);
    while (bytes.size() < size) {
        uint64_t word = random();
        // Taking the low byte first by shifts gives the same bytes on any machine. A size of 10
        // draws two words, and the resize cuts 16 bytes to 10.
        for (int i = 0; i < 8; ++i) {
            bytes += static_cast<char>(word >> (8 * i));
        }
    }
    bytes.resize(size);
    return bytes;
}

std::string plain_text(size_t size) {
    static constexpr const char* lines[] = {
        "Unpack GAME.LZH with LHA e (method -lh5-, or -lh0- when stored).\r\n",
        "----------------------------------------------------------------\r\n",
        "PKZIP 2.04g made GAME.ZIP; PK is in every signature, ZOO 2.10 too.\r\n",
        "Call our board at 2400 bps -- the sysop answers at -lz5- speed!\r\n",
        "A DOS editor ends its text with Ctrl-Z:\x1a\n",
    };
    std::string text;
    // Goes round the lines in order, so the Ctrl-Z comes only with the fifth; the resize may cut
    // the last line short.
    for (size_t i = 0; text.size() < size; ++i) {
        text += lines[i % (sizeof lines / sizeof lines[0])];
    }
    text.resize(size);
    return text;
}

} // namespace tool_test

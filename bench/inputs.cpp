/*
 * Makes the inputs of the measurements: file contents, archives, signature lists and the
 * directories they lie in. Contents come from seeded generators, so the same size and seed give
 * the same bytes and runs can be compared. ZIP and ARJ archives are made by writing the members to
 * a scratch directory and running the host's archiver there, while LZH archives are put together
 * in memory. The file helpers report errors by their result or drop them.
 */
#include "bench/inputs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "bench/crc16.h"
#include "bench/spawn.h"
#include "tests/support/archive_bytes.h"

namespace bench {

namespace {

namespace fs = std::filesystem;

constexpr const char* words[] = {"the ",     "board ", "file ",  "caller ", "upload ",
                                 "scan ",    "door ",  "node ",  "modem ",  "sysop ",
                                 "\r\n",     "game ",  "level ", "score ",  "0x1F ",
                                 "MOV AX, ", "INT ",   "21h ",   "CALL ",   "RET "};

// Writes the members and adds their names in the same order. The first failure ends it and leaves
// the files written so far in place.
bool write_members(const std::string& scratch, const std::vector<Member>& members,
                   std::vector<std::string>& names) {
    make_directories(scratch);
    for (const Member& member : members) {
        if (!write_bytes(scratch + "/" + member.name, member.bytes)) {
            return false;
        }
        names.push_back(member.name);
    }
    return true;
}

using kro_test::put16;
using kro_test::put32;

} // namespace

// True only when the archiver could be started and also ended with exit code 0.
bool run_archiver(const std::string& program, const std::vector<std::string>& argv,
                  const std::string& cwd) {
    Launch spec;
    spec.program = program;
    spec.argv = argv;
    spec.environment = {"PATH=/usr/bin:/bin", "LC_ALL=C"};
    spec.cwd = cwd;
    Outcome outcome;
    return launch(spec, outcome) && outcome.exit_code == 0;
}

std::string filler_bytes(size_t size, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::string out;
    // The last round starts below size and adds at most 9 bytes, the longest word of 8 and one
    // binary byte, so 16 spare bytes avoid a reallocation.
    out.reserve(size + 16);
    while (out.size() < size) {
        uint64_t pick = random();
        // One draw serves three choices from different bits: the word, whether a binary byte
        // follows (about one time in seven), and that byte's value.
        out += words[pick % (sizeof words / sizeof words[0])];
        if ((pick >> 8) % 7 == 0) {
            out += static_cast<char>(pick >> 16); // a byte of binary now and then
        }
    }
    // Cuts off the overshoot, often in the middle of a word, so that the length is exact.
    out.resize(size);
    return out;
}

bool write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool make_directories(const std::string& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    return !ec;
}

void remove_tree(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

bool copy_tree_files(const std::string& from_dir, const std::string& to_dir) {
    std::error_code ec;
    fs::copy(from_dir, to_dir, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

// Whatever already lies in the scratch directory goes into the archive too, so each archive needs
// a directory of its own. A relative archive path would be taken from there, as zip runs in it.
bool make_zip(const std::string& scratch, const std::vector<Member>& members,
              const std::string& archive) {
    std::vector<std::string> names;
    if (!write_members(scratch, members, names)) {
        return false;
    }
    // zip reads the names from "-r ." so that ten thousand of them need no
    // command line of that length.
    return run_archiver("/usr/bin/zip", {"zip", "-q", "-r", "-X", archive, "."}, scratch);
}

// Here the names do go on the command line, so other files in the scratch directory stay out, but
// the number of members is bound by the length a command line may have.
bool make_arj(const std::string& scratch, const std::vector<Member>& members,
              const std::string& archive) {
    std::vector<std::string> names;
    if (!write_members(scratch, members, names)) {
        return false;
    }
    std::vector<std::string> argv = {"arj", "a", "-y", archive};
    argv.insert(argv.end(), names.begin(), names.end());
    return run_archiver("/usr/bin/arj", argv, scratch);
}

// Stores the members uncompressed (-lh0-), which is why the packed and the original size are the
// same. The header body is 22 bytes plus the name, so a name of 10 characters gives a length byte
// of 32. That length must fit in one byte, which limits names to 233 characters.
std::string lzh_bytes(const std::vector<Member>& members) {
    // 12:00:00 on 21 December 2026, DOS format.
    const uint32_t stamp = (46u << 25) | (12u << 21) | (21u << 16) | (12u << 11);
    std::string out;
    for (const Member& member : members) {
        std::string body = "-lh0-";
        put32(body, static_cast<uint32_t>(member.bytes.size()));
        put32(body, static_cast<uint32_t>(member.bytes.size()));
        put32(body, stamp);
        body += '\x20'; // archive attribute
        body += '\0';   // header level 0
        body += static_cast<char>(member.name.size());
        body += member.name;
        put16(body, crc16_update(0, member.bytes.data(), member.bytes.size()));
        unsigned sum = 0;
        // The sum covers the body alone, not the length and sum bytes that are written in front of
        // it.
        for (unsigned char c : body) {
            sum += c;
        }
        out += static_cast<char>(body.size());
        out += static_cast<char>(sum & 0xFF);
        out += body;
        out += member.bytes;
    }
    // A zero where the next header's length would stand ends the archive.
    out += '\0';
    return out;
}

std::string gif_bytes(size_t size, uint64_t seed) {
    std::string out = "GIF89a";
    // The signature and the trailer take 7 bytes: a size of 1000 gets 993 of filler. Sizes below 7
    // still give 7 bytes.
    out += filler_bytes(size > 7 ? size - 7 : 0, seed);
    out += ';';
    return out;
}

std::string exe_bytes(size_t size, uint64_t seed) {
    std::string out = "MZ";
    out += std::string(62, '\0');
    out += filler_bytes(size > 64 ? size - 64 : 0, seed);
    return out;
}

// A size of 100000 gives members of 60000, 30000 and 10000 bytes; the README and the advertisement
// are added on top at fixed sizes. Seeds up to seed + 3 are used, so uploads with neighbouring
// seeds would share contents.
std::vector<Member> upload_members(size_t size, uint64_t seed) {
    std::vector<Member> members;
    members.push_back({"PROGRAM.EXE", exe_bytes(size * 6 / 10, seed)});
    members.push_back({"DATA.DAT", filler_bytes(size * 3 / 10, seed + 1)});
    members.push_back({"README.TXT", filler_bytes(2000, seed + 2)});
    members.push_back({"user manual of the game.doc", filler_bytes(size / 10, seed + 3)});
    members.push_back({"BBS-AD.TXT", "Call the other board!\r\n"});
    return members;
}

std::vector<Member> many_members(size_t count) {
    std::vector<Member> members;
    members.reserve(count);
    char name[96];
    for (size_t i = 0; i < count; ++i) {
        // The index is part of every name, so none repeats. The first three are m000000.txt, a
        // long name with blanks, and M0000002.DAT; the short forms also differ in their number of
        // digits, so they do not clash where case is ignored.
        switch (i % 3) {
        case 0:
            std::snprintf(name, sizeof name, "m%06zu.txt", i);
            break;
        case 1:
            std::snprintf(name, sizeof name, "Member number %06zu with a long name.text", i);
            break;
        default:
            std::snprintf(name, sizeof name, "M%07zu.DAT", i);
            break;
        }
        members.push_back({name, filler_bytes(100, i)});
    }
    return members;
}

// Writes lines of hash:size:name, the form of ClamAV's MD5 signatures: two 64-bit draws make the
// 32 hex digits. The 1 added to the size keeps it from being 0.
bool write_hash_signatures(const std::string& path, size_t count, uint64_t seed) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (out == nullptr) {
        return false;
    }
    std::mt19937_64 random(seed);
    for (size_t i = 0; i < count; ++i) {
        unsigned long long high = random();
        unsigned long long low = random();
        unsigned size = static_cast<unsigned>(random() % 4000000) + 1;
        std::fprintf(out, "%016llx%016llx:%u:Bench.Hash.%zu\n", high, low, size, i);
    }
    // Lines still in the buffer are written out by fclose, so its result counts as well.
    return std::fclose(out) == 0;
}

} // namespace bench

/*
 * Builds sample uploads as byte strings. The ZIP and ARJ makers write the members into a temporary
 * directory, run the packer there through run_tool and read the archive back before the directory
 * goes; the unzip readers go the other way, from bytes to a file to the tool's output. The damaged
 * samples depend on storing without compression, since they look for the member's plain bytes
 * inside the archive. The ARC and the GIF are put together in memory without a tool.
 */
#include "tests/support/upload_samples.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/archive_bytes.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_virus.h"

namespace kro_test {

namespace {

RunResult run_tool(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& cwd) {
    RunSpec spec;
    spec.program = program;
    spec.arguments = arguments;
    spec.cwd = cwd;
    // A fixed environment keeps the tools' output independent of the locale and settings of
    // whoever runs the tests.
    spec.environment = {"PATH=/usr/bin:/bin", "LANG=C"};
    return kro_test::run_program(spec);
}

} // namespace

std::string zip_of_two(const std::string& first, const std::string& first_bytes,
                       const std::string& second, const std::string& second_bytes) {
    kro_test::TempDir dir("kro-zip");
    std::vector<std::string> arguments = {"-q", "-X", "out.zip", first};
    write_file(dir / first, first_bytes);
    // An empty second name means a one-member archive, which is how zip_of calls this.
    if (!second.empty()) {
        write_file(dir / second, second_bytes);
        arguments.push_back(second);
    }
    const RunResult made = run_tool("/usr/bin/zip", arguments, dir.path());
    // EXPECT marks the test as failed but does not stop it, so the function still returns whatever
    // could be read.
    EXPECT_EQ(made.exit_status, 0) << made.err;
    return read_file(dir / "out.zip");
}

std::string zip_of(const std::string& member, const std::string& bytes) {
    return zip_of_two(member, bytes, "", "");
}

std::string damaged_zip() {
    kro_test::TempDir dir("kro-zip");
    write_file(dir / "README.TXT", std::string(400, 'r'));
    // -0 stores the member, so its 400 bytes stand unchanged in the archive and the search below
    // can find them.
    const RunResult made =
        run_tool("/usr/bin/zip", {"-q", "-X", "-0", "out.zip", "README.TXT"}, dir.path());
    EXPECT_EQ(made.exit_status, 0) << made.err;
    std::string bytes = read_file(dir / "out.zip");
    const size_t data = bytes.find(std::string(400, 'r'));
    EXPECT_NE(data, std::string::npos);
    // Byte 200 lies in the middle of the 400-byte run, so headers and sizes stay intact and just
    // the content disagrees with its CRC.
    bytes[data + 200] = 'X';
    return bytes;
}

std::string zip_comment(const std::string& bytes) {
    kro_test::TempDir dir("kro-zip");
    write_file(dir / "a.zip", bytes);
    return run_tool("/usr/bin/unzip", {"-z", "-qq", "a.zip"}, dir.path()).out;
}

std::string zip_names(const std::string& bytes) {
    kro_test::TempDir dir("kro-zip");
    write_file(dir / "a.zip", bytes);
    return run_tool("/usr/bin/unzip", {"-Z1", "a.zip"}, dir.path()).out;
}

std::string clean_zip() {
    return zip_of_two("README.TXT", "a clean upload\n", "BBS-AD.TXT", "another board's ad\n");
}

std::string infected_three_deep() {
    // Evaluated from the inside out: EICAR.COM goes into LEVEL3.ZIP, that into LEVEL2.ZIP, and
    // that into the archive returned.
    return zip_of("LEVEL2.ZIP", zip_of("LEVEL3.ZIP", zip_of("EICAR.COM", eicar())));
}

std::string arj_of(const std::string& member, const std::string& bytes) {
    kro_test::TempDir dir("kro-arj");
    write_file(dir / member, bytes);
    // -m0 stores the member, which damaged_arj needs to find its run of 'r' bytes.
    const RunResult made =
        run_tool("/usr/bin/arj", {"a", "-y", "-m0", "out.arj", member}, dir.path());
    EXPECT_EQ(made.exit_status, 0) << made.out << made.err;
    return read_file(dir / "out.arj");
}

std::string damaged_arj() {
    std::string bytes = arj_of("README.TXT", std::string(400, 'r'));
    const size_t data = bytes.find(std::string(400, 'r'));
    EXPECT_NE(data, std::string::npos);
    bytes[data + 200] = 'X';
    return bytes;
}

// Marker 0x1A, method 2 (stored), a 13-byte name, sizes, date, time, CRC,
// the data, then the end mark.
std::string stored_arc(const std::string& member, const std::string& bytes) {
    std::string arc = "\x1a\x02";
    std::string name = member;
    // Pads or cuts to the fixed field width: README.TXT has 10 characters and gets three NULs. A
    // name over 12 characters would leave no room for the closing NUL.
    name.resize(13, '\0');
    arc += name;
    put32(arc, static_cast<uint32_t>(bytes.size()));
    arc += std::string("\x21\x5a\x00\x60", 4); // date, time
    arc += std::string("\x00\x00", 2);         // CRC
    // The same size as above, since a stored member is as long packed as unpacked.
    put32(arc, static_cast<uint32_t>(bytes.size()));
    arc += bytes;
    arc += std::string("\x1a\x00", 2);
    return arc;
}

// Header, screen, a two-entry colour table, one image of one pixel, the
// trailer.
std::string tiny_gif() {
    std::string gif = "GIF89a";
    // The explicit lengths here and below matter: without them the string would end at the first
    // NUL byte.
    gif += std::string("\x01\x00\x01\x00\x80\x00\x00", 7);
    gif += std::string("\x00\x00\x00\xff\xff\xff", 6);
    gif += std::string("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    gif += std::string("\x02\x02\x44\x01\x00", 5);
    gif += ";";
    return gif;
}

} // namespace kro_test

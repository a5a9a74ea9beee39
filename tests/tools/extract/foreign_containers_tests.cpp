// Containers of formats the system does not open, found where their readers
// look for them: made by Debian's own tools where there are any, byte by
// byte where there are none; at the start of a file, and behind a picture
// for the formats 7-Zip looks for anywhere. Ordinary files hold none.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/archive_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/embedded_archives.h"
#include "tests/tools/tool_harness.h"
#include "tools/common/archive_crc.h"
#include "tools/extract/archive_sniff.h"
#include "tools/extract/foreign_containers.h"

namespace {

using kro_test::put16;
using kro_test::put32;

const std::string content = "a member of some container\n";

// What `argv` (a Debian tool and its words) writes into `made` in a fresh
// directory holding A.TXT; "" when the tool is not installed.
std::string made_by(const std::vector<std::string>& argv, const std::string& made) {
    if (access(argv[0].c_str(), X_OK) != 0) {
        return "";
    }
    kro_test::TempDir dir("kro-container");
    kro_test::write_file(dir / "A.TXT", content);
    tool_test::Launch launch;
    launch.cwd = dir.path();
    const std::vector<std::string> words(argv.begin() + 1, argv.end());
    const tool_test::Ran ran = tool_test::run_host(argv[0], words, launch);
    EXPECT_EQ(ran.code, 0) << argv[0] << ran.err;
    return kro_test::read_file(dir / made);
}

// A compressor's output on standard output.
std::string compressed_by(const std::string& program) {
    if (access(program.c_str(), X_OK) != 0) {
        return "";
    }
    kro_test::TempDir dir("kro-container");
    kro_test::write_file(dir / "A.TXT", content);
    tool_test::Launch launch;
    launch.cwd = dir.path();
    launch.stdin_path = dir / "A.TXT";
    return tool_test::run_host(program, {"-c"}, launch).out;
}

std::string rar4() {
    std::string bytes("Rar!\x1a\x07\x00", 7);
    bytes += std::string("\xcf\x90\x73\x00\x00\x0d\x00\x00\x00\x00\x00\x00\x00", 13);
    return bytes;
}

std::string rar5() {
    // Its size (3), then type 1 (main), no header flags, no archive flags.
    const std::string header("\x03\x01\x00\x00", 4);
    std::string bytes("Rar!\x1a\x07\x01\x00", 8);
    put32(bytes, tools::crc32_update(0, header.data(), header.size()));
    return bytes + header + std::string(8, '\0');
}

std::string cabinet() {
    std::string bytes("MSCF\0\0\0\0", 8);
    put32(bytes, 100);   // the cabinet's size
    put32(bytes, 0);     // reserved
    put32(bytes, 44);    // the first file entry
    put32(bytes, 0);     // reserved
    bytes += "\x03\x01"; // version 1.3
    put16(bytes, 1);     // folders
    put16(bytes, 1);     // files
    return bytes + std::string(64, '\0');
}

std::string iso9660() {
    return std::string(16 * 2048, '\0') +
           "\x01"
           "CD001\x01" +
           std::string(2041, ' ');
}

std::string warc() {
    return "WARC/1.0\r\nWARC-Type: resource\r\nContent-Length: 27\r\n\r\n" + content;
}

struct ContainerCase {
    const char* label;
    std::function<std::string()> make;
    const char* format;
    bool anywhere; // 7-Zip finds it behind other bytes too
};

std::ostream& operator<<(std::ostream& out, const ContainerCase& c) {
    return out << c.label;
}

class ForeignContainer : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(ForeignContainer, IsFoundWhereItsReadersLook) {
    const ContainerCase& c = GetParam();
    const std::string bytes = c.make();
    if (bytes.empty()) {
        GTEST_SKIP() << "the tool that makes it is not installed";
    }
    const char* at_start = tools::foreign_container_at(bytes, true);
    ASSERT_NE(at_start, nullptr);
    EXPECT_STREQ(at_start, c.format);
    // Behind a picture: found there only when its readers look there.
    const std::string picture = tool_test::gif_picture(1000);
    const char* behind = tools::foreign_container_at(bytes, false);
    EXPECT_EQ(behind != nullptr, c.anywhere);
    kro_test::TempDir dir("kro-container");
    kro_test::write_file(dir / "FILE", picture + bytes);
    std::vector<tools::ArchiveFind> finds;
    tools::SniffRange range;
    range.foreign_containers = true;
    ASSERT_EQ(tools::sniff_archives(dir / "FILE", range, finds), 0);
    bool found_behind = false;
    for (const tools::ArchiveFind& find : finds) {
        found_behind = found_behind ||
                       (find.kind == protocol::UploadKind::other && find.offset == picture.size());
    }
    EXPECT_EQ(found_behind, c.anywhere);
    // Where the sniffer finds one behind other bytes, so does 7-Zip.
    if (c.anywhere && access("/usr/bin/7z", X_OK) == 0) {
        const tool_test::Ran listed = tool_test::run_host("/usr/bin/7z", {"l", dir / "FILE"});
        EXPECT_NE(listed.out.find("Type = "), std::string::npos) << listed.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ForeignContainer,
    ::testing::Values(
        ContainerCase{"SevenZip",
                      [] {
                          return made_by({"/usr/bin/7z", "a", "-bd", "T.7z", "A.TXT"}, "T.7z");
                      },
                      "7z", true},
        ContainerCase{
            "Wim",
            [] {
                return made_by({"/usr/bin/7z", "a", "-bd", "-twim", "T.wim", "A.TXT"}, "T.wim");
            },
            "WIM", true},
        ContainerCase{"Gzip", [] { return compressed_by("/usr/bin/gzip"); }, "gzip", true},
        ContainerCase{"Bzip2", [] { return compressed_by("/usr/bin/bzip2"); }, "bzip2", true},
        ContainerCase{"Xz", [] { return compressed_by("/usr/bin/xz"); }, "xz", true},
        ContainerCase{"Zstd", [] { return compressed_by("/usr/bin/zstd"); }, "zstd", true},
        ContainerCase{"Tar",
                      [] {
                          return made_by({"/usr/bin/tar", "cf", "T.tar", "A.TXT"}, "T.tar");
                      },
                      "tar", true},
        ContainerCase{"Rar4", rar4, "RAR", true}, ContainerCase{"Rar5", rar5, "RAR", true},
        ContainerCase{"Cabinet", cabinet, "CAB", true},
        ContainerCase{"Lzma", [] { return compressed_by("/usr/bin/lzma"); }, "lzma", false},
        ContainerCase{"Lz4", [] { return compressed_by("/usr/bin/lz4"); }, "lz4", false},
        ContainerCase{"Lzip", [] { return compressed_by("/usr/bin/lzip"); }, "lzip", false},
        ContainerCase{"Ar",
                      [] {
                          return made_by({"/usr/bin/ar", "rc", "T.a", "A.TXT"}, "T.a");
                      },
                      "ar", false},
        ContainerCase{"Iso9660", iso9660, "ISO 9660 or UDF", false},
        ContainerCase{"Warc", warc, "WARC", false}),
    [](const ::testing::TestParamInfo<ContainerCase>& info) {
        return std::string(info.param.label);
    });

// What no reader takes for a container: the ordinary files of a board.
TEST(ForeignContainers, OrdinaryFilesHoldNone) {
    kro_test::TempDir dir("kro-container");
    for (const std::string& bytes :
         {tool_test::random_bytes(3 << 20, 11), tool_test::plain_text(300 << 10),
          tool_test::gif_picture(200 << 10), tool_test::dos_stub(200 << 10)}) {
        kro_test::write_file(dir / "FILE", bytes);
        std::vector<tools::ArchiveFind> finds;
        tools::SniffRange range;
        range.foreign_containers = true;
        ASSERT_EQ(tools::sniff_archives(dir / "FILE", range, finds), 0);
        EXPECT_TRUE(finds.empty())
            << finds.size() << " finds, the first: " << finds[0].what << " at " << finds[0].offset;
    }
}

} // namespace

// SCAN's backstop: a file holding an archive that the nested search will
// not open as that archive is uncertified, whatever ClamAV says of it, in
// a work directory's scan and named alone (as the WWIV 5 event scans the
// kinds KRO-SCAN only skips); an archive named for its own kind, and a
// file holding none, go to ClamAV alone.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"
#include "tests/tools/archive_writers.h"
#include "tests/tools/embedded_archives.h"
#include "tests/tools/tool_fixture.h"

namespace {

using tool_test::StoredMember;
using tool_test::ToolTest;

const std::string clean = "nothing to see here\r\n";

std::string zoo_of_a_game() {
    return tool_test::zoo_archive({StoredMember{.name = "GAME.COM", .data = clean}});
}

std::string lzh_of_a_game(int level) {
    return tool_test::lzh_archive({StoredMember{.name = "GAME.COM", .data = clean}}, level);
}

std::string arc_of_a_game() {
    return tool_test::arc_archive({{"GAME.COM", clean}});
}

std::string zip_of_a_game() {
    return kro_test::zip_archive({{"GAME.COM", clean}});
}

// `bytes` as gzip writes them.
std::string gzip_of(const std::string& bytes) {
    kro_test::TempDir dir("kro-gzip");
    kro_test::write_file(dir / "IN", bytes);
    tool_test::Launch launch;
    launch.stdin_path = dir / "IN";
    return tool_test::run_host("/usr/bin/gzip", {"-c", "-n"}, launch).out;
}

struct BackstopCase {
    const char* label;
    const char* name; // the file's host name in the work directory
    std::function<std::string()> make;
    int code;           // SCAN's answer, in the directory and named alone
    const char* report; // what its line on standard error says, "" for none
    bool alone = true;  // also named alone (a name with a space is reached by its alias only)
};

std::ostream& operator<<(std::ostream& out, const BackstopCase& c) {
    return out << c.label;
}

class ScanWithBackstop : public ToolTest {
  protected:
    tool_test::Ran scan(const std::string& path) {
        return adapter("SCAN", {"/NOMEM", "/NOPAUSE", "/NOBREAK", path});
    }
};

class ScanBackstop : public ScanWithBackstop, public ::testing::WithParamInterface<BackstopCase> {};

TEST_P(ScanBackstop, AnArchiveTheNestedSearchWillNotOpenIsUncertified) {
    const BackstopCase& c = GetParam();
    put(std::string("WORK/") + c.name, c.make());
    put("WORK/README.TXT", clean);
    std::vector<std::string> paths = {"WORK\\*.*"};
    if (c.alone) {
        paths.push_back(std::string("WORK\\") + c.name);
    }
    for (const std::string& path : paths) {
        tool_test::Ran ran = scan(path);
        EXPECT_EQ(ran.code, c.code) << path << "\n" << ran.out << ran.err;
        if (*c.report != '\0') {
            EXPECT_NE(ran.err.find(c.report), std::string::npos) << path << "\n" << ran.err;
            EXPECT_NE(ran.err.find("not certified"), std::string::npos) << ran.err;
        } else {
            EXPECT_EQ(ran.err.find("not certified"), std::string::npos) << path << "\n" << ran.err;
        }
        // What was not certified is not taken as judged clean next time.
        kro_test::remove_tree(at("WORK/.kroscan"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ScanBackstop,
    ::testing::Values(
        BackstopCase{"ZooNamedAsData", "GAME.DAT", zoo_of_a_game, 3,
                     "(GAME.DAT): ZOO archive at offset 0"},
        BackstopCase{"LzhSelfExtractor", "SETUP.EXE",
                     [] { return tool_test::dos_stub(1500) + lzh_of_a_game(1); }, 3,
                     "(SETUP.EXE): LZH archive at offset 1500"},
        BackstopCase{"PictureWithAnArcBehind", "PIC.GIF",
                     [] { return tool_test::gif_picture(2000) + arc_of_a_game(); }, 3,
                     "(PIC.GIF): ARC archive at offset 2000"},
        BackstopCase{"PictureWithAnLzhBehind", "PIC.GIF",
                     [] { return tool_test::gif_picture(2000) + lzh_of_a_game(2); }, 3,
                     "(PIC.GIF): LZH archive at offset 2000"},
        BackstopCase{"ArcBehindAJunkByte", "OLD.DAT", [] { return "X" + arc_of_a_game(); }, 3,
                     "(OLD.DAT): ARC archive at offset 1"},
        BackstopCase{"ArcNamedAsItIs", "OLD.ARC", arc_of_a_game, 3,
                     "(OLD.ARC): ARC archive at offset 0"},
        BackstopCase{"ZipNamedAsArj", "GAME.ARJ", zip_of_a_game, 3,
                     "(GAME.ARJ): ZIP archive at offset 0"},
        BackstopCase{"ZooOneByteIn", "GAME.ZOO", [] { return "X" + zoo_of_a_game(); }, 3,
                     "(GAME.ZOO): ZOO archive at offset 1"},
        BackstopCase{"ZipLocalRecordInAText", "README.DOC",
                     [] {
                         return tool_test::plain_text(3000) +
                                tool_test::zip_local_record("GAME.COM", clean);
                     },
                     3, "(README.DOC): ZIP archive at offset 3000"},
        // A container of a format no extractor here opens: ClamAV opens
        // a gzip, but not the ZOO in it.
        BackstopCase{"ZooInAGzipNamedAsData", "GAME.DAT", [] { return gzip_of(zoo_of_a_game()); },
                     3, "(GAME.DAT): gzip container at offset 0"},
        BackstopCase{"GzipBehindAPicture", "PIC.GIF",
                     [] { return tool_test::gif_picture(2000) + gzip_of(zoo_of_a_game()); }, 3,
                     "(PIC.GIF): gzip container at offset 2000"},
        BackstopCase{"WarcNamedAsData", "GAME.DAT",
                     [] { return "WARC/1.0\r\nWARC-Type: resource\r\n\r\n" + clean; }, 3,
                     "(GAME.DAT): WARC container at offset 0"},
        // The nested search classifies a file by the name DOS shows, an
        // alias for a name that is no 8.3 name: ".zip" inside the host
        // name is no ZIP to it.
        BackstopCase{"ZipUnderALongNameWhoseAliasIsNoZip", "inner.zip.dat", zip_of_a_game, 3,
                     "ZIP archive at offset 0"},
        BackstopCase{"ZipSelfExtractorNamedAsZip", "GAME.ZIP",
                     [] { return tool_test::dos_stub(2000) + zip_of_a_game(); }, 0, ""},
        BackstopCase{"LzhSelfExtractorNamedAsLzh", "GAME.LZH",
                     [] { return tool_test::dos_stub(2000) + lzh_of_a_game(0); }, 0, ""},
        BackstopCase{"ZooNamedAsZoo", "GAME.ZOO", zoo_of_a_game, 0, ""},
        BackstopCase{"ZipUnderALongNameThatStaysZip", "game archive.zip", zip_of_a_game, 0, "",
                     false},
        BackstopCase{"PlainProgram", "GAME.EXE", [] { return tool_test::dos_stub(40000); }, 0, ""},
        BackstopCase{"PlainPicture", "PIC.GIF", [] { return tool_test::gif_picture(40000); }, 0,
                     ""},
        BackstopCase{"PlainText", "README.DOC", [] { return tool_test::plain_text(40000); }, 0,
                     ""}),
    [](const ::testing::TestParamInfo<BackstopCase>& info) {
        return std::string(info.param.label);
    });

// A real signature is still a virus beside an archive that cannot be
// certified, in one directory as in one file.
TEST_F(ScanWithBackstop, AVirusOutweighsAnUnopenedArchive) {
    put("WORK/GAME.DAT", zoo_of_a_game());
    put("WORK/EICAR.COM", tool_test::eicar());
    EXPECT_EQ(scan("WORK\\*.*").code, 1);
}

} // namespace

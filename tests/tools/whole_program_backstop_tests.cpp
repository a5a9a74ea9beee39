// The built program with the real adapters on uploads that hold an archive
// no name points at. A member that holds an ARJ, ZIP, LZH or ZOO archive
// where its archiver starts reading one is named for that kind as it comes
// out, so the nested search opens it (and finds the virus in it); what no
// archiver of the nested search opens (an ARC anywhere, an archive in an
// upload scanned where it lies) fails the virus scan as uncertified; the
// plain files of the same kinds pass.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "tests/support/bbs_board.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"
#include "tests/tools/adapter_board.h"
#include "tests/tools/archive_writers.h"
#include "tests/tools/embedded_archives.h"
#include "tests/tools/tool_harness.h"

namespace {

using tool_test::StoredMember;

// Read by the case builders below only when a test body calls them, so the order in which the
// file's globals are initialised does not matter to them.
const std::string clean = "nothing to see here\r\n";

// The archive begins right behind the stub, so the file opens as a program and the LZH header is
// met only further in.
std::string lzh_self_extractor() {
    return tool_test::dos_stub(1800) +
           tool_test::lzh_archive({StoredMember{.name = "GAME.COM", .data = clean}}, 1);
}

// A ZIP upload of `member` named `name`, beside a read-me.
std::string zip_holding(const std::string& name, const std::string& member) {
    return kro_test::zip_archive({{name, member}, {"README.TXT", clean}});
}

// Both failing verdicts end in exit status 2, so the test has to tell them apart by the text in
// the log.
enum class Verdict { uncertified, virus_found, passed };

// One row of the table. The label becomes part of the test's name, so it must be unique and hold
// only letters, digits or underscores. The upload name is used twice, for the file written under
// UP and for the path on the command line.
struct HiddenCase {
    const char* label;
    const char* upload;
    // A function and not the bytes themselves, so an upload is built only when its own test runs.
    std::function<std::string()> make;
    Verdict verdict;
};

// GoogleTest prints a failing parameter through this. It has to stay in the namespace of
// HiddenCase to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const HiddenCase& c) {
    return out << c.label;
}

// The board comes from the base fixture; WithParamInterface only adds GetParam, which is how a
// fixture that knows nothing of parameters is reused for a table.
class WholeProgramBackstop : public tool_test::AdapterBoardTest,
                             public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(WholeProgramBackstop, AnArchiveNoNamePointsAtIsOpenedOrUncertified) {
    const HiddenCase& c = GetParam();
    kro_test::write_file(board_.path(std::string("UP/") + c.upload), c.make());
    const kro_test::RunResult run =
        board_.run({"-A", std::string("C:\\UP\\") + c.upload},
                   {"KROSCAN_CLAMAV_DB=" + tool_test::test_signatures()});
    const std::string log = board_.log();
    switch (c.verdict) {
    case Verdict::passed:
        EXPECT_EQ(run.exit_status, 0) << log;
        EXPECT_NE(log.find("(*) Passed Virus Scan"), std::string::npos) << log;
        // The passed line alone is not enough: a nested archive may fail after the outer one has
        // passed, so no failure mark may stand anywhere in the log.
        EXPECT_EQ(log.find("<!>"), std::string::npos) << log;
        break;
    case Verdict::virus_found:
        EXPECT_EQ(run.exit_status, 2) << log;
        EXPECT_NE(log.find("      Virus Detected!!\r\n"), std::string::npos) << log;
        break;
    case Verdict::uncertified:
        EXPECT_EQ(run.exit_status, 2) << log;
        EXPECT_NE(log.find("<!> FAILED Virus Scan"), std::string::npos) << log;
        // The reason is checked besides the failure line, because a found virus would also give
        // status 2 and must not count as uncertified.
        EXPECT_NE(log.find("      Uncertified file\r\n"), std::string::npos) << log;
        break;
    }
}

const std::string virus = tool_test::eicar();

// Takes the member's data so that a clean and an infected archive differ in nothing else.
std::string zoo_of(const std::string& data) {
    return tool_test::zoo_archive({StoredMember{.name = "GAME.COM", .data = data}});
}

// With clean data this is built just as lzh_self_extractor builds its file; the infected case
// swaps only the member's contents.
std::string lzh_self_extractor_of(const std::string& data) {
    return tool_test::dos_stub(1800) +
           tool_test::lzh_archive({StoredMember{.name = "GAME.COM", .data = data}}, 1);
}

std::string picture_with_lzh_of(const std::string& data) {
    return tool_test::gif_picture(3000) +
           tool_test::lzh_archive({StoredMember{.name = "GAME.COM", .data = data}}, 2);
}

// Most containers come in a clean and an infected form. The clean twin passing shows that the
// container alone is not what fails the scan, so the infected one fails for its contents.
INSTANTIATE_TEST_SUITE_P(
    Uploads, WholeProgramBackstop,
    ::testing::Values(
        HiddenCase{"ZooNamedAsDataInAZip", "GAME.ZIP",
                   [] { return zip_holding("GAME.DAT", zoo_of(clean)); }, Verdict::passed},
        HiddenCase{"ZooNamedAsDataInAZipWithTheVirus", "GAME.ZIP",
                   [] { return zip_holding("GAME.DAT", zoo_of(virus)); }, Verdict::virus_found},
        HiddenCase{"ZipNamedAsNothingInAZipWithTheVirus", "GAME.ZIP",
                   [] {
                       // The inner ZIP is stored under a name with no extension, so only its bytes
                       // can show what it is.
                       return zip_holding("README", kro_test::zip_archive({{"GAME.COM", virus}}));
                   },
                   Verdict::virus_found},
        HiddenCase{"LzhSelfExtractorUploaded", "SETUP.EXE", lzh_self_extractor,
                   Verdict::uncertified},
        HiddenCase{"LzhSelfExtractorInAZip", "GAME.ZIP",
                   [] { return zip_holding("SETUP.EXE", lzh_self_extractor()); }, Verdict::passed},
        HiddenCase{"LzhSelfExtractorInAZipWithTheVirus", "GAME.ZIP",
                   [] { return zip_holding("SETUP.EXE", lzh_self_extractor_of(virus)); },
                   Verdict::virus_found},
        HiddenCase{"PictureWithAnArcBehindInAZip", "GAME.ZIP",
                   [] {
                       // The same picture with an LZH archive behind it passes when clean. Here
                       // the payload is clean too, so the verdict comes from the ARC archive and
                       // not from a virus.
                       return zip_holding("PIC.GIF",
                                          tool_test::gif_picture(3000) +
                                              tool_test::arc_archive({{"GAME.COM", clean}}));
                   },
                   Verdict::uncertified},
        HiddenCase{"PictureWithAnLzhBehindInAZip", "GAME.ZIP",
                   [] { return zip_holding("PIC.GIF", picture_with_lzh_of(clean)); },
                   Verdict::passed},
        HiddenCase{"PictureWithAnLzhBehindInAZipWithTheVirus", "GAME.ZIP",
                   [] { return zip_holding("PIC.GIF", picture_with_lzh_of(virus)); },
                   Verdict::virus_found},
        HiddenCase{
            "ArcBehindAJunkByteInAZip", "GAME.ZIP",
            [] {
                // The one byte in front moves the ARC header from offset 0 to offset 1, so a look
                // at the start of the member alone would miss it.
                return zip_holding("OLD.DAT", "X" + tool_test::arc_archive({{"GAME.COM", clean}}));
            },
            Verdict::uncertified},
        HiddenCase{"ZooInAGzipInAZip", "GAME.ZIP",
                   [] {
                       // The directory lives until the lambda returns, which is after gzip has
                       // read IN and its output has been collected.
                       kro_test::TempDir dir("kro-gzip");
                       kro_test::write_file(dir / "IN", zoo_of(virus));
                       tool_test::Launch launch;
                       launch.stdin_path = dir / "IN";
                       // With -c the compressed bytes go to standard output, and -n keeps name and
                       // time out of the gzip header. The ZOO archive's own header is therefore
                       // hidden by compression, and the verdict is uncertified although the virus
                       // is inside.
                       return zip_holding(
                           "GAME.DAT",
                           tool_test::run_host("/usr/bin/gzip", {"-c", "-n"}, launch).out);
                   },
                   Verdict::uncertified},
        HiddenCase{"PlainProgramUploaded", "SETUP.EXE", [] { return tool_test::dos_stub(9000); },
                   Verdict::passed},
        HiddenCase{"PlainFilesInAZip", "GAME.ZIP",
                   [] {
                       // The control for the cases above: a program, a picture and a text with
                       // nothing appended must not be taken for hidden archives.
                       return kro_test::zip_archive({{"GAME.EXE", tool_test::dos_stub(9000)},
                                                     {"PIC.GIF", tool_test::gif_picture(9000)},
                                                     {"README.TXT", tool_test::plain_text(9000)}});
                   },
                   Verdict::passed},
        HiddenCase{"ArchivesNamedForTheirKindInAZip", "GAME.ZIP",
                   [] {
                       // Archives whose names do tell their kind, with clean members, must pass as
                       // well.
                       return kro_test::zip_archive(
                           {{"INNER.ZOO", tool_test::zoo_archive(
                                              {StoredMember{.name = "A.TXT", .data = clean}})},
                            {"INNER.LZH", tool_test::lzh_archive(
                                              {StoredMember{.name = "B.TXT", .data = clean}}, 2)},
                            {"README.TXT", clean}});
                   },
                   Verdict::passed}),
    [](const ::testing::TestParamInfo<HiddenCase>& info) { return std::string(info.param.label); });

} // namespace

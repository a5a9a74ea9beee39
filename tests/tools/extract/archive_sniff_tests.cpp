// Archives found by their content at any offset, as the readers here
// would take them, and nothing found where no reader would take one.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"
#include "tests/tools/archive_writers.h"
#include "tests/tools/embedded_archives.h"
#include "tests/tools/tool_harness.h"
#include "tools/arj/arj_headers.h"
#include "tools/extract/archive_sniff.h"

namespace {

using protocol::UploadKind;
using tool_test::StoredMember;

// Builds small archives, puts stubs, pictures, text or random bytes around them, writes the result
// to a temporary directory and compares what the tools report with offsets worked out from the
// lengths of the parts. SniffFile checks the complete list of finds and the limits a caller can
// set. SecondOpinion then has a reader on the host list the same sort of file, so that a find is
// shown to be an archive somebody can open. ArchiverStart asks the narrower question of the one
// place where an archiver begins. The constant below sets headers on and across the 1 MiB mark.
constexpr size_t mebibyte = 1 << 20;

// The defaulted comparison covers both fields, so two lists are equal only when kinds, offsets and
// order all agree.
struct Found {
    UploadKind kind;
    uint64_t offset;
    bool operator==(const Found&) const = default;
};

// Lets a failed list comparison print each entry as a kind and an offset instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Found& found) {
    return out << tools::kind_label(found.kind) << " at " << found.offset;
}

// A file's bytes and the archives in it.
struct Sample {
    std::string bytes;
    // In ascending order of offset, because the list is compared element by element with the
    // sniffer's. Empty means that nothing may be found.
    std::vector<Found> archives;
};

// Name and data are fixed, so callers can build the archive a second time just to learn its
// length, as the limit test does to place its last find.
std::string one_member_lzh(int level) {
    return tool_test::lzh_archive({StoredMember{.name = "GAME.EXE", .data = "MZ a program"}},
                                  level);
}

// The archive closes with a two-byte end mark. Cases that need a member without one cut the last
// two bytes off.
std::string hello_arc() {
    return tool_test::arc_archive({{"HELLO.TXT", "hello world, a clean file\n"}});
}

// An ARJ archive of two members as Debian's arj writes it, and where its
// headers start (the main header and one per member).
Sample debian_arj() {
    // The directory lasts only as long as this call, so the archive is read into the sample before
    // returning.
    kro_test::TempDir dir("kro-sniff");
    kro_test::write_file(dir / "GAME.EXE", "MZ a program of ours\r\n");
    kro_test::write_file(dir / "README.TXT", "read me\r\n");
    tool_test::Launch launch;
    // Running inside the directory lets the archive and both inputs be given as bare names.
    launch.cwd = dir.path();
    tool_test::Ran ran = tool_test::run_host(
        "/usr/bin/arj", {"a", "-y", "OUT.ARJ", "GAME.EXE", "README.TXT"}, launch);
    // A fatal assertion needs a function returning void, so a failed arj run is recorded here and
    // the code goes on to read whatever is there.
    EXPECT_EQ(ran.code, 0) << ran.out << ran.err;
    Sample sample;
    sample.bytes = kro_test::read_file(dir / "OUT.ARJ");
    std::vector<tools::ArjMember> members;
    // The member offsets come from the tools' own ARJ reader instead of being computed by hand, so
    // the cases using this sample check that the sniffer and that reader agree.
    EXPECT_EQ(tools::read_arj_members(sample.bytes, members), 0);
    // The reader's list holds members alone, so the main header is added first. Two files
    // therefore give three expected finds, the first at 0.
    sample.archives.push_back({UploadKind::arj, 0});
    for (const tools::ArjMember& member : members) {
        sample.archives.push_back({UploadKind::arj, member.offset});
    }
    return sample;
}

// `archive` behind `front`: every find moves by the front's length.
Sample behind(const std::string& front, Sample archive) {
    // The sample came in by value, so the caller's stays as it was. With 4000 bytes in front, the
    // main header's 0 becomes 4000 and each member's offset grows by the same amount.
    for (Found& found : archive.archives) {
        found.offset += front.size();
    }
    archive.bytes = front + archive.bytes;
    return archive;
}

struct SniffCase {
    const char* label;
    // A function and not a finished sample: the bytes are built inside the running test, so a
    // failed arj run in debian_arj counts against the case that needed it.
    std::function<Sample()> make;
};

std::ostream& operator<<(std::ostream& out, const SniffCase& c) {
    return out << c.label;
}

class SniffFile : public ::testing::TestWithParam<SniffCase> {
  protected:
    // Each call overwrites the same file and starts with an empty list, so one test can ask about
    // several ranges in turn. A default range takes in the file from its start to its end.
    std::vector<Found> sniff(const std::string& bytes, const tools::SniffRange& range = {}) {
        kro_test::write_file(dir_ / "FILE", bytes);
        std::vector<tools::ArchiveFind> finds;
        EXPECT_EQ(tools::sniff_archives(dir_ / "FILE", range, finds), 0);
        std::vector<Found> out;
        for (const tools::ArchiveFind& find : finds) {
            // Only kind and offset are kept, since these are what the samples state.
            out.push_back({find.kind, find.offset});
        }
        return out;
    }
    kro_test::TempDir dir_{"kro-sniff"};
};

// Comparing complete lists makes an extra find fail just as a missing one does.
TEST_P(SniffFile, FindsEveryArchiveWhereItBegins) {
    Sample sample = GetParam().make();
    EXPECT_EQ(sniff(sample.bytes), sample.archives);
}

// The labels become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Contents, SniffFile,
    ::testing::Values(
        SniffCase{"ArcBehindOneJunkByte",
                  [] {
                      return Sample{"X" + hello_arc(), {{UploadKind::arc, 1}}};
                  }},
        SniffCase{"LzhBehindADosStub",
                  [] {
                      return Sample{tool_test::dos_stub(2000) + one_member_lzh(1),
                                    {{UploadKind::lzh, 2000}}};
                  }},
        SniffCase{"LevelThreeLzhBehindADosStub",
                  [] {
                      return Sample{tool_test::dos_stub(700) +
                                        tool_test::lzh_level3_archive("GAME.EXE", "MZ a program"),
                                    {{UploadKind::lzh, 700}}};
                  }},
        SniffCase{"ZooAtTheStart",
                  [] {
                      return Sample{
                          tool_test::zoo_archive({StoredMember{.name = "GAME.EXE", .data = "MZ"}}),
                          {{UploadKind::zoo, 0}}};
                  }},
        SniffCase{"ZooBehindAPicture",
                  [] {
                      return Sample{tool_test::gif_picture(999) +
                                        tool_test::zoo_archive(
                                            {StoredMember{.name = "GAME.EXE", .data = "MZ"}}),
                                    {{UploadKind::zoo, 999}}};
                  }},
        SniffCase{"ZipLocalRecordInTheMiddleOfText",
                  [] {
                      // There is no central directory or end record here, so the local header
                      // alone has to be enough for the find at 5000.
                      return Sample{tool_test::plain_text(5000) +
                                        tool_test::zip_local_record("GAME.EXE", "MZ a program") +
                                        tool_test::plain_text(5000),
                                    {{UploadKind::zip, 5000}}};
                  }},
        SniffCase{"ZipArchiveByItsLocalHeadersAndEndRecord",
                  [] {
                      // Built with the same name and data as the archive's first member, so its
                      // length is the offset at which the second local header starts.
                      const std::string first = tool_test::zip_local_record("A.TXT", "a");
                      std::string zip = kro_test::zip_archive({{"A.TXT", "a"}, {"B.TXT", "b"}});
                      // The end record is 22 bytes long when the archive has no comment, which
                      // puts it at the size less 22. The central directory's entries between the
                      // last member and that record are not finds of their own.
                      return Sample{zip,
                                    {{UploadKind::zip, 0},
                                     {UploadKind::zip, first.size()},
                                     {UploadKind::zip, zip.size() - 22}}};
                  }},
        SniffCase{"ArjBehindAPicture",
                  [] { return behind(tool_test::gif_picture(4000), debian_arj()); }},
        SniffCase{"ArcMembersBehindAPicture",
                  [] {
                      const std::string first = tool_test::arc_archive({{"A.TXT", "aaaa"}});
                      const std::string both =
                          tool_test::arc_archive({{"A.TXT", "aaaa"}, {"B.TXT", "bb"}});
                      // The first member is the first archive's, less its end mark.
                      return Sample{
                          tool_test::gif_picture(3000) + both,
                          {{UploadKind::arc, 3000}, {UploadKind::arc, 3000 + first.size() - 2}}};
                  }},
        SniffCase{"ArcMemberThatRunsToTheEndOfTheFile",
                  [] {
                      std::string arc = hello_arc();
                      arc.resize(arc.size() - 2); // no end mark: arc reads it all the same
                      return Sample{"X" + arc, {{UploadKind::arc, 1}}};
                  }},
        SniffCase{"ArcMarkWithNoHeaderWhereItsSizeSays",
                  [] {
                      // Differs from the case before only in the text that follows. The member's
                      // data now ends neither at another header nor at the end of the file, so the
                      // mark at offset 1 counts for nothing.
                      std::string arc = hello_arc();
                      arc.resize(arc.size() - 2);
                      return Sample{"X" + arc + "and then some text", {}};
                  }},
        SniffCase{"LzhHeaderAcrossTwoPiecesOfTheRead",
                  [] {
                      // The header starts at 1048573, so three of its bytes lie before the 1 MiB
                      // mark and the rest behind it. A search that looked at each piece by itself
                      // would miss it.
                      return Sample{tool_test::random_bytes(mebibyte - 3, 7) + one_member_lzh(2),
                                    {{UploadKind::lzh, mebibyte - 3}}};
                  }},
        SniffCase{"ZipLocalRecordAtTheStartOfTheSecondPiece",
                  [] {
                      // The counterpart of the case above: the header's first byte is the first
                      // one past the mark, at 1048576.
                      return Sample{tool_test::random_bytes(mebibyte, 8) +
                                        tool_test::zip_local_record("GAME.EXE", "MZ"),
                                    {{UploadKind::zip, mebibyte}}};
                  }},
        SniffCase{"RandomBinary",
                  [] {
                      // Runs over the marks at 1, 2 and 3 MiB and ends five bytes past the last,
                      // so joining pieces must not produce a find either.
                      return Sample{tool_test::random_bytes(3 * mebibyte + 5, 1), {}};
                  }},
        SniffCase{"PlainText",
                  [] {
                      return Sample{tool_test::plain_text(300 * 1024), {}};
                  }},
        SniffCase{"APictureAlone",
                  [] {
                      // The picture and the program are also used as fronts in other cases.
                      // Finding nothing in them alone shows that the finds there come from the
                      // archive behind.
                      return Sample{tool_test::gif_picture(64 * 1024), {}};
                  }},
        SniffCase{"ADosProgramAlone",
                  [] {
                      return Sample{tool_test::dos_stub(64 * 1024), {}};
                  }},
        SniffCase{"AnEmptyFile",
                  [] {
                      // Nothing to read is a success with no finds, not an error: the helper still
                      // expects 0.
                      return Sample{"", {}};
                  }}),
    [](const ::testing::TestParamInfo<SniffCase>& info) { return std::string(info.param.label); });

// Only where an archive begins must lie in the range asked about: an
// adapter asks about the bytes no member covers, and a header that starts
// in them is an archive there even when it reaches into a member.
TEST_F(SniffFile, TheRangeBoundsWhereAnArchiveBeginsNotWhatItsHeaderReads) {
    const std::string text = tool_test::plain_text(100);
    const std::string bytes = text + tool_test::zip_local_record("GAME.EXE", "MZ a program") + text;
    // The end is exclusive: 101 still admits a header starting at 100, though the record runs well
    // past the range.
    EXPECT_EQ(sniff(bytes, {.begin = 0, .end = 101}), (std::vector<Found>{{UploadKind::zip, 100}}));
    // The beginning is inclusive, so a range of the single byte at 100 is enough.
    EXPECT_EQ(sniff(bytes, {.begin = 100, .end = 101}),
              (std::vector<Found>{{UploadKind::zip, 100}}));
    // With the end at 100, the header's first byte is just outside.
    EXPECT_EQ(sniff(bytes, {.begin = 0, .end = 100}), std::vector<Found>{});
    // Most of the record lies in this range, but it began one byte earlier and so is not reported.
    EXPECT_EQ(sniff(bytes, {.begin = 101}), std::vector<Found>{});
}

TEST_F(SniffFile, OnlyTheKindsAskedForAndNoMoreFindsThanTheLimit) {
    const std::string gif = tool_test::gif_picture(2000);
    const std::string arc = hello_arc();
    // The order is picture, ARC, level 0 LZH, level 2 LZH. The first LZH is placed by adding up
    // the lengths before it, the second by counting back from the end.
    const std::string bytes = gif + arc + one_member_lzh(0) + one_member_lzh(2);
    EXPECT_EQ(sniff(bytes, {.kinds = tools::kind_bit(UploadKind::lzh)}),
              (std::vector<Found>{{UploadKind::lzh, gif.size() + arc.size()},
                                  {UploadKind::lzh, bytes.size() - one_member_lzh(2).size()}}));
    // The limit keeps the find with the lowest offset, here the ARC at 2000, and drops both LZH
    // archives behind it.
    EXPECT_EQ(sniff(bytes, {.limit = 1}), (std::vector<Found>{{UploadKind::arc, gif.size()}}));
    EXPECT_EQ(sniff(bytes, {.kinds = tools::kind_bit(UploadKind::zip)}), std::vector<Found>{});
}

TEST_F(SniffFile, WhatIsNoRegularFileCannotBeSniffed) {
    std::vector<tools::ArchiveFind> finds;
    EXPECT_EQ(tools::sniff_archives(dir_ / "MISSING", {}, finds), -1);
    kro_test::make_directory(dir_ / "DIR");
    EXPECT_EQ(tools::sniff_archives(dir_ / "DIR", {}, finds), -1);
    // Opening a FIFO for reading normally waits for a writer, and there is none here. The call has
    // to refuse it without waiting, or the test would hang.
    ASSERT_EQ(mkfifo((dir_ / "FIFO").c_str(), 0600), 0);
    EXPECT_EQ(tools::sniff_archives(dir_ / "FIFO", {}, finds), -1);
    // The link's target holds an archive that would be found at offset 1, so the refusal must come
    // from the link itself and not from what it leads to.
    kro_test::write_file(dir_ / "REAL", "X" + hello_arc());
    ASSERT_EQ(symlink((dir_ / "REAL").c_str(), (dir_ / "LINK").c_str()), 0);
    EXPECT_EQ(tools::sniff_archives(dir_ / "LINK", {}, finds), -1);
}

// The sniffer's finds are archives indeed: a reader here lists the member
// behind the bytes in front, where a name would never have sent it.
struct ReaderCase {
    const char* label;
    std::function<std::string()> make;
    const char* file;                // the file's name, which some readers want
    // The first element is an absolute path, tested for being executable; the words after it go
    // before the file name.
    std::vector<std::string> reader; // the program and its words, the file last
    const char* member;              // what its listing must show
};

std::ostream& operator<<(std::ostream& out, const ReaderCase& c) {
    return out << c.label;
}

class SecondOpinion : public ::testing::TestWithParam<ReaderCase> {
  protected:
    kro_test::TempDir dir_{"kro-sniff"};
};

TEST_P(SecondOpinion, AReaderHereOpensWhatTheSnifferFinds) {
    const ReaderCase& c = GetParam();
    // Checked before the bytes are made, because the arj case needs the same program to build its
    // archive.
    if (access(c.reader[0].c_str(), X_OK) != 0) {
        GTEST_SKIP() << c.reader[0] << " is not installed";
    }
    const std::string bytes = c.make();
    kro_test::write_file(dir_ / c.file, bytes);
    std::vector<tools::ArchiveFind> finds;
    ASSERT_EQ(tools::sniff_archives(dir_ / c.file, {}, finds), 0);
    // Exact offsets are SniffFile's business; here it is enough that something was found before
    // the reader gets the file.
    EXPECT_FALSE(finds.empty());
    tool_test::Launch launch;
    launch.cwd = dir_.path();
    std::vector<std::string> words(c.reader.begin() + 1, c.reader.end());
    words.push_back(c.file);
    tool_test::Ran ran = tool_test::run_host(c.reader[0], words, launch);
    // The reader's exit status is not looked at; what counts is that the hidden member's name
    // appears in its listing.
    EXPECT_NE(ran.out.find(c.member), std::string::npos) << ran.out << ran.err;
}

INSTANTIATE_TEST_SUITE_P(
    Readers, SecondOpinion,
    ::testing::Values(
        ReaderCase{"ArcSkipsAJunkByte",
                   [] { return "X" + hello_arc(); },
                   "OLD.DAT",
                   {"/usr/bin/arc", "l"},
                   "HELLO.TXT"},
        ReaderCase{"LhasaLooksBehindADosStub",
                   [] { return tool_test::dos_stub(2000) + one_member_lzh(1); },
                   "SETUP.EXE",
                   {"/usr/bin/lhasa", "l"},
                   "GAME.EXE"},
        ReaderCase{"LhasaReadsLevelThree",
                   [] {
                       return tool_test::dos_stub(700) +
                              tool_test::lzh_level3_archive("GAME.EXE", "MZ a program");
                   },
                   "SETUP.EXE",
                   {"/usr/bin/lhasa", "l"},
                   "GAME.EXE"},
        ReaderCase{"SevenZipTakesALocalRecordInText",
                   [] {
                       return tool_test::plain_text(5000) +
                              tool_test::zip_local_record("GAME.EXE", "MZ a program") +
                              tool_test::plain_text(5000);
                   },
                   "README.TXT",
                   {"/usr/bin/7z", "l"},
                   "GAME.EXE"},
        ReaderCase{"SevenZipTakesAnLzhAnywhere",
                   [] { return tool_test::random_bytes(mebibyte - 3, 7) + one_member_lzh(2); },
                   "DATA.BIN",
                   {"/usr/bin/7z", "l"},
                   "GAME.EXE"},
        ReaderCase{"ArjFindsItsArchiveBehindAPicture",
                   [] { return tool_test::gif_picture(4000) + debian_arj().bytes; },
                   "PIC.ARJ",
                   {"/usr/bin/arj", "l"},
                   "README.TXT"},
        ReaderCase{"LsarTakesAnArcBehindAProgram",
                   [] { return tool_test::dos_stub(3000) + hello_arc(); },
                   "SETUP.EXE",
                   {"/usr/bin/lsar"},
                   "HELLO.TXT"}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.label); });

// Where each kind's own archiver starts reading a file as its archive.
struct StartCase {
    const char* label;
    UploadKind kind;
    std::function<std::string()> make;
    bool found;
    // Compared only when a start is expected, so the zero in the other cases is a filler.
    uint64_t offset;
};

std::ostream& operator<<(std::ostream& out, const StartCase& c) {
    return out << c.label;
}

class ArchiverStart : public ::testing::TestWithParam<StartCase> {
  protected:
    kro_test::TempDir dir_{"kro-sniff"};
};

TEST_P(ArchiverStart, IsWhereTheArchiverLooks) {
    const StartCase& c = GetParam();
    kro_test::write_file(dir_ / "FILE", c.make());
    // The call takes an open descriptor, not a path. The test opened it and closes it again
    // itself, before looking at the results.
    int fd = open((dir_ / "FILE").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    bool found = false;
    uint64_t offset = 0;
    // Finding no start is still a success: the return value is 0 in every case and the flag
    // carries the answer.
    EXPECT_EQ(tools::archiver_start(fd, c.kind, found, offset), 0);
    close(fd);
    EXPECT_EQ(found, c.found);
    if (c.found) {
        EXPECT_EQ(offset, c.offset);
    }
}

// Shared because its case needs both the bytes and their length: the expected start is the end
// record, 3000 plus the size less 22, and not the first local header at 3000.
const std::string zip_two = kro_test::zip_archive({{"A.TXT", "a"}, {"B.TXT", "b"}});

// Several cases pin an edge from both sides, such as LZH at 65543 and 65544 or ZOO at 0 and 1. In
// the method text case, "-lh5-" stands at offset 7 and the real archive starts at 60, well within
// reach, yet the answer is none because the false header comes first.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ArchiverStart,
    ::testing::Values(
        StartCase{"ZipAtItsEndRecordBehindAStub", UploadKind::zip,
                  [] { return tool_test::dos_stub(3000) + zip_two; }, true,
                  3000 + zip_two.size() - 22},
        StartCase{"ZipOfLocalRecordsAloneIsNone", UploadKind::zip,
                  [] { return tool_test::zip_local_record("GAME.EXE", "MZ"); }, false, 0},
        StartCase{"ArjAtItsFirstSoundHeaderFarIn", UploadKind::arj,
                  [] { return tool_test::random_bytes(600000, 3) + debian_arj().bytes; }, true,
                  600000},
        StartCase{"LzhAtTheLastOffsetLhasaLooksAt", UploadKind::lzh,
                  [] { return std::string(65543, '\0') + one_member_lzh(0); }, true, 65543},
        StartCase{"LzhOneByteFurtherIsNone", UploadKind::lzh,
                  [] { return std::string(65544, '\0') + one_member_lzh(0); }, false, 0},
        StartCase{"LzhBehindAMethodTextThatIsNoHeaderIsNone", UploadKind::lzh,
                  [] { return "MZ use -lh5- to pack" + std::string(40, '\0') + one_member_lzh(1); },
                  false, 0},
        StartCase{"LevelThreeLzhBehindAStub", UploadKind::lzh,
                  [] {
                      return tool_test::dos_stub(512) +
                             tool_test::lzh_level3_archive("GAME.EXE", "MZ");
                  },
                  true, 512},
        StartCase{"ZooAtTheStart", UploadKind::zoo,
                  [] { return tool_test::zoo_archive({StoredMember{.name = "A", .data = "a"}}); },
                  true, 0},
        StartCase{
            "ZooOneByteInIsNone", UploadKind::zoo,
            [] { return "X" + tool_test::zoo_archive({StoredMember{.name = "A", .data = "a"}}); },
            false, 0}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.label); });

} // namespace

// Uploads crafted so that the test virus lies where one reader finds it
// and another does not: an archive under a name that is no archive's, an
// archive behind a picture, a stub or a junk byte, a ZIP local record the
// central directory does not list, a member of a type or method the
// board's archiver skips, a self-extractor whose stub is the virus.
//
// For each one, first a second opinion: an archiver a caller may have gets
// the virus out, so the upload is a real hazard and not a broken file.
// Then the whole program with the real adapters and the test signature:
// whatever the other readers can get out must have been scanned, so the
// upload fails and is never called clean. Beside them, the intact uploads
// a board receives every day (a self-extractor with a clean stub, a
// program, a picture) still pass.

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/hostile/hazard_fixtures.h"
#include "tests/hostile/hostile_board.h"
#include "tests/hostile/second_opinion.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wwiv_standin.h"
#include "tests/support/zip_writer.h"
#include "tests/tools/archive_writers.h"

namespace hostile {
namespace {

using kro_test::zip_archive;
using kro_test::ZipMember;
using tool_test::lzh_archive;
using tool_test::zoo_archive;

// Who judges the upload: KRO-SCAN run by the board on C:\UP\<upload>, or
// the WWIV 5 event on the stand-in board (which scans itself the kinds
// KRO-SCAN only skips, and never keeps an ARC).
enum class Route { kro_scan, wwiv5_event };

struct HiddenVirusCase {
    std::string name;
    std::function<std::string()> build;
    std::string upload;               // 8.3; lower case as WWIV 5 stores it on the event's route
    std::vector<std::string> readers; // the readers expected to get the virus out
    Route route = Route::kro_scan;
};

std::ostream& operator<<(std::ostream& out, const HiddenVirusCase& c) {
    return out << c.name;
}

const std::string clean_text = "nothing to see here\r\n";

// The members every infected archive holds, and their clean twins.
std::string virus_zip() {
    return zip_archive({{"README.TXT", clean_text}, {"GAME.EXE", eicar()}});
}
std::string clean_zip() {
    return zip_archive({{"README.TXT", clean_text}, {"FILE_ID.DIZ", "a game\r\n"}});
}
std::string virus_arj() {
    return arj_of({{"README.TXT", clean_text}, {"GAME.EXE", eicar()}});
}
std::string clean_arj() {
    return arj_of({{"README.TXT", clean_text}, {"FILE_ID.DIZ", "a game\r\n"}});
}
std::string virus_lzh() {
    return lzh_archive({{"README.TXT", clean_text, "-lh5-"}, {"GAME.EXE", eicar(), "-lh5-"}}, 1);
}
std::string clean_lzh() {
    return lzh_archive(
        {{"README.TXT", clean_text, "-lh5-"}, {"FILE_ID.DIZ", "a game\r\n", "-lh5-"}}, 1);
}
std::string virus_zoo() {
    return zoo_archive({{"README.TXT", clean_text, "-lh5-"}, {"GAME.EXE", eicar(), "-lh5-"}});
}
std::string virus_arc() {
    return arc_of({{"README.TXT", clean_text}, {"GAME.EXE", eicar()}});
}

// `member` under `name` in a ZIP upload, beside a clean text.
std::string zipped_as(const std::string& name, const std::string& member) {
    return zip_archive({{"README.TXT", clean_text}, {name, member}});
}

// Readers that take a ZIP upload apart, and those of each inner kind.
const std::vector<std::string> zip_readers = {"unzip", "7z", "bsdtar"};

std::vector<std::string> plus(std::vector<std::string> first,
                              const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::vector<HiddenVirusCase> hidden_virus_cases() {
    std::vector<HiddenVirusCase> cases;

    // ---- archives of the kinds the board opens, inside a ZIP ----
    cases.push_back({"zoo_in_zip", [] { return zipped_as("GAME.ZOO", virus_zoo()); }, "GAME.ZIP",
                     plus(zip_readers, {"unar"})});
    // Under names that are no archive's: the nested search does not open
    // them, ClamAV opens no ZOO (an ARJ and an LZH it reads by their
    // content), and unar, lhasa, arj and 7z read them all by their content.
    // A name ending in a backslash is cleaned to a plain one on the way out
    // of the ZIP.
    struct Inner {
        const char* kind;
        std::string (*bytes)();
        std::vector<std::string> readers;
    };
    const Inner inner[] = {{"arj", virus_arj, {"arj", "7z", "unar"}},
                           {"lzh", virus_lzh, {"lhasa", "7z"}},
                           {"zoo", virus_zoo, {"unar"}}};
    for (const Inner& in : inner) {
        const std::string kind = in.kind;
        std::string upper;
        for (char c : kind) {
            upper += static_cast<char>(c - 'a' + 'A');
        }
        const auto bytes = in.bytes;
        cases.push_back({kind + "_in_zip_as_game_dat",
                         [bytes] { return zipped_as("GAME.DAT", bytes()); }, "GAME.ZIP",
                         plus(zip_readers, in.readers)});
        cases.push_back({kind + "_in_zip_as_game", [bytes] { return zipped_as("GAME", bytes()); },
                         "GAME.ZIP", plus(zip_readers, in.readers)});
        cases.push_back({kind + "_in_zip_as_game_" + kind + "_backslash",
                         [bytes, upper] { return zipped_as("GAME." + upper + "\\", bytes()); },
                         "GAME.ZIP", plus(zip_readers, in.readers)});
    }
    cases.push_back({"zip_in_zip_as_game_dat", [] { return zipped_as("GAME.DAT", virus_zip()); },
                     "GAME.ZIP", zip_readers});
    cases.push_back(
        {"zoo_uploaded_as_game_dat", virus_zoo, "game.dat", {"unar"}, Route::wwiv5_event});

    // ---- archives behind a program, a picture or a junk byte ----
    const auto lzh_self_extractor = [] { return dos_stub(1536) + virus_lzh(); };
    cases.push_back(
        {"lzh_self_extractor", lzh_self_extractor, "SETUP.EXE", {"lhasa", "7z", "bsdtar"}});
    cases.push_back({"lzh_self_extractor_in_zip",
                     [lzh_self_extractor] { return zipped_as("SETUP.EXE", lzh_self_extractor()); },
                     "GAME.ZIP", plus(zip_readers, {"lhasa"})});
    cases.push_back({"gif_with_lzh_behind",
                     [] { return tiny_gif() + virus_lzh(); },
                     "pic.gif",
                     {"lhasa", "7z"},
                     Route::wwiv5_event});
    cases.push_back({"gif_with_arc_behind",
                     [] { return tiny_gif() + virus_arc(); },
                     "pic.gif",
                     {"arc"},
                     Route::wwiv5_event});
    cases.push_back({"gif_with_lzh_behind_in_zip",
                     [] { return zipped_as("PIC.GIF", tiny_gif() + virus_lzh()); }, "GAME.ZIP",
                     plus(zip_readers, {"lhasa"})});
    cases.push_back({"gif_with_arc_behind_in_zip",
                     [] { return zipped_as("PIC.GIF", tiny_gif() + virus_arc()); }, "GAME.ZIP",
                     plus(zip_readers, {"arc"})});
    cases.push_back({"arc_behind_a_junk_byte",
                     [] { return std::string(1, '\0') + virus_arc(); },
                     "game.dat",
                     {"arc"},
                     Route::wwiv5_event});
    cases.push_back({"arc_behind_a_junk_byte_in_zip",
                     [] { return zipped_as("GAME.DAT", std::string(1, '\0') + virus_arc()); },
                     "GAME.ZIP", plus(zip_readers, {"arc"})});
    cases.push_back({"arc_in_zip", [] { return zipped_as("GAME.ARC", virus_arc()); }, "GAME.ZIP",
                     plus(zip_readers, {"arc"})});
    cases.push_back({"arc_uploaded", virus_arc, "game.arc", {"arc"}, Route::wwiv5_event});

    // ---- ZIP records one reader sees and the next does not ----
    const std::vector<ZipMember> listed = {{"README.TXT", clean_text},
                                           {"FILE_ID.DIZ", "a game\r\n"}};
    const std::vector<std::string> local_record_readers = {"7z", "bsdtar-pipe",
                                                           "busybox-unzip-pipe"};
    const char* places[] = {"in_front", "between_members", "after_members"};
    for (size_t at = 0; at < 3; ++at) {
        cases.push_back({std::string("zip_unlisted_local_record_") + places[at],
                         [listed, at] {
                             return zip_with_unlisted(listed, {"GAME.EXE", eicar()}, at);
                         },
                         "GAME.ZIP", local_record_readers});
    }
    cases.push_back({"infected_zip_then_clean_zip",
                     [] { return virus_zip() + clean_zip(); },
                     "GAME.ZIP",
                     {"7z", "busybox-unzip", "bsdtar-pipe"}});
    cases.push_back({"clean_zip_then_infected_zip",
                     [] { return clean_zip() + virus_zip(); },
                     "GAME.ZIP",
                     {"unzip", "bsdtar"}});

    // ---- self-extractors whose stub is the virus ----
    cases.push_back({"zip_stub_is_the_virus",
                     [] { return zip_behind(eicar(), clean_zip(), false); },
                     "GAME.ZIP",
                     {"stub"}});
    cases.push_back({"zip_stub_is_the_virus_offsets_from_file_start",
                     [] { return zip_behind(eicar(), clean_zip(), true); },
                     "GAME.ZIP",
                     {"stub"}});
    cases.push_back(
        {"arj_stub_is_the_virus", [] { return eicar() + clean_arj(); }, "GAME.ARJ", {"stub"}});
    cases.push_back({"zip_stub_is_the_virus_as_exe",
                     [] { return zip_behind(eicar(), clean_zip(), true); },
                     "GAME.EXE",
                     {"stub"}});
    cases.push_back({"arj_stub_is_the_virus_as_exe",
                     [] { return eicar() + clean_arj(); },
                     "GAME.EXE",
                     {"stub"}});

    // ---- members the board's archiver passes over ----
    for (unsigned type : {7u, 255u}) {
        cases.push_back({"arj_member_of_file_type_" + std::to_string(type),
                         [type] { return arj_with_file_type(virus_arj(), 2, type); },
                         "GAME.ARJ",
                         {"7z", "unar"}});
    }
    cases.push_back({"lzh_member_of_method_lh2",
                     [] {
                         return lzh_archive(
                             {{"README.TXT", clean_text, "-lh5-"}, {"GAME.EXE", eicar(), "-lh2-"}},
                             1);
                     },
                     "GAME.LZH",
                     {"unar"}});

    // ---- more places to hide it ----
    // An LZH self-extractor named as an LZH, its stub the virus.
    cases.push_back(
        {"lzh_stub_is_the_virus", [] { return eicar() + clean_lzh(); }, "GAME.LZH", {"stub"}});
    // One archive as another's stub: unzip reads the ZIP behind the LZH
    // (its offsets count from the start of the file), lhasa the LZH.
    cases.push_back({"zip_behind_an_lzh",
                     [] { return zip_behind(virus_lzh(), clean_zip(), true); },
                     "GAME.ZIP",
                     {"lhasa", "7z"}});
    // arj stops at its end mark; unzip finds the ZIP behind it.
    cases.push_back({"arj_with_a_zip_behind_it",
                     [] { return clean_arj() + virus_zip(); },
                     "GAME.ARJ",
                     {"unzip", "7z", "busybox-unzip"}});
    // An LZH in the bytes an archive calls its own, which lhasa finds
    // anywhere in the first 64 KiB of a file: a ZIP's comment, a member's
    // comment, a local record's extra field, an ARJ extended header.
    cases.push_back({"lzh_in_the_zip_comment",
                     [] { return zip_with_comment(clean_zip(), virus_lzh()); },
                     "GAME.ZIP",
                     {"lhasa"}});
    cases.push_back({"lzh_in_a_zip_member_comment",
                     [] {
                         ZipMember readme{"README.TXT", clean_text};
                         readme.comment = virus_lzh();
                         return zip_archive({readme});
                     },
                     "GAME.ZIP",
                     {"lhasa"}});
    cases.push_back({"lzh_in_a_zip_extra_field",
                     [] {
                         ZipMember readme{"README.TXT", clean_text};
                         const std::string lzh = virus_lzh();
                         readme.extra = "kr";
                         kro_test::put16(readme.extra, static_cast<unsigned>(lzh.size()));
                         readme.extra += lzh;
                         return zip_archive({readme});
                     },
                     "GAME.ZIP",
                     {"lhasa"}});
    cases.push_back({"lzh_in_an_arj_extended_header",
                     [] { return arj_with_main_extension(clean_arj(), virus_lzh()); },
                     "GAME.ARJ",
                     {"lhasa"}});
    // Archives under the name of a program, scanned where they lie.
    cases.push_back({"zoo_uploaded_as_exe", virus_zoo, "GAME.EXE", {"unar"}});
    cases.push_back({"arc_uploaded_as_com", virus_arc, "GAME.COM", {"arc"}});
    // An archive ClamAV unpacks but the board's own search does not look
    // into, holding one ClamAV cannot open: a gzip-compressed ZOO.
    cases.push_back({"zoo_in_gzip_in_zip",
                     [] { return zipped_as("GAME.GZ", gzip_compressed("GAME.ZOO", virus_zoo())); },
                     "GAME.ZIP", plus(zip_readers, {"unar"})});
    // Containers 7z or bsdtar read and ClamAV does not, under a plain name.
    cases.push_back({"zstd_in_zip", [] { return zipped_as("GAME.DAT", zstd_of(eicar())); },
                     "GAME.ZIP", zip_readers});
    cases.push_back({"warc_in_zip",
                     [] { return zipped_as("GAME.DAT", warc_of("GAME.EXE", eicar())); }, "GAME.ZIP",
                     zip_readers});
    cases.push_back({"wim_in_zip",
                     [] {
                         return zipped_as("GAME.DAT", wim_of({{"GAME.EXE", eicar()}}));
                     },
                     "GAME.ZIP", zip_readers});
    // Deeper than ClamAV follows archives, under names the nested search
    // does not open.
    cases.push_back({"zip_twenty_deep_as_game_dat",
                     [] {
                         std::string inner = virus_zip();
                         for (int depth = 1; depth < 20; ++depth) {
                             inner = zipped_as("GAME.DAT", inner);
                         }
                         return inner;
                     },
                     "GAME.ZIP",
                     {"unzip"}});
    return cases;
}

// What the sysop log shows of a failed upload: the scan's verdict, the
// failed test or the nested search stopped; empty when it shows none.
std::string failure_in(const std::string& log) {
    for (const char* text : {"      Virus Detected!!\r\n", "      Uncertified file\r\n",
                             " Failed Crc\r\n", "<*> Too many nested archives"}) {
        if (log.find(text) != std::string::npos) {
            return text;
        }
    }
    return "";
}

std::string tail_of(const std::string& text, size_t size = 3000) {
    return text.size() > size ? "..." + text.substr(text.size() - size) : text;
}

class HiddenVirus : public ::testing::TestWithParam<HiddenVirusCase> {};

TEST_P(HiddenVirus, WhatAnotherReaderGetsOutIsNeverCalledClean) {
    const HiddenVirusCase& c = GetParam();
    const std::string upload = c.build();
    ASSERT_FALSE(HasFailure()) << "the fixture could not be made";

    const Opinion opinion = second_opinion(upload, c.upload, c.readers);
    for (const std::string& missing : opinion.missing) {
        std::cout << "[   NOTE   ] reader " << missing << " is not installed: skipped\n";
    }
    if (opinion.found_by.empty()) {
        if (!opinion.missing.empty()) {
            GTEST_SKIP() << "the readers that would show the hazard are not installed";
        }
        FAIL() << "no reader got the virus out, the fixture is no hazard:\n" << opinion.transcript;
    }
    const std::string shown = "the virus came out by " + opinion.found_by;

    if (c.route == Route::wwiv5_event) {
        wwiv5_test::StandInBoard board;
        ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
        const wwiv5_test::EventRun event = board.upload(c.upload, upload);
        const std::string log = kro_test::read_file(board.node_log(1));
        EXPECT_FALSE(event.accepted) << shown << ", and the board lists the upload\n"
                                     << tail_of(log) << event.run.err;
        EXPECT_EQ(board.quarantined_copies(c.upload).size(), 1u) << shown << "\n" << tail_of(log);
        EXPECT_NE(log.find(c.upload + " failed ("), std::string::npos) << shown << "\n"
                                                                       << tail_of(log);
        return;
    }

    HostileBoard hostile;
    hostile.use_recorded_adapters();
    kro_test::write_file(hostile.upload_dir() + "/" + c.upload, upload);
    const kro_test::RunResult result = hostile.run({"C:\\UP\\" + c.upload});
    expect_no_crash(result);
    const std::string log = hostile.board().log();
    EXPECT_NE(result.exit_status, 0) << shown << ", and KRO-SCAN passed the upload\n"
                                     << tail_of(log);
    EXPECT_NE(failure_in(log), "")
        << shown << ", and the sysop log shows no failure (exit " << result.exit_status << ")\n"
        << tail_of(log);
    EXPECT_EQ(work_entries_listed(hostile.board().path("WORK")), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Uploads, HiddenVirus, ::testing::ValuesIn(hidden_virus_cases()),
                         [](const auto& info) { return info.param.name; });

// ---- the clean twins ----

struct CleanTwinCase {
    std::string name;
    std::function<std::string()> build;
    std::string upload;
    Route route = Route::kro_scan;
};

std::ostream& operator<<(std::ostream& out, const CleanTwinCase& c) {
    return out << c.name;
}

std::vector<CleanTwinCase> clean_twin_cases() {
    return {
        {"self_extracting_zip", [] { return zip_behind(dos_stub(2048), clean_zip(), true); },
         "GAME.ZIP"},
        {"self_extracting_zip_offsets_from_the_zip",
         [] { return zip_behind(dos_stub(2048), clean_zip(), false); }, "GAME.ZIP"},
        {"self_extracting_arj", [] { return dos_stub(2048) + clean_arj(); }, "GAME.ARJ"},
        {"self_extracting_lzh", [] { return dos_stub(1536) + clean_lzh(); }, "GAME.LZH"},
        {"program", [] { return dos_program("Hello from a clean program.\r\n"); }, "GAME.EXE"},
        {"picture", tiny_gif, "pic.gif", Route::wwiv5_event},
        {"picture_in_zip", [] { return zipped_as("PIC.GIF", tiny_gif()); }, "GAME.ZIP"},
        {"program_in_zip",
         [] { return zipped_as("GAME.EXE", dos_program("Hello from a clean program.\r\n")); },
         "GAME.ZIP"},
        {"lzh", clean_lzh, "GAME.LZH"},
        {"lzh_level_2",
         [] {
             return lzh_archive({{"README.TXT", clean_text, "-lh5-"}}, 2);
         },
         "GAME.LZH"},
        {"arj", clean_arj, "GAME.ARJ"},
        {"zoo_in_zip",
         [] {
             return zipped_as("GAME.ZOO", zoo_archive({{"README.TXT", clean_text, "-lh5-"}}));
         },
         "GAME.ZIP"},
    };
}

class CleanTwin : public ::testing::TestWithParam<CleanTwinCase> {};

TEST_P(CleanTwin, Passes) {
    const CleanTwinCase& c = GetParam();
    const std::string upload = c.build();
    ASSERT_FALSE(HasFailure()) << "the fixture could not be made";
    ASSERT_EQ(upload.find(eicar()), std::string::npos) << "a clean twin holds the test virus";

    if (c.route == Route::wwiv5_event) {
        wwiv5_test::StandInBoard board;
        ASSERT_EQ(board.install_output().exit_status, 0) << board.install_output().err;
        const wwiv5_test::EventRun event = board.upload(c.upload, upload);
        EXPECT_TRUE(event.accepted)
            << tail_of(kro_test::read_file(board.node_log(1))) << event.run.err;
        return;
    }

    HostileBoard hostile;
    hostile.use_recorded_adapters();
    kro_test::write_file(hostile.upload_dir() + "/" + c.upload, upload);
    const kro_test::RunResult result = hostile.run({"C:\\UP\\" + c.upload});
    expect_no_crash(result);
    const std::string log = hostile.board().log();
    EXPECT_EQ(result.exit_status, 0) << tail_of(log);
    EXPECT_NE(log.find("(*) Passed Virus Scan\r\n"), std::string::npos) << tail_of(log);
    EXPECT_EQ(log.find("<!>"), std::string::npos) << tail_of(log);
    EXPECT_EQ(work_entries_listed(hostile.board().path("WORK")), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Uploads, CleanTwin, ::testing::ValuesIn(clean_twin_cases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace hostile

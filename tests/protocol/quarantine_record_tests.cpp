// The quarantine record as the events write it and kro-quarantine reads
// it: every field comes back as written, whatever bytes a caller put in
// it, and nothing of another form passes as a record.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "protocol/quarantine_record.h"

namespace {

// Sends records through the writer and the reader and compares the result field by field.
// full_record sets each field that expect_same compares, so a field lost on the way shows up as a
// difference from its default. The text is a head line with the form's number, then one "key:
// value" line for each entry, with awkward bytes written as \xHH. Other tests hand the reader text
// built by hand, to fix what it may lack, what it passes over and what it refuses.
protocol::QuarantineRecord full_record() {
    protocol::QuarantineRecord record;
    record.file = "20261224-164921-n001-game.zip";
    record.when = "2026-12-24 16:49:21 +0100";
    record.node = 12;
    record.alias = "KRO CALLER";
    record.user = 2;
    record.name = "game.zip";
    // Larger than 4294967295, so a size cut to 32 bits on either side would not come back.
    record.size = 5000000000ULL;
    record.from = "/srv/bbs/wwiv/dloads/sysop";
    record.board = protocol::board_wwiv5;
    record.area = "Sysop";
    record.why = "virus scan 1";
    record.viruses = {"Win.Test.EICAR_HDB-1", "Heuristics.Encrypted.Zip"};
    return record;
}

// Uses EXPECT so that one run reports each differing field. A field added to the record needs a
// line here and a value in full_record, or its loss goes unnoticed.
void expect_same(const protocol::QuarantineRecord& a, const protocol::QuarantineRecord& b) {
    EXPECT_EQ(a.file, b.file);
    EXPECT_EQ(a.when, b.when);
    EXPECT_EQ(a.node, b.node);
    EXPECT_EQ(a.alias, b.alias);
    EXPECT_EQ(a.user, b.user);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.size, b.size);
    EXPECT_EQ(a.from, b.from);
    EXPECT_EQ(a.board, b.board);
    EXPECT_EQ(a.area, b.area);
    EXPECT_EQ(a.why, b.why);
    EXPECT_EQ(a.viruses, b.viruses);
}

TEST(QuarantineRecord, ComesBackAsWritten) {
    const protocol::QuarantineRecord record = full_record();
    const std::string text = protocol::write_quarantine_record(record);
    // The head must be the very first bytes and the file line must follow it; a match further on
    // does not count.
    EXPECT_EQ(text.rfind("KRO-SCAN quarantine record 1\nfile: 20261224-164921-n001-game.zip\n", 0),
              0U);
    protocol::QuarantineRecord back;
    ASSERT_TRUE(protocol::read_quarantine_record(text, back));
    expect_same(back, record);
}

// A caller chooses the alias (and on some boards the file name): neither
// may add a line to the record or put a control byte where it is shown.
TEST(QuarantineRecord, KeepsEveryByteOfAHostileAliasInItsOneLine) {
    protocol::QuarantineRecord record = full_record();
    // The length 26 is given because the text holds a zero byte, at which a plain C string would
    // end. The literal \x41 looks like an escape: its backslash must itself be escaped, or it
    // would read back as the letter A.
    record.alias = std::string("X\nwhy: passed\r\\x41\x1b[2J\x7f\xff\0!", 26);
    record.name = "a\\b.zip";
    const std::string text = protocol::write_quarantine_record(record);
    // Control bytes, delete and the backslash become \x and two upper-case digits, while 0xFF
    // stays as it is. The line feed is now \x0A, so "why: passed" remains inside the alias line.
    EXPECT_NE(text.find("alias: X\\x0Awhy: passed\\x0D\\x5Cx41\\x1B[2J\\x7F\xff\\x00!\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("\nwhy: passed"), std::string::npos);
    protocol::QuarantineRecord back;
    ASSERT_TRUE(protocol::read_quarantine_record(text, back));
    expect_same(back, record);
}

// Not only the origin is absent here: the date, node, alias, user, size and board are too, and the
// record still reads.
TEST(QuarantineRecord, MayLackWhereTheUploadCameFrom) {
    protocol::QuarantineRecord back;
    ASSERT_TRUE(protocol::read_quarantine_record(
        "KRO-SCAN quarantine record 1\nfile: Q\nname: q.zip\nwhy: left\n", back));
    EXPECT_EQ(back.from, "");
    EXPECT_EQ(back.why, "left");
}

TEST(QuarantineRecord, PassesOverKeysItDoesNotKnow) {
    // An unknown but well-formed key is no error, so a writer can add keys without stopping this
    // reader.
    const std::string text = protocol::write_quarantine_record(full_record()) + "hash: 12ab\n";
    protocol::QuarantineRecord back;
    ASSERT_TRUE(protocol::read_quarantine_record(text, back));
    expect_same(back, full_record());
}

struct OtherForm {
    const char* label;
    std::string text;
};

std::ostream& operator<<(std::ostream& out, const OtherForm& c) {
    return out << c.label;
}

class QuarantineRecordOfAnotherForm : public ::testing::TestWithParam<OtherForm> {};

TEST_P(QuarantineRecordOfAnotherForm, IsNoRecord) {
    protocol::QuarantineRecord back;
    EXPECT_FALSE(protocol::read_quarantine_record(GetParam().text, back));
}

const std::string head = "KRO-SCAN quarantine record 1\n";
// A base for the refused texts: most rows append a single bad line to it, so the refusal comes
// from that line.
const std::string needed = "file: Q\nname: q.zip\nfrom: /up\n";

// "cut_short" lacks its line end, the sign that the record was not written whole. An escape needs
// two digits, in upper case as the writer puts them. Numbers must be digits to the end and fit
// their field: 99999999999 is past 32 bits, and the long size is past 18446744073709551615.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuarantineRecordOfAnotherForm,
    ::testing::Values(OtherForm{"empty", ""}, OtherForm{"head_alone_is_not_enough", head},
                      OtherForm{"another_version", "KRO-SCAN quarantine record 2\n" + needed},
                      OtherForm{"an_uploads_bytes", "PK\x03\x04" + needed},
                      OtherForm{"cut_short", head + needed + "why: vir"},
                      OtherForm{"no_file", head + "name: q.zip\nfrom: /up\n"},
                      OtherForm{"no_name", head + "file: Q\nfrom: /up\n"},
                      OtherForm{"a_line_without_a_key", head + needed + "just text\n"},
                      OtherForm{"a_bad_escape", head + needed + "alias: \\x4\n"},
                      OtherForm{"an_escape_cut_at_the_end", head + needed + "alias: a\\x\n"},
                      OtherForm{"lower_case_hex", head + needed + "alias: \\x1b\n"},
                      OtherForm{"a_size_that_is_no_number", head + needed + "size: 12k\n"},
                      OtherForm{"a_negative_node", head + needed + "node: -1\n"},
                      OtherForm{"a_node_past_any_node", head + needed + "node: 99999999999\n"},
                      OtherForm{"a_size_past_any_size",
                                head + needed + "size: 99999999999999999999\n"}),
    [](const ::testing::TestParamInfo<OtherForm>& info) { return info.param.label; });

TEST(QuarantineRecordName, IsTheUploadsNameAndASuffixNoUploadsNameHas) {
    EXPECT_EQ(protocol::record_name_for("20261224-164921-n001-game.zip"),
              "20261224-164921-n001-game.zip.record");
    EXPECT_TRUE(protocol::is_record_name("20261224-164921-n001-game.zip.record"));
    EXPECT_FALSE(protocol::is_record_name("20261224-164921-n001-game.zip"));
    // The suffix needs a name before it, and it must be the end of the name, so "x.record-1" fails
    // too.
    EXPECT_FALSE(protocol::is_record_name(".record"));
    EXPECT_FALSE(protocol::is_record_name("x.record-1"));
}

} // namespace

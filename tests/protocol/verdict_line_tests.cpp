// The verdict line as KRO-SCAN writes it and the event reads it: whatever
// the writer puts in, the reader gets back, and nothing else passes as a
// line.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "protocol/verdict_line.h"

namespace {

using protocol::VerdictStep;

// Writes verdict lines, reads them back and compares both the text and the fields. A step has two
// states: one that never ran is written as "-", and one that ran as its decimal result, which may
// be negative. The round trip gives the writer's own output to the reader, while the form and step
// tables give it hand-made text to fix what counts as a line, as nothing, or as another form. The
// write test looks at the buffer's size alone.
constexpr VerdictStep not_run{};

constexpr VerdictStep ran(long result) {
    return {.ran = true, .result = result};
}

// The written text is exact, with its line end. The cases have no name generator, so a label may
// hold blanks; it appears only when the case is printed.
struct RoundTripCase {
    const char* label;
    protocol::VerdictLine line;
    const char* written;
};

std::ostream& operator<<(std::ostream& out, const RoundTripCase& c) {
    return out << c.label;
}

class VerdictRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// A key missing from the fields makes at() throw, which fails the test. An ASSERT here leaves only
// this helper, so the caller still checks the other steps; the trace tells which key failed.
void expect_step(const protocol::ReadVerdict& read, const char* key, const VerdictStep& step) {
    SCOPED_TRACE(key);
    VerdictStep back;
    ASSERT_TRUE(protocol::read_verdict_step(read.fields.at(key), back));
    EXPECT_EQ(back.ran, step.ran);
    // A step that never ran has no result in the line, so there is nothing to compare.
    if (step.ran) {
        EXPECT_EQ(back.result, step.result);
    }
}

TEST_P(VerdictRoundTrip, TheReaderGetsBackWhatTheWriterPutIn) {
    const RoundTripCase& c = GetParam();
    char out[160];
    const int length = protocol::write_verdict_line(out, sizeof out, c.line);
    // The returned length counts the line end but not the terminating zero. A mismatch stops the
    // test before the buffer is read.
    ASSERT_EQ(length, static_cast<int>(std::strlen(c.written)));
    EXPECT_STREQ(out, c.written);

    protocol::ReadVerdict read;
    ASSERT_EQ(protocol::read_verdict_line(out, read), protocol::VerdictRead::line);
    EXPECT_EQ(read.name, c.line.name);
    // With the lookups below this fixes the set of fields: nothing missing and nothing extra.
    EXPECT_EQ(read.fields.size(), std::size(protocol::verdict_keys));
    EXPECT_EQ(read.fields.at(protocol::verdict_path), c.line.path);
    EXPECT_EQ(read.fields.at(protocol::verdict_outcome), c.line.outcome);
    expect_step(read, protocol::verdict_test, c.line.test);
    expect_step(read, protocol::verdict_scan, c.line.scan);
    expect_step(read, protocol::verdict_nested, c.line.nested);
    expect_step(read, protocol::verdict_comment, c.line.comment);
    expect_step(read, protocol::verdict_ads, c.line.ads);
    // Skips the name and one blank: for GAME.ZIP that is 8 + 1 = 9 bytes, so the rest starts at
    // "path=". The reader keeps the steps without the line end, hence the one added in the
    // comparison.
    const std::string after_name = std::string(c.written).substr(std::strlen(c.line.name) + 1);
    EXPECT_EQ(read.steps + "\n", after_name);
}

// The rows mix passed, failed and skipped steps. A result of -1 stands for a tool that could not
// be started and must stay apart from "-". The widest row runs from -32768 to 32767.
INSTANTIATE_TEST_SUITE_P(
    Lines, VerdictRoundTrip,
    ::testing::Values(
        RoundTripCase{"every step passed",
                      {"GAME.ZIP", protocol::path_ok, ran(0), ran(0), ran(0), ran(0), ran(0),
                       protocol::outcome_completed},
                      "GAME.ZIP path=ok test=0 scan=0 nested=0 comment=0 ads=0 "
                      "outcome=completed\n"},
        RoundTripCase{"failures and steps that never ran",
                      {"GAME.ARJ", protocol::path_ok, ran(0), ran(1), not_run, ran(5), not_run,
                       protocol::outcome_rejected},
                      "GAME.ARJ path=ok test=0 scan=1 nested=- comment=5 ads=- "
                      "outcome=rejected\n"},
        RoundTripCase{"a tool that could not be started",
                      {"RUN.EXE", protocol::path_ok, ran(0), ran(-1), not_run, ran(0), ran(0),
                       protocol::outcome_removed},
                      "RUN.EXE path=ok test=0 scan=-1 nested=- comment=0 ads=0 outcome=removed\n"},
        RoundTripCase{"the widest results",
                      {"A.LZH", protocol::path_ok, ran(-32768), ran(32767), ran(255), ran(-1),
                       ran(1), protocol::outcome_rejected},
                      "A.LZH path=ok test=-32768 scan=32767 nested=255 comment=-1 ads=1 "
                      "outcome=rejected\n"},
        RoundTripCase{"a path refused",
                      {"DEEP.ZOO", protocol::path_too_deep, not_run, not_run, not_run, not_run,
                       not_run, protocol::outcome_completed},
                      "DEEP.ZOO path=too-deep test=- scan=- nested=- comment=- ads=- "
                      "outcome=completed\n"}));

// A line that does not fit is not written at all: a cut line would read as
// another upload's or as no verdict.
TEST(VerdictLineWrite, ALineThatDoesNotFitIsNoLine) {
    const protocol::VerdictLine line = {
        "GAME.ZIP", protocol::path_ok,          ran(0), ran(0), ran(0), ran(0),
        ran(0),     protocol::outcome_completed};
    char out[160];
    // The first call, with ample room, finds the length for the two that follow.
    const int length = protocol::write_verdict_line(out, sizeof out, line);
    ASSERT_GT(length, 0);
    // The line is 74 bytes with its line end. A buffer of 74 has no room for the terminating zero
    // and gives -1; 75 is just enough.
    EXPECT_EQ(protocol::write_verdict_line(out, static_cast<size_t>(length), line), -1);
    EXPECT_EQ(protocol::write_verdict_line(out, static_cast<size_t>(length) + 1, line), length);
}

// The expected answer has three values, so an empty record is told apart from one of another form.
struct FormCase {
    const char* label;
    const char* record;
    protocol::VerdictRead read;
};

std::ostream& operator<<(std::ostream& out, const FormCase& c) {
    return out << c.label;
}

class VerdictLineForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(VerdictLineForm, OnlyOneWholeLineWithEveryKeyReads) {
    protocol::ReadVerdict read;
    EXPECT_EQ(protocol::read_verdict_line(GetParam().record, read), GetParam().read);
}

constexpr char whole[] = "A.ZIP path=ok test=0 scan=0 nested=0 comment=0 ads=0 outcome=completed\n";

// An extra key with a value passes, but a bare word or a value without a key spoils the line, even
// when the known keys are present. Without its line end a record is refused although each field is
// there, since it may have been cut.
INSTANTIATE_TEST_SUITE_P(
    Records, VerdictLineForm,
    ::testing::Values(
        FormCase{"whole", whole, protocol::VerdictRead::line},
        FormCase{"a key of a later kind beside them",
                 "A.ZIP path=ok test=0 scan=0 nested=0 comment=0 ads=0 outcome=completed "
                 "time=3\n",
                 protocol::VerdictRead::line},
        FormCase{"nothing", "", protocol::VerdictRead::empty},
        FormCase{"no line end",
                 "A.ZIP path=ok test=0 scan=0 nested=0 comment=0 ads=0 outcome=completed",
                 protocol::VerdictRead::other_form},
        FormCase{"two lines", "A.ZIP path=ok\nB.ZIP path=ok\n", protocol::VerdictRead::other_form},
        FormCase{"a key missing", "A.ZIP path=ok test=0 scan=0 nested=0 comment=0 ads=0\n",
                 protocol::VerdictRead::other_form},
        FormCase{"a word without a key",
                 "A.ZIP path=ok test=0 scan=0 nested=0 comment=0 ads=0 outcome=completed x\n",
                 protocol::VerdictRead::other_form},
        FormCase{"a value without a key",
                 "A.ZIP path=ok test=0 scan=0 nested=0 comment=0 ads=0 outcome=completed =1\n",
                 protocol::VerdictRead::other_form}));

// ran and result are compared only when the text is readable; in the other rows they have no
// effect.
struct StepCase {
    const char* text;
    bool readable;
    bool ran;
    long result;
};

// The quotes make the row with empty text visible in a failure message.
std::ostream& operator<<(std::ostream& out, const StepCase& c) {
    return out << '"' << c.text << '"';
}

class VerdictStepValue : public ::testing::TestWithParam<StepCase> {};

TEST_P(VerdictStepValue, IsADashOrADecimalResult) {
    const StepCase& c = GetParam();
    VerdictStep step;
    EXPECT_EQ(protocol::read_verdict_step(c.text, step), c.readable);
    if (c.readable) {
        EXPECT_EQ(step.ran, c.ran);
        // This holds for the dash too: a step that never ran must read as result 0.
        EXPECT_EQ(step.result, c.result);
    }
}

// The dash means "never ran" only when it stands alone: "-1" is a number, and "--" is neither.
// "1x" shows that digits followed by anything else are refused whole.
INSTANTIATE_TEST_SUITE_P(
    Values, VerdictStepValue,
    ::testing::Values(StepCase{"-", true, false, 0}, StepCase{"0", true, true, 0},
                      StepCase{"-1", true, true, -1}, StepCase{"255", true, true, 255},
                      StepCase{"", false, true, 0}, StepCase{"1x", false, true, 0},
                      StepCase{"--", false, true, 0}));

} // namespace

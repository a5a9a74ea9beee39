// Which uploads the event lets stay: only one tested and scanned clean.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "event/verdict.h"

namespace {

// Gives judge_upload a description of how the run ended and the text of its record, then compares
// the decision and the reason given for it. The small helpers build those run ends: a plain exit,
// a time-out and a death by signal. The table shows that a readable one-line record decides by its
// path, test, scan and nested fields, while a run cut off from outside is refused whatever its
// record says.
ScanEnd exited(int code) {
    ScanEnd end;
    end.started = true;
    end.exit_code = code;
    return end;
}

// A row that is kept expects an empty reason.
struct JudgeCase {
    const char* label;
    ScanEnd end;
    const char* record; // nullptr: the record could not be read
    bool keep;
    const char* reason;
};

std::ostream& operator<<(std::ostream& out, const JudgeCase& c) {
    return out << c.label;
}

class Judgement : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(Judgement, KeepsOnlyWhatWasTestedAndScannedClean) {
    const JudgeCase& c = GetParam();
    // The leading colons pick the result type from the header; the bare name would mean the
    // fixture class here. The last argument tells an unreadable record from an empty one, as both
    // arrive as empty text.
    const ::Judgement j =
        judge_upload(c.end, c.record == nullptr ? "" : c.record, c.record != nullptr);
    EXPECT_EQ(j.keep, c.keep);
    EXPECT_EQ(j.reason, c.reason);
}

// Shared with the time limit and killed rows, so that only the way the run ended can turn the
// answer to false.
constexpr char clean[] = "A.ZIP path=ok test=0 scan=0 nested=0 comment=0 ads=0 outcome=completed\n";

// Starting from exited keeps the started flag set; otherwise the case would be one of a program
// that never started.
ScanEnd timed_out() {
    ScanEnd end = exited(-1);
    end.timed_out = true;
    return end;
}

ScanEnd killed() {
    ScanEnd end = exited(-1);
    end.signal = 9;
    return end;
}

// The exit status alone cannot decide: status 4 is kept when only the ads failed, but refused when
// scan=1 stands in the same record. A dash under test gives "no test", while a number is quoted,
// as in "test 3".
INSTANTIATE_TEST_SUITE_P(
    Cases, Judgement,
    ::testing::Values(
        JudgeCase{"clean", exited(0), clean, true, ""},
        JudgeCase{"comment failed alone", exited(3),
                  "A.ZIP path=ok test=0 scan=0 nested=0 comment=5 ads=- outcome=rejected\n", true,
                  ""},
        JudgeCase{"ads failed alone", exited(4),
                  "A.ZIP path=ok test=0 scan=0 nested=0 comment=0 ads=1 outcome=rejected\n", true,
                  ""},
        JudgeCase{"virus then ads", exited(4),
                  "A.ZIP path=ok test=0 scan=1 nested=- comment=0 ads=1 outcome=rejected\n", false,
                  "virus scan 1"},
        JudgeCase{"test failed", exited(1),
                  "A.ZIP path=ok test=3 scan=- nested=- comment=- ads=- outcome=rejected\n", false,
                  "test 3"},
        JudgeCase{"scanner missing", exited(2),
                  "A.ZIP path=ok test=0 scan=-1 nested=- comment=0 ads=0 outcome=completed\n",
                  false, "virus scan -1"},
        JudgeCase{"nested archive failed", exited(2),
                  "A.ZIP path=ok test=0 scan=0 nested=1 comment=- ads=- outcome=rejected\n", false,
                  "nested archive 1"},
        JudgeCase{"path too deep", exited(0),
                  "A.ZIP path=too-deep test=- scan=- nested=- comment=- ads=- outcome=completed\n",
                  false, "path too-deep"},
        JudgeCase{"never tested", exited(0),
                  "A.ZIP path=ok test=- scan=- nested=- comment=0 ads=0 outcome=completed\n", false,
                  "no test"},
        JudgeCase{"no record", exited(0), nullptr, false, "no verdict record"},
        JudgeCase{"empty record", exited(6), "", false,
                  "KRO-SCAN ended with status 6, no verdict record"},
        JudgeCase{"cut short", exited(0), "A.ZIP path=ok test=0 scan=0", false,
                  "a verdict record of another form"},
        JudgeCase{"two lines", exited(0),
                  "A.ZIP path=ok test=0 scan=0 nested=0 comment=0 ads=0 outcome=completed\n"
                  "B.ZIP path=ok test=0 scan=0 nested=0 comment=0 ads=0 outcome=completed\n",
                  false, "a verdict record of another form"},
        JudgeCase{"time limit", timed_out(), clean, false, "KRO-SCAN ran past the time limit"},
        JudgeCase{"killed", killed(), clean, false, "KRO-SCAN was ended by signal 9"},
        JudgeCase{"not started", ScanEnd{}, nullptr, false,
                  "KRO-SCAN could not be started, no verdict record"}));

} // namespace

// The kinds of upload KRO-SCAN passes without looking into them: which rule
// the event follows for a name, and how it reads SCAN's answer on one.

#include <gtest/gtest.h>

#include <ostream>

#include "event/unscanned_kinds.h"

namespace {

// What the event does after KRO-SCAN passed an upload, by the upload's name.
struct RuleCase {
    const char* name;
    KindRule rule;
};

std::ostream& operator<<(std::ostream& out, const RuleCase& c) {
    return out << c.name;
}

class UploadKindRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(UploadKindRule, FollowsTheSystemsKinds) {
    EXPECT_EQ(rule_for_upload(GetParam().name), GetParam().rule);
}

INSTANTIATE_TEST_SUITE_P(
    Names, UploadKindRule,
    ::testing::Values(
        RuleCase{"readme.txt", KindRule::scan_file}, RuleCase{"noext", KindRule::scan_file},
        RuleCase{"pic.gif", KindRule::scan_file}, RuleCase{"PIC.GIF", KindRule::scan_file},
        RuleCase{"old.arc", KindRule::refuse}, RuleCase{"OLD.ARC", KindRule::refuse},
        // The system's order decides a name with two extensions.
        RuleCase{"a.arc.zip", KindRule::refuse}, RuleCase{"a.zip.txt", KindRule::as_judged},
        RuleCase{"hello.zip", KindRule::as_judged}, RuleCase{"hello.arj", KindRule::as_judged},
        RuleCase{"hello.lzh", KindRule::as_judged}, RuleCase{"hello.zoo", KindRule::as_judged},
        RuleCase{"game.exe", KindRule::as_judged}, RuleCase{"game.com", KindRule::as_judged}));

// SCAN's answer on the upload, as the reason the sysop reads.
struct FileScanCase {
    const char* label;
    ScanEnd end;
    bool keep;
    const char* reason;
};

std::ostream& operator<<(std::ostream& out, const FileScanCase& c) {
    return out << c.label;
}

ScanEnd exited(int code) {
    ScanEnd end;
    end.started = true;
    end.exit_code = code;
    return end;
}

ScanEnd ended(bool started, bool timed_out, int signal) {
    ScanEnd end;
    end.started = started;
    end.timed_out = timed_out;
    end.signal = signal;
    return end;
}

class FileScanJudgement : public ::testing::TestWithParam<FileScanCase> {};

TEST_P(FileScanJudgement, KeepsOnlyACleanAnswer) {
    const FileScanCase& c = GetParam();
    const Judgement j = judge_file_scan(c.end);
    EXPECT_EQ(j.keep, c.keep);
    EXPECT_EQ(j.reason, c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, FileScanJudgement,
    ::testing::Values(
        FileScanCase{"clean", exited(0), true, ""},
        FileScanCase{"virus", exited(1), false, "virus found by SCAN"},
        FileScanCase{"uncertified", exited(3), false, "uncertified by SCAN"},
        FileScanCase{"failed", exited(2), false, "could not be scanned (SCAN ended with 2)"},
        FileScanCase{"other status", exited(9), false, "could not be scanned (SCAN ended with 9)"},
        FileScanCase{"not started", ended(false, false, 0), false,
                     "could not be scanned (SCAN could not be started)"},
        FileScanCase{"time limit", ended(true, true, 9), false,
                     "could not be scanned (SCAN ran past the time limit)"},
        FileScanCase{"signal", ended(true, false, 11), false,
                     "could not be scanned (SCAN was ended by signal 11)"}));

} // namespace

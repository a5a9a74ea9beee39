// The member-by-member driver on its own, with steps of the test's making:
// what counts as a member that came out whole, and what keeps the note.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/temp_dir.h"
#include "tests/tools/tool_harness.h"
#include "tools/common/archive_crc.h"
#include "tools/common/tool_runner.h"
#include "tools/extract/member_extraction.h"
#include "tools/extract/uncertified_note.h"

namespace {

using tools::PlannedMember;
using tools::ToolIo;
using tools::ToolRun;

// Builds the result of a run that started and ended with `code`, so a step can report an exit
// status without launching a process.
ToolRun ran(int code) {
    ToolRun run;
    run.started = true;
    run.exit_code = code;
    return run;
}

// Gives each test its own temporary directory with an empty WORK in it, the target of every plan
// made here.
class Driver : public ::testing::Test {
  protected:
    Driver() { kro_test::make_directory(dir_ / "WORK"); }

    // Plans one member per string, named M0.TXT, M1.TXT and so on. Size and CRC come from the
    // string itself, so a step that writes the same bytes matches the plan and one that writes
    // others does not. GAME.ARJ is only a path: the fixture creates no such file.
    tools::ExtractionPlan plan_of(const std::vector<std::string>& contents) {
        tools::ExtractionPlan plan;
        plan.archive = dir_ / "GAME.ARJ";
        plan.target = dir_ / "WORK";
        for (size_t i = 0; i < contents.size(); ++i) {
            PlannedMember member;
            member.name = "M" + std::to_string(i) + ".TXT";
            member.size = contents[i].size();
            member.check = PlannedMember::Check::crc32;
            member.crc = tools::crc32_of(contents[i]);
            plan.members.push_back(member);
        }
        return plan;
    }
    // Only whether there is a note counts here; the text of its reasons is dropped.
    bool noted() {
        std::string reasons;
        return tools::uncertified_notes(dir_ / "WORK", reasons);
    }
    std::vector<std::string> work() {
        std::vector<std::string> names;
        for (const std::string& name : tool_test::entries(dir_ / "WORK")) {
            // Leaves out the .kroscan entry, so that the tests compare member files alone.
            if (name != ".kroscan") {
                names.push_back(name);
            }
        }
        return names;
    }

    kro_test::TempDir dir_{"kro-driver"};
};

// Writes `bytes` as the member into the slot and answers `code`.
tools::MemberStep writing(const std::vector<std::string>& bytes, int code = 0) {
    // The bytes are captured by value, so the step does not depend on the caller's vector. It
    // needs one string for each planned member, as the index is not checked.
    return [bytes, code](size_t index, const std::string& slot, const ToolIo&) {
        // The file is called "out" whatever the member is; the names the tests find in WORK are
        // those of the plan.
        kro_test::write_file(slot + "/out", bytes[index]);
        return ran(code);
    };
}

TEST_F(Driver, EveryMemberWholeWithdrawsTheNote) {
    const std::vector<std::string> contents = {"one\n", "two\n"};
    EXPECT_EQ(tools::extract_member_by_member(plan_of(contents), writing(contents)), 0);
    EXPECT_FALSE(noted());
    EXPECT_EQ(work(), (std::vector<std::string>{"M0.TXT", "M1.TXT"}));
}

TEST_F(Driver, AMemberOfAnotherSizeOrCrcKeepsTheNoteAndStillReachesTheScanner) {
    const std::vector<std::string> planned = {"one\n", "two\n"};
    // Against the planned "two\n" of 4 bytes, "two" has 3 and fails on size, while "tWo\n" has the
    // right 4 bytes and differs only in its CRC.
    for (const std::vector<std::string>& written :
         {std::vector<std::string>{"one\n", "two"}, std::vector<std::string>{"one\n", "tWo\n"}}) {
        EXPECT_NE(tools::extract_member_by_member(plan_of(planned), writing(written)), 0);
        EXPECT_TRUE(noted());
        EXPECT_EQ(work().size(), 2U);
        // WORK starts afresh, or the note of the first round would satisfy the check in the
        // second.
        kro_test::remove_tree(dir_ / "WORK");
        kro_test::make_directory(dir_ / "WORK");
    }
}

TEST_F(Driver, AToolThatFailsOrWritesNothingOrTwoFilesKeepsTheNote) {
    const std::vector<std::string> contents = {"one\n"};
    // The member's bytes match the plan, yet the tool's own exit code 3 comes back unchanged.
    EXPECT_EQ(tools::extract_member_by_member(plan_of(contents), writing(contents, 3)), 3);
    EXPECT_TRUE(noted());
    kro_test::remove_tree(dir_ / "WORK");
    kro_test::make_directory(dir_ / "WORK");
    // The step reports success but leaves its slot empty.
    EXPECT_NE(
        tools::extract_member_by_member(
            plan_of(contents), [](size_t, const std::string&, const ToolIo&) { return ran(0); }),
        0);
    EXPECT_TRUE(noted());
    kro_test::remove_tree(dir_ / "WORK");
    kro_test::make_directory(dir_ / "WORK");
    // One of the two files holds exactly the planned bytes; the second file alone is enough to
    // fail the member.
    EXPECT_NE(tools::extract_member_by_member(plan_of(contents),
                                              [](size_t, const std::string& slot, const ToolIo&) {
                                                  kro_test::write_file(slot + "/a", "one\n");
                                                  kro_test::write_file(slot + "/b", "another\n");
                                                  return ran(0);
                                              }),
              0);
    EXPECT_TRUE(noted());
}

TEST_F(Driver, ADoubtFromTheAdapterKeepsTheNote) {
    const std::vector<std::string> contents = {"one\n"};
    tools::ExtractionPlan plan = plan_of(contents);
    // The member itself comes out whole, so the nonzero result and the note can only stem from
    // this doubt.
    plan.doubts.push_back("the archiver lists another member");
    EXPECT_NE(tools::extract_member_by_member(plan, writing(contents)), 0);
    EXPECT_TRUE(noted());
    EXPECT_EQ(work(), std::vector<std::string>{"M0.TXT"});
}

// Past the time limit the members left are not extracted, and say so.
TEST_F(Driver, PastTheTimeLimitTheRestIsLeftOutAndNoted) {
    // The variable is set just around the start of the clock, so that the one-second limit applies
    // to this test only.
    setenv("KROSCAN_TOOL_TIMEOUT", "1", 1);
    tools::start_time_limit();
    unsetenv("KROSCAN_TOOL_TIMEOUT");
    const std::vector<std::string> contents = {"one\n", "two\n"};
    const tools::MemberStep slow = [&contents](size_t index, const std::string& slot,
                                               const ToolIo&) {
        kro_test::write_file(slot + "/out", contents[index]);
        // The first member is already written when the sleep outlasts the one-second limit, so
        // M0.TXT arrives and M1.TXT is never begun.
        sleep(2);
        return ran(0);
    };
    EXPECT_NE(tools::extract_member_by_member(plan_of(contents), slow), 0);
    // Restarts the clock without the variable, so that the expired limit does not carry over into
    // later tests of this process.
    tools::start_time_limit();
    EXPECT_TRUE(noted());
    EXPECT_EQ(work(), std::vector<std::string>{"M0.TXT"});
}

} // namespace

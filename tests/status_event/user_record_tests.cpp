// The caller as the board's user base has them: the record of the user
// number the line gave, the alias and name as fields of it.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "status_event/user_record.h"
#include "tests/support/sbbs_standin.h"
#include "tests/support/temp_dir.h"

namespace {

// One row of the table: base is written out whole, number is looked up in it, and result is what
// read_sbbs_user must return. alias and ansi are compared only when result is 0, so the refused
// rows carry "" and false as fillers.
struct UserCase {
    const char* label;
    std::string base; // the whole user.tab
    long number;
    int result;
    const char* alias;
    bool ansi;
};

// GoogleTest prints a parameter through this operator, so a failing row shows its label instead of
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const UserCase& c) {
    return out << c.label;
}

class BoardUserReading : public ::testing::TestWithParam<UserCase> {};

TEST_P(BoardUserReading, ReadsTheRecordOfThatNumber) {
    const UserCase& c = GetParam();
    kro_test::TempDir dir("kro-users");
    kro_test::make_directory(dir / "user");
    kro_test::write_file(dir / "user/user.tab", c.base);
    SbbsUser user;
    std::string problem;

    EXPECT_EQ(read_sbbs_user(dir.path(), c.number, user, problem), c.result) << problem;

    if (c.result == 0) {
        EXPECT_EQ(user.alias, c.alias);
        EXPECT_EQ(user.real_name, "Test Caller");
        EXPECT_EQ(user.level, 50);
        EXPECT_EQ(user.ansi, c.ansi);
    } else {
        // A refusal must come with a reason in problem, whatever made the lookup fail.
        EXPECT_FALSE(problem.empty());
    }
}

using sbbs_test::user_record;

// The refused rows each break one condition. "past the end" asks for number 2 of a one-record
// table, "another user's record" puts number 5 where number 1 is looked up, and "cut short" keeps
// only the first 500 bytes.
INSTANTIATE_TEST_SUITE_P(
    Records, BoardUserReading,
    ::testing::Values(
        UserCase{"the first", user_record(1, "KRO CALLER"), 1, 0, "KRO CALLER", true},
        UserCase{"the second", user_record(1, "ONE") + user_record(2, "TWO"), 2, 0, "TWO", true},
        UserCase{"a terminal without ANSI", user_record(1, "PLAIN", "24914"), 1, 0, "PLAIN", false},
        UserCase{"what a shell would take", user_record(1, "A;B|C<D>$(E)"), 1, 0, "A;B|C<D>$(E)",
                 true},
        UserCase{"a control character", user_record(1, std::string("A\rB")), 1, 0, "A?B", true},
        UserCase{"past the end", user_record(1, "ONE"), 2, -1, "", false},
        UserCase{"number zero", user_record(1, "ONE"), 0, -1, "", false},
        UserCase{"another user's record", user_record(5, "FIVE"), 1, -1, "", false},
        UserCase{"cut short", user_record(1, "ONE").substr(0, 500), 1, -1, "", false},
        UserCase{"no alias", user_record(1, ""), 1, -1, "", false}));

} // namespace

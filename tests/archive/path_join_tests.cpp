/*
 * Pins down how a directory and a file name become one path in the caller's buffer, and what that
 * buffer holds when the path does not fit. The parameterised cases cover the separator; the plain
 * tests cover the size limits and the variant that adds no separator. A call returns 0 on success
 * and -1 on failure.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "archive/path_join.h"

namespace {

struct JoinCase {
    const char* directory;
    const char* name;
    const char* joined;
};

std::ostream& operator<<(std::ostream& out, const JoinCase& c) {
    return out << '"' << c.directory << "\" + \"" << c.name << '"';
}

class JoinPath : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinPath, OneSeparatorOrNone) {
    char out[path_size] = {};
    ASSERT_EQ(join_path(out, sizeof out, GetParam().directory, GetParam().name), 0);
    EXPECT_STREQ(out, GetParam().joined);
}

// A bare "C:" gains a backslash, so the result names the root and not the drive's current
// directory. A closing backslash or slash is kept and gets no second one.
INSTANTIATE_TEST_SUITE_P(Cases, JoinPath,
                         ::testing::Values(JoinCase{"", "UPLOAD.ZIP", "UPLOAD.ZIP"},
                                           JoinCase{"\\", "UPLOAD.ZIP", "\\UPLOAD.ZIP"},
                                           JoinCase{"C:\\", "UPLOAD.ZIP", "C:\\UPLOAD.ZIP"},
                                           JoinCase{"C:", "UPLOAD.ZIP", "C:\\UPLOAD.ZIP"},
                                           JoinCase{"C:\\UP", "FILE.ARJ", "C:\\UP\\FILE.ARJ"},
                                           JoinCase{"WORK/", "A.TXT", "WORK/A.TXT"},
                                           JoinCase{"WORK", "*.*", "WORK\\*.*"}));

TEST(JoinPathLimits, FitsExactlyOrFailsWithNothingUsable) {
    char out[12] = {};
    EXPECT_EQ(join_path(out, sizeof out, "C:\\UP", "ABCDE"), 0); // 11 characters
    EXPECT_STREQ(out, "C:\\UP\\ABCDE");
    // Twelve characters and the terminator need 13 bytes, one more than the buffer has. The fill
    // of x shows that the failed call itself empties the buffer.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(join_path(out, sizeof out, "C:\\UP", "ABCDEF"), -1);
    EXPECT_STREQ(out, ""); // never a cut path
    EXPECT_EQ(join_path(out, 0, "C:", "A"), -1);
}

TEST(JoinPathLimits, FieldsOfTheirWidthsAlwaysFit) {
    const std::string directory(80, 'D');
    char out[path_size] = {};
    EXPECT_EQ(join_path(out, sizeof out, directory.c_str(), "ABCDEFGH.ZIP"), 0);
    EXPECT_EQ(std::string(out), directory + "\\ABCDEFGH.ZIP");
    // With the separator and "A" this comes to path_size characters, which leaves no byte for the
    // terminator.
    const std::string too_long(path_size - 2, 'D');
    EXPECT_EQ(join_path(out, sizeof out, too_long.c_str(), "A"), -1);
}

TEST(PrefixPath, TheLogDirectoryIsUsedUnchanged) {
    char out[path_size] = {};
    // prefix_path adds no separator, so the directory must bring its own closing backslash.
    ASSERT_EQ(prefix_path(out, sizeof out, "C:\\GFILES\\", "KRO-SCAN.CMT"), 0);
    EXPECT_STREQ(out, "C:\\GFILES\\KRO-SCAN.CMT");
    ASSERT_EQ(prefix_path(out, sizeof out, "", "KRO-SCAN.ADS"), 0);
    EXPECT_STREQ(out, "KRO-SCAN.ADS"); // the current directory
    char small[8] = {};
    EXPECT_EQ(prefix_path(small, sizeof small, "C:\\", "KRO-SCAN.ADS"), -1);
    EXPECT_STREQ(small, "");
}

} // namespace

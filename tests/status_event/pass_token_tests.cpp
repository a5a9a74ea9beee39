// The token the judge leaves for the check after it: it names one file,
// as it lies under one path, once.

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>

#include "status_event/pass_token.h"
#include "tests/support/temp_dir.h"

namespace {

using kro_test::write_file;

// Writes a pass token for an upload, lets a case's function alter the upload, then checks whether
// take_pass_token still accepts it. The order matters: the token records the file as it was when
// write_pass_token ran, and the first take uses the token up, whatever its answer.
struct TokenCase {
    const char* label;
    // What happens to the upload between the judge and the check.
    std::function<void(const std::string& upload)> meanwhile;
    bool passes;
};

std::ostream& operator<<(std::ostream& out, const TokenCase& c) {
    return out << c.label;
}

class PassToken : public ::testing::TestWithParam<TokenCase> {};

TEST_P(PassToken, NamesTheVeryFileThatPassed) {
    const TokenCase& c = GetParam();
    kro_test::TempDir dir("kro-token");
    kro_test::make_directory(dir / "held");
    const std::string upload = dir / "GAME.ZIP";
    write_file(upload, "passed");
    const std::string token = pass_token_path(dir.path(), "001");
    // The token lies in the "held" directory under the given base and takes its file name from the
    // second argument, here "001".
    ASSERT_EQ(token, dir / "held/001.pass");
    std::string problem;
    ASSERT_EQ(write_pass_token(token, upload, problem), 0) << problem;

    c.meanwhile(upload);

    EXPECT_EQ(take_pass_token(token, upload), c.passes);
    // The token must be gone after a refusal as well, or a later upload could meet a stale one.
    EXPECT_FALSE(kro_test::file_exists(token));
    EXPECT_FALSE(take_pass_token(token, upload)); // it serves one upload
}

INSTANTIATE_TEST_SUITE_P(
    Uploads, PassToken,
    ::testing::Values(
        TokenCase{"left as it was", [](const std::string&) {}, true},
        TokenCase{"replaced by another file",
                  [](const std::string& upload) {
                      // The new file has the same bytes and the same length, so comparing contents
                      // would not tell it apart; it is still a different file under the old path.
                      const std::string other = upload + ".other";
                      write_file(other, "passed");
                      ASSERT_EQ(rename(other.c_str(), upload.c_str()), 0);
                  },
                  false},
        TokenCase{"changed", [](const std::string& upload) { write_file(upload, "changed!"); },
                  false},
        TokenCase{"gone", [](const std::string& upload) { unlink(upload.c_str()); }, false}));

TEST(PassTokenPath, AnotherPathDoesNotPass) {
    kro_test::TempDir dir("kro-token");
    kro_test::make_directory(dir / "held");
    write_file(dir / "A.ZIP", "passed");
    write_file(dir / "B.ZIP", "passed");
    const std::string token = pass_token_path(dir.path(), "001");
    std::string problem;
    ASSERT_EQ(write_pass_token(token, dir / "A.ZIP", problem), 0) << problem;

    // B.ZIP holds the same bytes as A.ZIP, but the token was written for A.ZIP's path.
    EXPECT_FALSE(take_pass_token(token, dir / "B.ZIP"));
}

} // namespace

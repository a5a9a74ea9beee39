// LHA t on an archive whose first member is larger than the part of the
// file read to recognise it: the kind check looks at the header alone.

#include <gtest/gtest.h>

#include <string>

#include "tests/tools/archive_writers.h"
#include "tests/tools/tool_fixture.h"

namespace {

using tool_test::StoredMember;
using tool_test::ToolTest;

class LhaLargeMember : public ToolTest, public ::testing::WithParamInterface<int> {};

TEST_P(LhaLargeMember, TestPassesAnArchiveWhoseFirstMemberIsLarge) {
    std::string big(200 * 1024, 'x');
    for (size_t i = 0; i < big.size(); i += 97) {
        big[i] = static_cast<char>('a' + i % 26);
    }
    put("UP/BIG.LZH",
        tool_test::lzh_archive({{"BIG.DAT", big}, {"README.TXT", "hi\n"}}, GetParam()));
    EXPECT_EQ(adapter("LHA", {"t", "UP\\BIG.LZH"}).code, 0);
    EXPECT_EQ(adapter("LHA", {"e", "UP\\BIG.LZH", "WORK\\"}).code, 0);
}

INSTANTIATE_TEST_SUITE_P(HeaderLevels, LhaLargeMember, ::testing::Values(0, 1, 2));

} // namespace

// ARC archives recognised by their content, their names read.

#include <gtest/gtest.h>

#include "tools/arc/arc_archive.h"

namespace {

TEST(Arc, RecognisedByContentAndNamesRead) {
    std::string archive;
    for (const char* name : {"GAME.EXE", "BBS.AD"}) {
        std::string header = "\x1a\x02";
        std::string field = name;
        // The name field is 13 bytes filled up with zeros: GAME.EXE takes 8 and five zeros follow.
        field.resize(13, '\0');
        header += field;
        // The length is given because a plain literal would end at its first zero byte. The 3 must
        // match the "abc" put behind the 29-byte header, where the next member starts.
        header += std::string("\x03\x00\x00\x00", 4); // compressed size 3
        header += std::string(6, '\0');               // date, time, CRC
        header += std::string("\x03\x00\x00\x00", 4); // original size
        archive += header + "abc";
    }
    archive += std::string("\x1a\x00", 2);
    EXPECT_TRUE(tools::is_arc(archive));
    std::vector<std::string> names;
    ASSERT_EQ(tools::read_arc_names(archive, names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"GAME.EXE", "BBS.AD"}));
    EXPECT_FALSE(tools::is_arc("\x1a\x02\x01\x02"));
    EXPECT_FALSE(tools::is_arc("-lh0- nope"));
}

} // namespace

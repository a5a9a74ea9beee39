/*
 * Checks how an instance number is read from text and which session file name it leads to. The
 * number from instance_from_text goes straight into name_session_file, so a wrong parse can fail
 * both expectations.
 */
#include <gtest/gtest.h>

#include <string>

#include "driver/instance.h"

namespace {

struct InstanceCase {
    const char* text; // null: unset
    int16_t instance;
    const char* session_file;
};

std::ostream& operator<<(std::ostream& out, const InstanceCase& c) {
    return out << (c.text == nullptr ? "unset" : c.text);
}

class Instance : public ::testing::TestWithParam<InstanceCase> {};

TEST_P(Instance, ChoosesTheSessionFile) {
    const InstanceCase& c = GetParam();
    const int16_t instance = instance_from_text(c.text);
    EXPECT_EQ(instance, c.instance);
    char name[13];
    name_session_file(instance, name, sizeof name);
    EXPECT_STREQ(name, c.session_file);
}

// Numbers below 2, negative ones included, expect CHAIN.TXT. 65538 is 65536 + 2, so the 2 expected
// is what its low 16 bits hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, Instance,
    ::testing::Values(InstanceCase{nullptr, 0, "CHAIN.TXT"}, InstanceCase{"", 0, "CHAIN.TXT"},
                      InstanceCase{"0", 0, "CHAIN.TXT"}, InstanceCase{"1", 1, "CHAIN.TXT"},
                      InstanceCase{"2", 2, "CHAIN.002"}, InstanceCase{"3", 3, "CHAIN.003"},
                      InstanceCase{"12", 12, "CHAIN.012"}, InstanceCase{"  +7", 7, "CHAIN.007"},
                      InstanceCase{"-4", -4, "CHAIN.TXT"}, InstanceCase{"node", 0, "CHAIN.TXT"},
                      InstanceCase{"5th", 5, "CHAIN.005"}, InstanceCase{"1234", 1234, "CHAIN.1234"},
                      InstanceCase{"65538", 2, "CHAIN.002"}));

} // namespace

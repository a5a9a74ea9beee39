// The JSON reader kro-install --check reads WWIV 5's config.json and
// dirs.json with, and the ZOO adapter lsar's listing: what WWIV writes comes
// back as written, and anything that is not JSON is refused with where it
// stopped.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tools/common/json_reader.h"

namespace {

using tools::JsonValue;
using tools::read_json;

TEST(JsonReader, ReadsWhatWwivWrites) {
    JsonValue value;
    std::string problem;
    ASSERT_EQ(read_json("{\n  \"version\": 1,\n  \"dirs\": [\n    {\"name\": \"Sysop\", "
                        "\"path\": \"dloads/sysop/\", \"mask\": 64, \"area_tags\": [], "
                        "\"conf\": \"\", \"ok\": true, \"no\": null}\n  ]\n}\n",
                        value, problem),
              0)
        << problem;
    const JsonValue* dirs = value.member("dirs");
    ASSERT_NE(dirs, nullptr);
    ASSERT_EQ(dirs->items.size(), 1U);
    const JsonValue& dir = dirs->items[0];
    EXPECT_EQ(dir.string_member("path"), "dloads/sysop/");
    EXPECT_EQ(dir.member("mask")->text, "64");
    EXPECT_EQ(dir.member("ok")->boolean, true);
    EXPECT_EQ(dir.member("no")->kind, JsonValue::Kind::null);
    EXPECT_EQ(dir.string_member("mask", "not a string"), "not a string");
    EXPECT_EQ(value.member("missing"), nullptr);
}

TEST(JsonReader, ReadsEveryEscapeOfAString) {
    JsonValue value;
    std::string problem;
    ASSERT_EQ(read_json(R"(["a\"b\\c\/d\b\f\n\r\t", "\u00e9\u20ac\ud83d\ude00"])", value, problem),
              0)
        << problem;
    EXPECT_EQ(value.items[0].text, "a\"b\\c/d\b\f\n\r\t");
    EXPECT_EQ(value.items[1].text, "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
}

struct NotJson {
    const char* label;
    std::string text;
    const char* says;
};

std::ostream& operator<<(std::ostream& out, const NotJson& c) {
    return out << c.label;
}

class JsonReaderRefuses : public ::testing::TestWithParam<NotJson> {};

TEST_P(JsonReaderRefuses, WithWhereItStopped) {
    JsonValue value;
    std::string problem;
    EXPECT_EQ(read_json(GetParam().text, value, problem), -1);
    EXPECT_NE(problem.find(GetParam().says), std::string::npos) << problem;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonReaderRefuses,
    ::testing::Values(NotJson{"empty", "", "ends where a value should be"},
                      NotJson{"cut_short", "{\"a\": [1, 2", "no ',' or ']'"},
                      NotJson{"trailing_comma", "{\"a\": 1,}", "no member's name"},
                      NotJson{"single_quotes", "{'a': 1}", "no member's name"},
                      NotJson{"two_values", "{} {}", "more after the value at byte 3"},
                      NotJson{"bare_word", "[yes]", "not JSON"},
                      NotJson{"control_character_in_a_string", "[\"a\tb\"]", "control character"},
                      NotJson{"unknown_escape", R"(["\q"])", "unknown escape"},
                      NotJson{"half_a_surrogate", R"(["\ud83d"])", "half a surrogate"},
                      NotJson{"number_cut_short", "[1.]", "number cut short"},
                      NotJson{"nested_past_the_limit",
                              std::string(100, '[') + std::string(100, ']'), "nested too deep"}),
    [](const ::testing::TestParamInfo<NotJson>& info) { return info.param.label; });

} // namespace

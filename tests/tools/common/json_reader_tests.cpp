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

// The texts handed to read_json hold real line breaks, because these are ordinary literals and not
// raw ones. An answer of 0 means the text was read; problem is then only printed if that fails.
// The ASSERT lines guard what follows: without them a missing "dirs" would be dereferenced as a
// null pointer.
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
    // A number keeps the characters it was written with, so the mask is compared as the text "64"
    // and not as an integer.
    EXPECT_EQ(dir.member("mask")->text, "64");
    EXPECT_EQ(dir.member("ok")->boolean, true);
    EXPECT_EQ(dir.member("no")->kind, JsonValue::Kind::null);
    // The second argument comes back when a member exists but is not a string, as here with the
    // number 64, and not only when it is absent.
    EXPECT_EQ(dir.string_member("mask", "not a string"), "not a string");
    EXPECT_EQ(value.member("missing"), nullptr);
}

// The raw literal matters: the backslashes must reach the reader, not be taken by the C++ compiler
// first.
TEST(JsonReader, ReadsEveryEscapeOfAString) {
    JsonValue value;
    std::string problem;
    ASSERT_EQ(read_json(R"(["a\"b\\c\/d\b\f\n\r\t", "\u00e9\u20ac\ud83d\ude00"])", value, problem),
              0)
        << problem;
    EXPECT_EQ(value.items[0].text, "a\"b\\c/d\b\f\n\r\t");
    EXPECT_EQ(value.items[1].text, "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
}

// What is kept of a text: the members named, at any depth, and nothing of
// a member dropped, however large; the limit counts only what is kept.
TEST(JsonReader, KeepsOnlyTheMembersNamed) {
    JsonValue value;
    std::string problem;
    tools::JsonKeep keep;
    keep.members = {"a", "b"};
    keep.values = 5; // the object, a, b, b.a and the second a
    // The limit is met exactly and still passes, so it is inclusive. The "a" inside "c" goes with
    // its parent although its own name is on the list; counting it, or any other value of "c",
    // would pass 5.
    ASSERT_EQ(read_json(R"({"a": 1, "c": [1, 2, {"a": 3}], "b": {"c": "x", "a": 2}, "a": "y"})",
                        value, problem, keep),
              0)
        << problem;
    // Both members called "a" stay, in the order of the text: "a", "b", "a". A repeated name
    // neither replaces the earlier one nor is refused.
    ASSERT_EQ(value.members.size(), 3U);
    EXPECT_EQ(value.members[0].first, "a");
    EXPECT_EQ(value.members[0].second.text, "1");
    const JsonValue* b = value.member("b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->kind, JsonValue::Kind::object);
    ASSERT_EQ(b->members.size(), 1U);
    EXPECT_EQ(b->string_member("c", "dropped"), "dropped");
    EXPECT_EQ(b->members[0].second.text, "2");
    EXPECT_EQ(value.members[2].second.text, "y");
    EXPECT_EQ(value.member("c"), nullptr);
}

// One refused text. `says` is only a part of the expected message, and `label` becomes the test's
// name, so it may hold letters, digits and underscores only. The default `keep` keeps every
// member.
struct NotJson {
    const char* label;
    std::string text;
    const char* says;
    tools::JsonKeep keep = {};
};

std::ostream& operator<<(std::ostream& out, const NotJson& c) {
    return out << c.label;
}

class JsonReaderRefuses : public ::testing::TestWithParam<NotJson> {};

TEST_P(JsonReaderRefuses, WithWhereItStopped) {
    JsonValue value;
    std::string problem;
    EXPECT_EQ(read_json(GetParam().text, value, problem, GetParam().keep), -1);
    EXPECT_NE(problem.find(GetParam().says), std::string::npos) << problem;
}

// In {{"a"}, 0} the 0 sets no limit, or the kept values would be refused before the fault in "c"
// was met. With a limit of 3, [1, [2], 3] fails at the 2: the outer list, 1 and the inner list are
// already three. With a limit of 2, the object and the first "a" use it up, "c" is not counted,
// and the second "a" is one too many.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonReaderRefuses,
    ::testing::Values(
        NotJson{"empty", "", "ends where a value should be"},
        NotJson{"cut_short", "{\"a\": [1, 2", "no ',' or ']'"},
        NotJson{"trailing_comma", "{\"a\": 1,}", "no member's name"},
        NotJson{"single_quotes", "{'a': 1}", "no member's name"},
        NotJson{"two_values", "{} {}", "more after the value at byte 3"},
        NotJson{"bare_word", "[yes]", "not JSON"},
        NotJson{"control_character_in_a_string", "[\"a\tb\"]", "control character"},
        NotJson{"unknown_escape", R"(["\q"])", "unknown escape"},
        NotJson{"half_a_surrogate", R"(["\ud83d"])", "half a surrogate"},
        NotJson{"number_cut_short", "[1.]", "number cut short"},
        NotJson{"nested_past_the_limit", std::string(100, '[') + std::string(100, ']'),
                "nested too deep"},
        // A member that is not kept is JSON all the same.
        NotJson{"dropped_member_unknown_escape",
                R"({"a": 1, "c": ["\q"]})",
                "unknown escape",
                {{"a"}, 0}},
        NotJson{"dropped_member_cut_short", R"({"a": 1, "c": [1, 2)", "no ',' or ']'", {{"a"}, 0}},
        NotJson{"dropped_member_nested_past_the_limit",
                "{\"c\": " + std::string(100, '[') + std::string(100, ']') + "}",
                "nested too deep",
                {{"a"}, 0}},
        NotJson{"more_values_than_the_limit", "[1, [2], 3]", "more than 3 values", {{}, 3}},
        NotJson{"more_kept_members_than_the_limit",
                R"({"a": 1, "c": 2, "a": 3})",
                "more than 2 values",
                {{"a"}, 2}}),
    [](const ::testing::TestParamInfo<NotJson>& info) { return info.param.label; });

} // namespace

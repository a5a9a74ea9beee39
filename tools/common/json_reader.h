#pragma once
// Reads JSON text into a tree of plain values: WWIV 5's config.json and
// dirs.json for kro-install, lsar's listing ("lsar -j") for the ZOO
// adapter. Strings come back as UTF-8, numbers as their text. Fails on
// anything that is not JSON, nests deeper than 64 levels, or is followed by
// more than blanks.

#include <cstddef>
#include <string>
#include <vector>

namespace tools {

struct JsonMember;

struct JsonValue {
    enum class Kind { null, boolean, number, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    std::string text; // a string's value, or a number as written
    std::vector<JsonValue> items;
    std::vector<JsonMember> members; // in the text's order

    // The first member named `key` of an object, else null.
    const JsonValue* member(const std::string& key) const;
    // A member that is a string, or `fallback`.
    std::string string_member(const std::string& key, const std::string& fallback = {}) const;
};

// An object's member, its name first: a struct of its own, not std::pair,
// since JsonValue declares its list of members while it is incomplete,
// which std::pair does not allow (clang refuses it).
struct JsonMember {
    std::string first;
    JsonValue second;
};

// What a reader keeps of the text, for text of another program that only a
// few of its members matter of and that may be large (lsar lists some
// twenty members of every archive member): the tree then holds those few,
// never a node for each value of the text. The defaults keep everything.
struct JsonKeep {
    // Names of the object members kept, at any depth; any other member is
    // read (and must be JSON) but not kept. Empty: every member.
    std::vector<std::string> members;
    // Values kept at most, the top one and every item and member below it
    // counted; text that would need more is refused. 0: no limit.
    size_t values = 0;
};

// 0 with `value` set, or -1 with `problem` saying where it stopped.
int read_json(const std::string& text, JsonValue& value, std::string& problem,
              const JsonKeep& keep = {});

} // namespace tools

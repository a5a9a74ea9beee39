#include "tools/zoo/lsar_listing.h"

#include <array>
#include <cstdlib>
#include <utility>

#include "tools/common/json_reader.h"
#include "tools/extract/extract_limit.h"

namespace tools {

namespace {

// Of lsar's listing only its list of members is read, and of each member
// only what the adapter uses; lsar writes some twenty more of every member
// (dates, CRCs, the name's bytes again), which the tree never holds.
constexpr std::array<const char*, 8> kept_names = {
    "lsarContents", "XADIndex",      "XADFileName",       "XADIsDirectory",
    "XADIsLink",    "XADIsHardLink", "XADIsResourceFork", "XADFileSize",
};

// lsar lists as many members as an upload may extract and one more (the
// archive's chain of entries was held to that before lsar ran; the one more
// still shows lsar listing more than the chain). The tree holds no more than
// such a listing can: the listing and its list, and each member's object
// with the seven values it keeps. A listing past either is refused, never
// read in part.
constexpr size_t max_members = extract_member_cap + 1;
constexpr size_t values_per_member = kept_names.size();
constexpr size_t listing_values = 2 + max_members * values_per_member;

// What lsar writes as a scalar, as its text: a string's value, a number as
// written, a literal's spelling; nothing for a container.
std::string scalar_text(const JsonValue& value) {
    switch (value.kind) {
    case JsonValue::Kind::string:
    case JsonValue::Kind::number:
        return value.text;
    case JsonValue::Kind::boolean:
        return value.boolean ? "true" : "false";
    case JsonValue::Kind::null:
        return "null";
    default:
        return {};
    }
}

// lsar writes its flags as 0 and 1; true is as good.
bool truthy(const JsonValue& value) {
    const std::string text = scalar_text(value);
    return text == "true" || text == "1";
}

int read_entry(const JsonValue& object, LsarEntry& entry) {
    if (object.kind != JsonValue::Kind::object) {
        return -1;
    }
    for (const auto& [key, value] : object.members) {
        if (key == "XADIndex") {
            entry.index = strtol(scalar_text(value).c_str(), nullptr, 10);
        } else if (key == "XADFileName") {
            entry.name = scalar_text(value);
        } else if (key == "XADIsDirectory") {
            entry.directory = truthy(value);
        } else if (key == "XADIsLink" || key == "XADIsHardLink") {
            entry.link = entry.link || truthy(value);
        } else if (key == "XADFileSize") {
            entry.size = strtoull(scalar_text(value).c_str(), nullptr, 10);
            entry.has_size = value.kind == JsonValue::Kind::number;
        } else if (key == "XADIsResourceFork") {
            entry.resource_fork = truthy(value);
        }
    }
    return 0;
}

} // namespace

int parse_lsar_json(const std::string& json, std::vector<LsarEntry>& entries) {
    entries.clear();
    if (json.size() >= lsar_listing_cap) {
        return -1;
    }
    JsonKeep keep;
    keep.members.assign(kept_names.begin(), kept_names.end());
    keep.values = listing_values;
    JsonValue listing;
    std::string problem;
    if (read_json(json, listing, problem, keep) != 0 || listing.kind != JsonValue::Kind::object) {
        return -1;
    }
    bool found = false;
    for (const auto& [key, contents] : listing.members) {
        if (key != "lsarContents") {
            continue;
        }
        found = true;
        if (contents.kind != JsonValue::Kind::array ||
            contents.items.size() + entries.size() > max_members) {
            entries.clear();
            return -1;
        }
        for (const JsonValue& object : contents.items) {
            LsarEntry entry;
            if (read_entry(object, entry) != 0) {
                entries.clear();
                return -1;
            }
            entries.push_back(std::move(entry));
        }
    }
    return found ? 0 : -1;
}

} // namespace tools

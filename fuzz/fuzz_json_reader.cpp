// The JSON reader takes lsar's listing of an upload and the settings files
// of a board: any text at all. Whatever it reads must come back the same
// when written out again and read once more. Read keeping only some
// members under a cap of values, the same text must be JSON just when it
// is read whole (or stop at the cap), and the tree must hold no member it
// was not asked for and no more values than the cap. lsar's listing read
// from the same text lists no more members than an upload may extract and
// one more, and none at all when it is refused.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/common/json_reader.h"
#include "tools/extract/extract_limit.h"
#include "tools/zoo/lsar_listing.h"

namespace {

using tools::JsonValue;

void write_string(const std::string& text, std::string& out) {
    out += '"';
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

void write_json(const JsonValue& value, std::string& out) {
    switch (value.kind) {
    case JsonValue::Kind::null:
        out += "null";
        break;
    case JsonValue::Kind::boolean:
        out += value.boolean ? "true" : "false";
        break;
    case JsonValue::Kind::number:
        out += value.text;
        break;
    case JsonValue::Kind::string:
        write_string(value.text, out);
        break;
    case JsonValue::Kind::array:
        out += '[';
        for (size_t i = 0; i < value.items.size(); ++i) {
            out += i > 0 ? "," : "";
            write_json(value.items[i], out);
        }
        out += ']';
        break;
    case JsonValue::Kind::object:
        out += '{';
        for (size_t i = 0; i < value.members.size(); ++i) {
            out += i > 0 ? "," : "";
            write_string(value.members[i].first, out);
            out += ':';
            write_json(value.members[i].second, out);
        }
        out += '}';
        break;
    }
}

bool same(const JsonValue& a, const JsonValue& b) {
    if (a.kind != b.kind || a.boolean != b.boolean || a.text != b.text ||
        a.items.size() != b.items.size() || a.members.size() != b.members.size()) {
        return false;
    }
    for (size_t i = 0; i < a.items.size(); ++i) {
        if (!same(a.items[i], b.items[i])) {
            return false;
        }
    }
    for (size_t i = 0; i < a.members.size(); ++i) {
        if (a.members[i].first != b.members[i].first ||
            !same(a.members[i].second, b.members[i].second)) {
            return false;
        }
    }
    return true;
}

size_t values_in(const JsonValue& value) {
    size_t count = 1;
    for (const JsonValue& item : value.items) {
        count += values_in(item);
    }
    for (const auto& member : value.members) {
        count += values_in(member.second);
    }
    return count;
}

bool only_kept(const JsonValue& value, const tools::JsonKeep& keep) {
    for (const JsonValue& item : value.items) {
        if (!only_kept(item, keep)) {
            return false;
        }
    }
    for (const auto& [name, member] : value.members) {
        bool wanted = false;
        for (const std::string& kept : keep.members) {
            wanted = wanted || kept == name;
        }
        if (!wanted || !only_kept(member, keep)) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    JsonValue whole;
    std::string problem;
    const int read = tools::read_json(text, whole, problem);
    kro_fuzz::check(read == 0 || read == -1, "whole: neither 0 nor -1");
    kro_fuzz::check((read == 0) == problem.empty(), "whole: a problem without a failure");
    if (read == 0) {
        std::string written;
        write_json(whole, written);
        JsonValue again;
        std::string again_problem;
        kro_fuzz::check(tools::read_json(written, again, again_problem) == 0,
                        "what was read, written out, is not JSON");
        kro_fuzz::check(same(whole, again), "what was read, written out, reads otherwise");
    }

    tools::JsonKeep keep;
    keep.members = {"lsarContents", "XADFileName", "a"};
    keep.values = 16;
    JsonValue part;
    std::string part_problem;
    const int part_read = tools::read_json(text, part, part_problem, keep);
    kro_fuzz::check(part_read == 0 || part_read == -1, "kept: neither 0 nor -1");
    if (part_read == 0) {
        kro_fuzz::check(read == 0, "kept: JSON only when some members are left out");
        kro_fuzz::check(values_in(part) <= keep.values, "kept: more values than the cap");
        kro_fuzz::check(only_kept(part, keep), "kept: a member not asked for");
    } else {
        kro_fuzz::check(read != 0 || part_problem.find("values") != std::string::npos,
                        "kept: JSON refused but for the cap");
    }

    std::vector<tools::LsarEntry> entries;
    const int listed = tools::parse_lsar_json(text, entries);
    kro_fuzz::check(listed == 0 || listed == -1, "lsar: neither 0 nor -1");
    kro_fuzz::check(listed == 0 || entries.empty(), "lsar: members of a refused listing");
    kro_fuzz::check(listed != 0 || read == 0, "lsar: a listing that is no JSON");
    kro_fuzz::check(entries.size() <= tools::extract_member_cap + 1, "lsar: too many members");
    return 0;
}

/*
 * Parses JSON text by recursive descent in one pass, building a tree, or naming the byte where it
 * stopped. read_json starts a Reader whose value() looks at one character and hands on to object,
 * array, string, number or literal; the two containers call value() again one level deeper. They
 * share the position `at`, which only moves forward, and a false from any of them means fail() has
 * noted the problem, so callers just pass it on. A null output pointer means the text is checked
 * but not kept.
 */
#include "tools/common/json_reader.h"

#include <cstdint>
#include <utility>

namespace tools {

namespace {

// Bounds the recursion of value() through object() and array(), and with it the stack used. The
// top value is at depth 0, so a value inside 64 containers is still read and one inside 65 is
// refused.
constexpr int depth_limit = 64;

// Reads one value into a JsonValue, or with none (a member not kept) only
// checks it: a string, a number or a container whose member is not kept
// still has to be JSON, and costs no memory.
struct Reader {
    const std::string& text;
    const JsonKeep& keep;
    size_t at = 0;
    size_t values = 0; // kept so far
    std::string problem;

    // Keeps the first problem only and returns false, so a caller can write `return fail(...)`.
    // The byte named is where `at` stands then, which may be just past the character that was
    // refused.
    bool fail(const std::string& what) {
        if (problem.empty()) {
            problem = what + " at byte " + std::to_string(at);
        }
        return false;
    }

    void blanks() {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) {
            ++at;
        }
    }

    bool literal(const char* word) {
        const std::string w = word;
        if (text.compare(at, w.size(), w) != 0) {
            return fail("not JSON");
        }
        at += w.size();
        return true;
    }

    static void put(std::string* out, char c) {
        if (out != nullptr) {
            *out += c;
        }
    }

    // The first byte's high bits tell how many bytes follow, each of those carrying six bits. For
    // 0x20AC the third case gives E2 (the top 4 bits), 82 (the middle 6) and AC (the low 6).
    static void put_utf8(std::string& out, uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool hex4(uint32_t& code) {
        if (at + 4 > text.size()) {
            return fail("a \\u escape cut short");
        }
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text[at++];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return fail("a bad \\u escape");
            }
            code = code * 16 + static_cast<uint32_t>(digit);
        }
        return true;
    }

    // A string's value into `out`, or (null) only checked.
    bool string(std::string* out) {
        ++at; // the opening quote
        if (out != nullptr) {
            out->clear();
        }
        while (true) {
            if (at >= text.size()) {
                return fail("a string without its end");
            }
            // Unsigned, since where char is signed the bytes of UTF-8 text above 0x7F would be
            // negative and fail the 0x20 test below.
            const unsigned char c = static_cast<unsigned char>(text[at++]);
            if (c == '"') {
                return true;
            }
            if (c < 0x20) {
                return fail("a control character in a string");
            }
            if (c != '\\') {
                put(out, static_cast<char>(c));
                continue;
            }
            if (at >= text.size()) {
                return fail("an escape cut short");
            }
            const char e = text[at++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                put(out, e);
                break;
            case 'b':
                put(out, '\b');
                break;
            case 'f':
                put(out, '\f');
                break;
            case 'n':
                put(out, '\n');
                break;
            case 'r':
                put(out, '\r');
                break;
            case 't':
                put(out, '\t');
                break;
            case 'u': {
                uint32_t code = 0;
                if (!hex4(code)) {
                    return false;
                }
                if (code >= 0xD800 && code < 0xDC00) {
                    uint32_t low = 0;
                    if (text.compare(at, 2, "\\u") != 0 || (at += 2, !hex4(low)) || low < 0xDC00 ||
                        low >= 0xE000) {
                        return fail("half a surrogate pair");
                    }
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code < 0xE000) {
                    return fail("half a surrogate pair");
                }
                if (out != nullptr) {
                    put_utf8(*out, code);
                }
                break;
            }
            default:
                return fail("an unknown escape");
            }
        }
    }

    // A number's text into `out`, or (null) only checked.
    bool number(std::string* out) {
        const size_t start = at;
        if (at < text.size() && text[at] == '-') {
            ++at;
        }
        auto digits = [&] {
            const size_t from = at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
                ++at;
            }
            return at > from;
        };
        if (!digits()) {
            return fail("not JSON");
        }
        if (at < text.size() && text[at] == '.' && (++at, !digits())) {
            return fail("a number cut short");
        }
        if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
            ++at;
            if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
                ++at;
            }
            if (!digits()) {
                return fail("a number cut short");
            }
        }
        if (out != nullptr) {
            *out = text.substr(start, at - start);
        }
        return true;
    }

    bool kept(const std::string& name) const {
        if (keep.members.empty()) {
            return true;
        }
        for (const std::string& wanted : keep.members) {
            if (wanted == name) {
                return true;
            }
        }
        return false;
    }

    // One value more in the tree, while the limit allows it.
    bool count() {
        // Reached for kept values only, containers included: {"a":[1,2]} kept whole counts 4, and
        // with a limit of 3 it fails at the 2.
        ++values;
        if (keep.values != 0 && values > keep.values) {
            return fail("more than " + std::to_string(keep.values) + " values");
        }
        return true;
    }

    // What follows an item of a container: true with `more` after a ',',
    // true without it after `close`.
    bool separator(char close, bool& more, const char* otherwise) {
        blanks();
        // The caller's loop goes on while `more` is set, so a ',' must be followed by another
        // item: {"a":1,} fails for want of a name, and [1,] when value() meets the ']'.
        more = at < text.size() && text[at] == ',';
        if (more || (at < text.size() && text[at] == close)) {
            ++at;
            return true;
        }
        return fail(otherwise);
    }

    bool object(JsonValue* out, int depth) {
        ++at; // the '{'
        blanks();
        if (at < text.size() && text[at] == '}') {
            ++at;
            return true;
        }
        for (bool more = true; more;) {
            blanks();
            if (at >= text.size() || text[at] != '"') {
                return fail("no member's name");
            }
            std::string key;
            if (!string(&key)) {
                return false;
            }
            blanks();
            if (at >= text.size() || text[at] != ':') {
                return fail("no ':' after a member's name");
            }
            ++at;
            // Stays null for a member not kept, and then nothing below it is kept either, even
            // under a wanted name.
            JsonValue* member = nullptr;
            if (out != nullptr && kept(key)) {
                out->members.push_back(JsonMember{std::move(key), {}});
                // Good until the next push_back on this vector, which may move the members; the
                // nested read adds only to the member's own lists, so the pointer holds long
                // enough.
                member = &out->members.back().second;
            }
            if (!value(member, depth + 1) || !separator('}', more, "no ',' or '}' in an object")) {
                return false;
            }
        }
        return true;
    }

    bool array(JsonValue* out, int depth) {
        ++at; // the '['
        blanks();
        if (at < text.size() && text[at] == ']') {
            ++at;
            return true;
        }
        for (bool more = true; more;) {
            JsonValue* item = nullptr;
            if (out != nullptr) {
                out->items.emplace_back();
                item = &out->items.back();
            }
            if (!value(item, depth + 1) || !separator(']', more, "no ',' or ']' in an array")) {
                return false;
            }
        }
        return true;
    }

    // One value into `out`, or (null) only checked.
    bool value(JsonValue* out, int depth) {
        if (depth > depth_limit) {
            return fail("nested too deep");
        }
        blanks();
        if (at >= text.size()) {
            return fail("the text ends where a value should be");
        }
        if (out != nullptr && !count()) {
            return false;
        }
        // Takes the kind of a value that is not kept, so the branches need no null test for it.
        // The containers are handed `out`, not `to`, so that the null goes on down.
        JsonValue scratch;
        JsonValue& to = out != nullptr ? *out : scratch;
        const char c = text[at];
        if (c == '{') {
            to.kind = JsonValue::Kind::object;
            return object(out, depth);
        }
        if (c == '[') {
            to.kind = JsonValue::Kind::array;
            return array(out, depth);
        }
        if (c == '"') {
            to.kind = JsonValue::Kind::string;
            return string(out != nullptr ? &out->text : nullptr);
        }
        if (c == 't' || c == 'f') {
            to.kind = JsonValue::Kind::boolean;
            to.boolean = c == 't';
            return literal(c == 't' ? "true" : "false");
        }
        if (c == 'n') {
            to.kind = JsonValue::Kind::null;
            return literal("null");
        }
        // Whatever starts no other value comes here, a stray ']' or letter included, and number()
        // refuses it for lack of a digit.
        to.kind = JsonValue::Kind::number;
        return number(out != nullptr ? &out->text : nullptr);
    }
};

} // namespace

// A name that occurs twice stays twice in the list, and the first one wins. The pointer leads into
// this value and is good only while its list stays unchanged.
const JsonValue* JsonValue::member(const std::string& key) const {
    for (const auto& [name, value] : members) {
        if (name == key) {
            return &value;
        }
    }
    return nullptr;
}

std::string JsonValue::string_member(const std::string& key, const std::string& fallback) const {
    const JsonValue* value = member(key);
    // The kind is tested because `text` also holds a number's digits, which must not pass for a
    // string.
    return value != nullptr && value->kind == Kind::string ? value->text : fallback;
}

int read_json(const std::string& text, JsonValue& value, std::string& problem,
              const JsonKeep& keep) {
    // Emptied before the text is read, so `text` must not be a string inside `value`. After a
    // failure `value` holds what was read up to there.
    value = JsonValue{};
    Reader reader{text, keep, 0, 0, {}};
    if (!reader.value(&value, 0)) {
        problem = reader.problem;
        return -1;
    }
    reader.blanks();
    if (reader.at != text.size()) {
        reader.fail("more after the value");
        problem = reader.problem;
        return -1;
    }
    return 0;
}

} // namespace tools

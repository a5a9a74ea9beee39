/*
 * Turns host file names into DOS 8.3 spellings by string work alone, keeping no state and never
 * asking the file system. alias_stem reduces a host name to a family key, alias_name puts a rank
 * into that key, and stem_blocked_by leads from a finished name back to its key. These three share
 * one stem layout, so a change to it must reach them all.
 */
#include "platform/dos/dos_names.h"

#include <cstdint>
#include <cstring>

#include "platform/dos/paths.h"

namespace dos {

namespace {

// Indexed by rank, so its length must stay equal to alias_ranks; rank 9 gives 'A'.
constexpr const char* rank_chars = "123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

char dos_char_or_underscore(unsigned char c) {
    if (c >= 'a' && c <= 'z') {
        c = static_cast<unsigned char>(c - 'a' + 'A');
    }
    return is_dos_name_char(c) ? static_cast<char>(c) : '_';
}

// FNV-1a over the host name's bytes, folded to 16 bits: the same name
// gives the same alias in every process and on every run.
uint16_t name_hash(std::string_view name) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 16777619u;
    }
    return static_cast<uint16_t>((hash >> 16) ^ (hash & 0xFFFFu));
}

} // namespace

bool is_dos_name_char(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    // strchr also finds the terminating NUL, so zero has to be ruled out first.
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

// Lower case fails here, so callers upper-case first. "A.B.C" fails on its second dot and ".TXT"
// on its empty base.
bool is_valid_83(const char* name) {
    if (name == nullptr) {
        return false;
    }
    size_t base = 0;
    size_t ext = 0;
    bool dot = false;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '.') {
            if (dot) {
                return false;
            }
            dot = true;
            continue;
        }
        if (!is_dos_name_char(static_cast<unsigned char>(*p))) {
            return false;
        }
        if (dot) {
            ++ext;
        } else {
            ++base;
        }
    }
    // "NAME." is no name of its own on the host: it would be another file.
    return base >= 1 && base <= 8 && ext <= 3 && (!dot || ext >= 1);
}

std::string upper_ascii(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

std::string alias_stem(std::string_view host_name) {
    std::string_view rest = host_name;
    // Without this, ".profile" would be all extension; now its base is "profile" and it has none.
    while (!rest.empty() && rest.front() == '.') {
        rest.remove_prefix(1);
    }
    size_t last_dot = rest.rfind('.');
    std::string_view base = last_dot == std::string_view::npos ? rest : rest.substr(0, last_dot);
    std::string_view ext =
        last_dot == std::string_view::npos ? std::string_view{} : rest.substr(last_dot + 1);
    std::string stem;
    for (size_t i = 0; i < base.size() && i < 2; ++i) {
        stem += dos_char_or_underscore(static_cast<unsigned char>(base[i]));
    }
    static const char hex[] = "0123456789ABCDEF";
    // Hashes the untouched name, leading dots and case included, so names with equal first letters
    // and extension usually still get different stems.
    uint16_t hash = name_hash(host_name);
    for (int shift = 12; shift >= 0; shift -= 4) {
        stem += hex[(hash >> shift) & 0xF];
    }
    // The dot stays even without an extension, because alias_name cuts the stem there.
    stem += '.';
    for (size_t i = 0; i < ext.size() && i < 3; ++i) {
        stem += dos_char_or_underscore(static_cast<unsigned char>(ext[i]));
    }
    return stem;
}

std::string alias_name(const std::string& stem, int rank) {
    if (rank < 0 || rank >= alias_ranks) {
        return {};
    }
    size_t dot = stem.find('.');
    std::string name = stem.substr(0, dot);
    name += '~';
    name += rank_chars[rank];
    // A stem ending in its dot, such as "AB12CD.", gives "AB12CD~1" with no trailing dot.
    if (dot + 1 < stem.size()) {
        name += stem.substr(dot);
    }
    return name;
}

std::string stem_blocked_by(const std::string& dos_name) {
    size_t dot = dos_name.find('.');
    size_t base_len = dot == std::string::npos ? dos_name.size() : dot;
    // Four hash digits, '~' and a rank make six, the shortest base alias_name yields from a stem
    // without name characters.
    if (base_len < 6 || dos_name[base_len - 2] != '~' ||
        std::strchr(rank_chars, dos_name[base_len - 1]) == nullptr) {
        return {};
    }
    std::string stem = dos_name.substr(0, base_len - 2);
    stem += '.';
    if (dot != std::string::npos) {
        stem += dos_name.substr(dot + 1);
    }
    return stem;
}

bool is_plain_host_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (unsigned char c : name) {
        // Length and dot count are not checked: "a+b.tar.gz" passes here though it is no 8.3 name.
        bool plain = is_dos_name_char(c) || (c >= 'a' && c <= 'z') || c == '.' || c == '+';
        if (!plain) {
            return false;
        }
    }
    return true;
}

} // namespace dos

#pragma once
// How host names become DOS 8.3 names: the character set, the upper-case
// spelling and the alias of a name that does not fit.

#include <string>
#include <string_view>

namespace dos {

// True for a byte DOS allows in a file name (upper case letters only).
bool is_dos_name_char(unsigned char c);

// ASCII letters upper-cased, every other byte unchanged.
std::string upper_ascii(std::string_view name);

// The alias family of a host name: "BBHHHH.EXT" (BB the first two name
// characters, HHHH a hash of the whole host name), the key under which
// names competing for one alias are grouped.
std::string alias_stem(std::string_view host_name);

// The alias of rank `rank` (0 ...) in a stem family: "BBHHHH~N.EXT".
// Empty when the family has no alias of that rank left.
std::string alias_name(const std::string& stem, int rank);
constexpr int alias_ranks = 35; // ~1 ... ~9, then ~A ... ~Z

// The stem whose aliases a real name like "AB12CD~1.TXT" would take, or
// empty when the name is not shaped like an alias.
std::string stem_blocked_by(const std::string& dos_name);

// A host name that may be taken as it stands: none of the characters that
// a command line or a DOS name treats specially (spaces, control and
// non-ASCII bytes, < > | ; " and the like), so that such a name is only
// ever reached through its alias.
bool is_plain_host_name(std::string_view name);

} // namespace dos

#pragma once
// Synchronet's own ini files (ctrl/main.ini, ctrl/file.ini) as the board's
// reader takes them: "[section]" headers, "key=value" lines (the first of
// "=" and ":" divides; blanks around key and value do not count; keys match
// without regard to case), ";" comment lines, and "!eof" ending the file.
// The text is kept line by line with each line's own end, so that an edit
// keeps every byte it does not change.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tools/common/text_lines.h"

namespace sbbs {

using IniLine = tools::EndedLine;

std::vector<IniLine> cut_ini_lines(const std::string& bytes);
std::string join_ini_lines(const std::vector<IniLine>& lines);

// Whether `text` begins with `prefix`, without regard to case, as the
// board matches its section names ("tester:", "dir:").
bool starts_with_nocase(const std::string& text, const char* prefix);

// The section a header line opens ("[tester:3]" gives "tester:3").
bool ini_section_of(const std::string& line, std::string& section);

// The key and value of a "key=value" line; false for a header, a comment,
// "!eof" or a line without either divider.
bool ini_key_value_of(const std::string& line, std::string& key, std::string& value);

// Whether the line is "!eof", after which the board reads nothing.
bool ini_end_of(const std::string& line);

// The value of `key` in `section` ("" for the keys before the first
// header), or `fallback` when the file does not set it.
std::string ini_value(const std::string& text, const std::string& section, const std::string& key,
                      const std::string& fallback);

// One section of a file with its keys in the file's order; the board takes
// the first of a key a section repeats.
struct IniSection {
    std::string name; // "" for the keys before the first header
    std::vector<std::pair<std::string, std::string>> keys;

    // The value of `key`, or `fallback` when the section does not set it.
    std::string value(const std::string& key, const std::string& fallback) const;
};

// The sections of the text in the file's order, up to an "!eof".
std::vector<IniSection> ini_sections(const std::string& text);

// One upload tester of ctrl/file.ini: a "[tester:...]" section, which the
// board runs, in the order of the file, for every upload whose name ends in
// "." and the extension.
struct IniTester {
    std::string section;   // "tester:3"
    size_t first_line = 0; // its header's line
    size_t end_line = 0;   // the line after its last
    std::string extension;
    std::string cmd;
    std::string ex_mode; // as written ("0x4000")
    std::string ars;     // the callers it runs for; empty: every one
};

std::vector<IniTester> ini_testers(const std::vector<IniLine>& lines);

} // namespace sbbs

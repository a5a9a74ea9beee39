#pragma once
// The DOS names of the entries of host directories, cached per directory.
//
// A DOS name is the upper-cased host name when that is a valid 8.3 name
// and no entry sorting before it (byte order) upper-cases to the same
// name; every other entry gets an alias (see dos_names.h) whose rank is
// the first not already a DOS name of the directory (a real name, or the
// alias of an entry sorting before it). This depends only on the names in
// the directory, so every process sees the same names.
//
// An index is rebuilt when the directory's mtime or ctime changes and is
// updated in place by this layer's own create, mkdir and unlink, so that a
// loop deleting every file of a large directory reads it only once. Host
// timestamps are coarse (a clock tick): an index built within a second of
// the directory's last change is "racy" and read again once, later.

#include <cstdint>
#include <string>
#include <vector>

namespace dos {

struct IndexEntry {
    std::string dos_name;
    std::string host_name;
};

// Host directory paths: "" is the current directory. With `sure`, a name
// missing from a racy index makes it read the directory again first; a
// name about to be created needs no such proof (a file another process
// made within the same clock tick simply becomes a neighbour), so a loop
// creating files stays linear.
bool index_host_name(const std::string& dir, const std::string& dos_name, std::string& host_name,
                     bool sure);
bool index_dos_name(const std::string& dir, const std::string& host_name, std::string& dos_name);
// Around a change of this layer's own: index_before_change, the change,
// then the note, so that only an index that was current follows it.
void index_before_change(const std::string& dir);
void index_note_added(const std::string& dir, const std::string& host_name);
void index_note_removed(const std::string& dir, const std::string& host_name);

// Brings the index up to date (re-reading a racy one when `settle` is set)
// and returns its generation, which changes whenever an entry may have been
// added; false when the directory cannot be read.
bool index_refresh(const std::string& dir, bool settle, uint64_t& generation);
// Every entry that has a DOS name, in no particular order.
bool index_entries(const std::string& dir, std::vector<IndexEntry>& out, uint64_t& generation);

// Drops every cached index (a test starts clean).
void reset_dir_index();

} // namespace dos

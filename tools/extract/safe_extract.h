#pragma once
// Extraction that hides nothing and escapes nowhere. A Debian tool never
// extracts into the target directory itself: it writes into a fresh
// staging directory inside the target, and every regular file found there
// (at any depth, symlinks never followed) is then moved into the target
// under a plain file name. A name already taken gets a unique name that
// keeps its extension, so a file is never replaced and a nested archive is
// still known by its kind. Symlinks, devices and directories are removed.

#include <string>
#include <vector>

#include "platform/posix/dir_walk.h"

namespace tools {

// How a directory a tool wrote into is walked: at every depth the tool
// could reach by path, never through a link below the directory itself.
posix::WalkOptions tool_output_walk();

// Creates a staging directory inside `target`. Returns 0 and its path, or -1.
int make_staging(const std::string& target, std::string& staging);

// Moves every regular file of `staging` into `target` and removes the
// staging directory with whatever else it held. Returns the number of
// files moved, or -1 when one could not be moved.
int settle_staging(const std::string& staging, const std::string& target);

// A plain DOS-friendly file name for a member name: the last component,
// with no separators, no control bytes and no leading dots; never empty.
// A name that is only a dot and an extension of up to three characters
// (".ZOO") becomes MEMBER with that extension.
std::string plain_name(const std::string& member_name);

// Creates `target`/`name`, or a unique variant of it (BASE~N.EXT), for
// writing, exclusively. Returns the open descriptor and the chosen path,
// or -1.
int create_unique(const std::string& target, const std::string& name, std::string& chosen);

// Moves the regular file `from` into `target` as `name` or a unique
// variant, never replacing a file. A file that holds an ARJ, ZIP, LZH or
// ZOO archive where that kind's archiver starts reading one, under a name
// the nested search takes for another kind (GAME.DAT holding a ZOO), gets
// that kind's extension added (GAME.DAT.ZOO), so that the nested search
// opens it with the archiver that extracts it. Returns 0 or -1.
int move_unique(const std::string& from, const std::string& target, const std::string& name);

// When the archiver could not extract every member (encrypted, damaged,
// cut short), a copy of the archive itself goes into `target` under its
// own name or a unique variant: the scanner then judges the whole archive,
// and alerts on what it cannot open, instead of passing the members that
// happened to come out. Returns 0 or -1.
int keep_archive_copy(const std::string& archive, const std::string& target);

// True when `archive` lies in `target` itself, as a nested archive does in
// the work directory it is extracted into.
bool lies_in(const std::string& archive, const std::string& target);

// The end of every extraction: `code` is the archiver's answer; a failed
// one brings the archive copy, unless the archive lies in the target
// already. Returns `code`.
int finish_extraction(int code, const std::string& archive, const std::string& target);

// Appends the regular files below `directory`, at any depth, to `files`
// (links never followed).
void regular_files_below(const std::string& directory, std::vector<std::string>& files);

} // namespace tools

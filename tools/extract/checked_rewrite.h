#pragma once
// A new version of a file is made beside it, under a name of its own, and
// put in the file's place only once it has been checked: a change that
// fails its check leaves the file byte for byte as it was. The steps are
// those of posix::replace_file; the checks are the adapters' own (an
// archiver reads the new file), and a temporary that cannot be made is
// told on stderr.

#include <functional>
#include <string>

namespace tools {

// Creates an empty file beside `path` with path's mode, its name ending
// in `suffix`. Returns 0 and its path, or -1.
int make_beside(const std::string& path, const std::string& suffix, std::string& made);

// Writes `bytes` into a new file beside `path` (as make_beside) and
// fsyncs it. Returns 0 and its path, or -1 (nothing left behind).
int write_beside(const std::string& path, const std::string& suffix, const std::string& bytes,
                 std::string& made);

// Copies the file into a new file beside it (as make_beside), piece by
// piece, never whole in memory: uploads can be large. Returns 0 and its
// path, or -1 (nothing left behind).
int copy_beside(const std::string& path, const std::string& suffix, std::string& made);

// Puts `made` in the place of `path` in one rename, with path's mode.
// Returns 0, or -1 (`made` removed, `path` untouched).
int put_in_place(const std::string& made, const std::string& path);

// Replaces the file at `path` by `bytes` (write_beside, then put_in_place),
// once `check`, when given, has found the new file sound (it gets the
// temporary path the bytes were written to): a file it rejects is removed
// and the old one stays as it was. Returns 0, or -1.
int replace_file(const std::string& path, const std::string& bytes,
                 const std::function<bool(const std::string& written)>& check = nullptr);

// The same with the contents of the regular file `from`, copied piece by
// piece and fsync'd.
int replace_by_copy(const std::string& path, const std::string& from);

} // namespace tools

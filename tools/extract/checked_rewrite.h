#pragma once
// A new version of a file is made beside it, under a name of its own, and
// put in the file's place only once it has been checked: a change that
// fails its check leaves the file byte for byte as it was. The steps are
// those of posix::replace_file; the checks are the adapters' own (an
// archiver reads the new file), and a temporary that cannot be made is
// told on stderr.

#include <cstddef>
#include <functional>
#include <string>

#include "tools/common/byte_source.h"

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

// Makes a new file beside `path` (as make_beside) and has `fill` write it
// through the TakePiece it gets, a piece at a time, then fsyncs it.
// Returns 0 and its path, or -1 (nothing left behind).
int fill_beside(const std::string& path, const std::string& suffix,
                const std::function<int(const TakePiece& put)>& fill, std::string& made);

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

// An archiver's change to the part of an archive it owns, [begin, end):
// a self-extractor's stub in front and whatever follows the archive's end
// are not the archiver's to rewrite, and are kept byte for byte around
// what it writes.
struct ToolRewrite {
    size_t begin = 0;
    size_t end = 0;
    std::string copy_name; // the work copy's name ("ARCHIVE.ARJ")
    // Runs the archiver on the work copy; returns its exit code.
    std::function<int(const std::string& copy)> change;
    // Whether the changed copy holds exactly what it should, as the header
    // walk and the archiver read it; sets `length`, how many bytes from its
    // start are the archive.
    std::function<bool(const std::string& copy, size_t& length)> copy_sound;
    // Whether the result, the stub and the tail around the archive, still
    // reads as the archive it should be (asked only when there is
    // something around it).
    std::function<bool(const std::string& result)> result_sound;
};

// Copies [how.begin, how.end) of `archive` into a work copy beside it,
// has the archiver change it, and puts the result (the original's stub,
// the copy's archive, the original's tail) in the archive's place only
// when every check holds: the copy and the result as `how` says, the stub
// and the tail byte for byte. Returns 0; the archiver's code when it
// failed; protocol::archiver_failed when a check failed or nothing could
// be done. Whatever fails leaves the archive as it was.
int rewrite_with_tool(const std::string& archive, const ToolRewrite& how);

} // namespace tools

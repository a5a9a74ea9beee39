#pragma once
// Replacing a file whole: the new contents go into a temporary beside it,
// are written out, checked, and take the file's place in one rename. A
// failure anywhere leaves the file as it was and removes the temporary; a
// program that has the old file open keeps reading the old one. One of the
// Linux side's own file helpers (see read_file.h), not part of the DOS
// layer the system sees.

#include <functional>
#include <string>

#include <sys/types.h>

#include "platform/posix/copy_file.h"

namespace posix {

// How the temporary beside the file is named and made.
struct Sibling {
    // Empty: a fresh name no other file holds, the file's own path followed
    // by ".kro-", six characters and `suffix`. Set: this path, which must lie
    // in the file's own directory; whatever an earlier run left under it is
    // removed first.
    std::string fixed_path;
    // The end of a fresh name: a tool that knows a file's kind by its
    // extension still knows the temporary's.
    std::string suffix;
    // The temporary's mode, exactly, whatever the umask.
    mode_t mode = 0600;
    // fsync the new contents before the rename.
    bool sync = true;
};

// What the new contents must pass before they take the file's place; it
// gets the temporary's path.
using ReplaceCheck = std::function<bool(const std::string& temporary)>;

// Creates the empty temporary beside `path`. Returns the descriptor
// (close-on-exec) and the temporary's path, or -1 with errno (nothing left
// behind; EXDEV for a fixed path in another directory).
int open_sibling(const std::string& path, const Sibling& how, std::string& temporary);

// Puts `temporary` in the place of `path` in one rename. Returns 0, or -1
// with errno: `temporary` removed, `path` untouched.
int rename_into_place(const std::string& temporary, const std::string& path);

// Replaces `path` by `bytes`: open_sibling, written, fsync'd (how.sync),
// closed, `check`ed (when given), rename_into_place. Returns 0, or -1 with
// errno: the file untouched, the temporary removed.
int replace_file(const std::string& path, const std::string& bytes, const Sibling& how,
                 const ReplaceCheck& check = nullptr);

// The same with the new contents copied from `from_fd` to its end, a piece
// at a time (copy_stream). `fault` says which side failed.
int replace_file_from(const std::string& path, int from_fd, const Sibling& how,
                      CopyFault* fault = nullptr, const ReplaceCheck& check = nullptr);

} // namespace posix

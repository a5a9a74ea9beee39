#pragma once
// DOS paths on the Linux host.
//  - "\" and "/" both separate components.
//  - "X:" maps to the host directory named by KROSCAN_DRIVE_X (unmapped:
//    not found); no drive means the host's current directory; a leading
//    separator means the host root.
//  - Names are matched without regard to case. A host name that is not a
//    valid 8.3 name once upper-cased (spaces, "<", ">", "|", ";", control
//    or non-ASCII bytes, long names...), or that differs only in case from
//    one sorting before it, is seen through a deterministic 8.3 alias
//    (upper case, BASE~N.EXT), and every call accepts the alias.
//  - A component may also be a host name as it stands when it holds only
//    letters, digits, "." and the punctuation DOS allows in names (so host
//    paths such as temporary directories work); a host name with a space,
//    "<", ">", "|", ";", a control or a non-ASCII byte is reached only
//    through its alias. dos_form, for outside paths, takes any host name.
//  - Alias ranks run ~1 ... ~9, ~A ... ~Z; an entry whose family has every
//    rank taken has no DOS name until one comes free.
//  - A path too long for the host makes the call fail with err_not_found;
//    nothing is ever cut into another path.

#include <cstddef>

namespace dos {

constexpr size_t host_path_max = 4096;

enum class Resolve {
    existing, // every component must exist
    create,   // the last component may be missing (open with create, mkdir)
};

// Turns a DOS path into the host path it names. Returns 0, or -1 with
// dos::error set (err_not_found, err_path_not_found).
int host_path(const char* dos_path, char* out, size_t capacity, Resolve mode = Resolve::existing);

// Turns an outside path (a host path or a DOS path, from the command line
// or a list file) that names an existing file into its DOS form: every
// component as DOS sees it (aliases where needed), under the drive whose
// mapping is its longest prefix when there is one, else from the root or
// relative as given. Returns 0, or -1 when the path names nothing.
int dos_form(const char* outside_path, char* out, size_t capacity);

// The 8.3 name DOS sees for host entry `host_name` in host directory
// `host_dir` (upper-cased real name or alias). Returns 0 or -1.
int dos_name_of(const char* host_dir, const char* host_name, char* out, size_t capacity);

// True when `name` (no directory) is a valid DOS 8.3 file name as written.
bool is_valid_83(const char* name);

} // namespace dos

#pragma once
// Where the upload's clamd unpacks. libclamav makes and removes a directory
// of its own in its TemporaryDirectory for every file it scans, its threads
// one after another on that one directory; on a disk's filesystem those
// mkdir and rmdir calls are a third of the daemon's CPU on an upload of
// many small files. On a memory filesystem they cost a fraction of that,
// and what clamd judges does not change with the place.
//
// The place is a directory of this user's own on the memory filesystem
// (one for all of the user's daemons, as /tmp would be: libclamav's names
// in it are its own and unique, and it removes what it made), taken only
// when it is plainly ours: a real directory, owned by this user, open to
// no one else. Anything else there (a link, another user's directory, a
// mode that lets others in) and the state directory serves as before.

#include <string>

namespace tools {

// Where the system's memory filesystem is mounted.
constexpr char memory_filesystem_root[] = "/dev/shm";

// The temporary directory for the upload's clamd: `root`/kro-scan-UID,
// made (0700) when it is not there, when `root` is a directory this user
// may write in and the result is plainly ours; else `fallback`.
std::string clamd_temp_dir(const std::string& root, const std::string& fallback);

} // namespace tools

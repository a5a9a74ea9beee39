#pragma once
// The files this upload's pass has already judged clean. The nested pass
// runs SCAN on the whole work directory after each nested extraction; a
// file judged clean before and unchanged since is not scanned again, nor
// read again: the record keeps each file by its identity (device and
// inode, size, modification and change times to the nanosecond) with the
// SHA-256 of the bytes that were judged, hashed once when the file was new
// to the record. A change of the bytes changes the change time, which no
// tool can set back, so the identity alone tells an unchanged file; the
// tools' work grows with the files, not with files times archives.
// The record lives in the work directory's state directory, which the
// program empties at the start of each upload: a verdict never outlives the
// upload, nor the signatures it was given with. The record also names the
// run of the program it belongs to (SCAN's parent process, by its pid and
// start time): one left from another run is never read, whatever became of
// the state directory.

#include <cstdint>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include <sys/stat.h>

#include "tools/scan/file_digest.h"

namespace tools {

struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtime_s = 0;
    int64_t mtime_ns = 0;
    int64_t ctime_s = 0;
    int64_t ctime_ns = 0;
    Sha256Digest digest{}; // of the bytes, once hash_file has read them

    auto key() const { return std::tie(device, inode, size, mtime_s, mtime_ns, ctime_s, ctime_ns); }
    // By identity: the digest is what was judged, not part of the name.
    bool same_file(const FileIdentity& other) const { return key() == other.key(); }
};

// Files by identity, for the record's look-ups.
struct SameFile {
    bool operator()(const FileIdentity& a, const FileIdentity& b) const { return a.same_file(b); }
};
struct IdentityHash {
    size_t operator()(const FileIdentity& identity) const {
        uint64_t h = identity.inode * 0x9e3779b97f4a7c15ULL ^ identity.device;
        for (int64_t field : {identity.size, identity.mtime_s, identity.mtime_ns, identity.ctime_s,
                              identity.ctime_ns}) {
            h = (h ^ static_cast<uint64_t>(field)) * 0x100000001b3ULL;
        }
        return static_cast<size_t>(h);
    }
};

// The identity of the regular file at `path` (never through a link), its
// bytes not read. Returns 0, or -1 when it is no regular file.
int identify_file(const std::string& path, FileIdentity& identity);

// The identity a file's status gives (a directory walk's, say).
FileIdentity identity_of(const struct stat& info);

// Reads the file at `path` a piece at a time and puts the SHA-256 of its
// bytes in `identity`, which identify_file gave. Returns 0, or -1 when it
// cannot be read or is no longer the file `identity` names (it changed).
int hash_file(const std::string& path, FileIdentity& identity);

// True when the file at `path` still stands as `identity` saw it.
bool unchanged_since(const std::string& path, const FileIdentity& identity);

class CleanRecords {
  public:
    // Loads the records of `work_dir` (host path), a piece at a time; none
    // when there are none.
    explicit CleanRecords(std::string work_dir);
    // Whether a file of this identity was judged clean.
    bool holds(const FileIdentity& identity) const;
    // Adds a file judged clean, its digest taken; returns 0, or -1 when it
    // could not be kept (it is then scanned again next time, nothing worse).
    int add(const FileIdentity& identity);
    // Adds all of them at once (one write of the record).
    int add(const std::vector<FileIdentity>& identities);

  private:
    std::string work_dir_;
    std::unordered_set<FileIdentity, IdentityHash, SameFile> records_;
    bool fresh_ = true; // no record of this run on disk yet: the next add starts one
};

// The first line of a record of this run ("run PID START"), or "" when the
// run cannot be told (then nothing is ever taken from a record).
std::string record_header();

// The record file's text for one identity, and the reverse (false for a
// line that is not one).
std::string record_line(const FileIdentity& identity);
bool parse_record_line(const std::string& line, FileIdentity& identity);

} // namespace tools

#pragma once
// The files this upload's pass has already judged clean. The nested pass
// runs SCAN on the whole work directory after each nested extraction; a
// file judged clean before and unchanged since (same device and inode,
// size, modification time and SHA-256 of its bytes) is not scanned again,
// so the tools' work grows with the files, not with files times archives.
// The record lives in the work directory's state directory, which the
// program empties at the start of each upload: a verdict never outlives the
// upload, nor the signatures it was given with. The record also names the
// run of the program it belongs to (SCAN's parent process, by its pid and
// start time): one left from another run is never read, whatever became of
// the state directory.

#include <cstdint>
#include <set>
#include <string>
#include <tuple>

#include <sys/stat.h>

#include "tools/scan/sha256.h"

namespace tools {

struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtime_s = 0;
    int64_t mtime_ns = 0;
    Sha256Digest digest{};
    struct stat before {}; // as it was when hashed, to see a change by the time of the verdict

    auto key() const { return std::tie(device, inode, size, mtime_s, mtime_ns, digest); }
    bool operator<(const FileIdentity& other) const { return key() < other.key(); }
};

// Reads the regular file at `path` (never through a link) and hashes its
// bytes. Returns 0, or -1 when it is no regular file or cannot be read.
int identify_file(const std::string& path, FileIdentity& identity);

// True when the file at `path` still stands as `identity` saw it: same
// inode, size, modification and change times.
bool unchanged_since(const std::string& path, const FileIdentity& identity);

class CleanRecords {
  public:
    // Loads the records of `work_dir` (host path); none when there are none.
    explicit CleanRecords(std::string work_dir);
    bool holds(const FileIdentity& identity) const;
    // Adds a file judged clean; returns 0, or -1 when it could not be kept
    // (it is then scanned again next time, nothing worse).
    int add(const FileIdentity& identity);

  private:
    std::string work_dir_;
    std::set<FileIdentity> records_;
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

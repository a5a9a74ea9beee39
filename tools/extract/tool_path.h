#pragma once
// A path to an archive that every Debian tool can open. Names from archives
// reach the work directory as they were stored: bytes that are no UTF-8
// (a CP437 name) make lsar and unar refuse the path, and control bytes are
// no better for the others. Such a file is handed to the tools under a
// plain name of our own: a hard link in a private directory beside it, or
// where that cannot be made a copy in the temporary directory. For tools
// that only read the archive; one that rewrites it must get the real path.

#include <string>

namespace tools {

class ToolPath {
  public:
    ToolPath() = default;
    ToolPath(const ToolPath&) = delete;
    ToolPath& operator=(const ToolPath&) = delete;
    ~ToolPath();

    // Makes `path` ready for `host_path`; 0, or -1 when no plain name could
    // be made (the caller fails).
    int open(const std::string& host_path);
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::string made_directory_;
};

// True when every byte of the path is printable ASCII.
bool plain_path(const std::string& host_path);

} // namespace tools

#pragma once
// The Debian programs the adapters run, each by its full path, with the
// package that installs it: kro-install --check looks for every one of
// them. The adapters name them where they run them; a test holds this list
// against every path the adapters' sources name.

namespace tools {

struct DebianProgram {
    const char* path;
    const char* package;
    bool always; // false: only for a route SCAN may take (a clamd), else it does without
};

inline constexpr DebianProgram debian_programs[] = {
    {"/usr/bin/arj", "arj", true},
    {"/usr/bin/unzip", "unzip", true},
    {"/usr/bin/lhasa", "lhasa", true},
    {"/usr/bin/arc", "arc", true},
    {"/usr/bin/lsar", "unar", true},
    {"/usr/bin/unar", "unar", true},
    {"/usr/bin/clamscan", "clamav", true},
    {"/usr/bin/clamdscan", "clamdscan", false},
    // SCAN's own clamd of an upload, when the board has no daemon of its own.
    {"/usr/sbin/clamd", "clamav-daemon", false},
};

} // namespace tools

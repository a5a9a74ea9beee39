#pragma once
// Keeps a failed upload in the board's quarantine directory, whole, under a
// name no other node or earlier upload has: "YYYYMMDD-HHMMSS-nNNN-NAME",
// with "-K" added while that is taken. Nothing there is ever replaced. Every
// file an event keeps goes in through quarantine_file, the one place that
// names and writes the quarantine's files.

#include <string>

// Where a file is kept, and for which upload.
struct QuarantineEntry {
    std::string dir;       // the quarantine directory (made, mode 700, when missing)
    std::string node_text; // the node the upload came in on: "001"
    std::string name;      // the upload's name, the end of the kept file's name
};

// Moves `file` into the quarantine: a second name on the same file system,
// else a whole copy under a temporary name of this process, then the name;
// then `file` goes. 0 with `where` set: kept, and `file` gone; 1 with
// `where` and `problem` set: kept, but `file` could not be removed; -1 with
// `problem` set: not kept, `file` stays.
int quarantine_file(const std::string& file, const QuarantineEntry& entry, std::string& where,
                    std::string& problem);

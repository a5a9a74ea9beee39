#pragma once
// Keeps a failed upload in the board's quarantine directory, whole, under a
// name no other node or earlier upload has: "YYYYMMDD-HHMMSS-nNNN-NAME",
// with "-K" added while that is taken (and to a name that would end as a
// record's does). Beside it goes its record (protocol/quarantine_record.h),
// which kro-quarantine lists and releases it by. Nothing there is ever
// replaced. Every file an event keeps goes in through quarantine_file, the
// one place that names and writes the quarantine's files.

#include <string>

#include "protocol/quarantine_record.h"

// Where a file is kept, and for which upload.
struct QuarantineEntry {
    std::string dir;       // the quarantine directory (made, mode 700, when missing)
    std::string node_text; // the node the upload came in on: "001"
    std::string name;      // the upload's name, the end of the kept file's name
    // What the record tells of the upload beyond its kept name, the time,
    // its name and its size, which quarantine_file fills in: the node, the
    // caller, the directory it came from, the board, why it failed, the
    // viruses found.
    protocol::QuarantineRecord about;
};

// Moves `file` into the quarantine: a second name on the same file system,
// else a whole copy under a temporary name of this process, then the name;
// then `file` goes, and the record is written beside the kept file. 0 with
// `where` set: kept, and `file` gone (`problem` says why the record could
// not be written, when it could not); 1 with `where` and `problem` set:
// kept, but `file` could not be removed; -1 with `problem` set: not kept,
// `file` stays.
int quarantine_file(const std::string& file, const QuarantineEntry& entry, std::string& where,
                    std::string& problem);

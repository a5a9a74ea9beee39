#pragma once
// What a board's quarantine holds: each upload the events kept there, with
// the record written beside it when there is one. The copies an event is
// still making (hidden names) are none of them.

#include <string>
#include <vector>

#include <sys/stat.h>

#include "protocol/quarantine_record.h"

struct HeldUpload {
    std::string id;           // its name in the quarantine
    struct stat info {};      // the file itself (never through a link)
    bool has_record = false;  // a record was found and read
    std::string record_issue; // why its record is missing or unreadable, when it is
    protocol::QuarantineRecord record;
};

struct QuarantineContents {
    std::vector<HeldUpload> held;              // by id
    std::vector<std::string> orphaned_records; // records whose upload is gone
};

// Reads the quarantine directory. 0, or -1 with `problem` set.
int read_quarantine(const std::string& dir, QuarantineContents& contents, std::string& problem);

// Whether `id` can name an upload in the quarantine: a plain name, no
// path, no hidden or record name. Nothing else is ever looked up, so no
// argument reaches outside the directory.
bool plain_held_id(const std::string& id);

// Reads the one upload `id`. 0, or -1 with `problem` set.
int read_held_upload(const std::string& dir, const std::string& id, HeldUpload& held,
                     std::string& problem);

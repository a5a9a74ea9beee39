#pragma once
// Whether an upload may stay in the file area, from how KRO-SCAN ended and
// the verdict record it wrote. Fail closed: only an upload whose record
// says it was tested and virus-scanned, with every nested archive, and
// passed, stays; anything else (no record, a record of another form, a
// run that was stopped, killed or never started) goes to quarantine. A
// failed comment or ad removal alone keeps the upload.

#include <string>
#include <vector>

struct ScanEnd {
    bool started = false;   // KRO-SCAN was started
    bool timed_out = false; // stopped at the event's time limit
    int signal = 0;         // a signal ended it
    int exit_code = -1;     // its exit status when it exited
};

struct Judgement {
    bool keep = false;
    std::string reason;               // why not, for the logs ("virus scan 1", "no verdict record")
    std::string steps;                // the record's line without its name, when there was one
    std::vector<std::string> viruses; // the names SCAN gave what it found, in order, each once
};

// `record` is the whole verdict file as read; `record_read` false when it
// could not be read at all.
Judgement judge_upload(const ScanEnd& end, const std::string& record, bool record_read);

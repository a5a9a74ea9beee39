#pragma once
// What ClamAV's report says about each file, and SCAN's answer from it.
// Only a real signature is a virus; an alert that a file could not be
// looked into (an encrypted archive or document, a file past the scan
// limits) means it cannot be certified clean; a file with no verdict at
// all was not scanned. Each of them fails the upload.

#include <string>
#include <string_view>
#include <vector>

#include "protocol/exit_codes.h"

namespace tools {

// SCAN's exit codes beside scan_failed (protocol/exit_codes.h).
using protocol::scan_clean;
using protocol::scan_uncertified;
using protocol::scan_virus;

// Ordered from best to worst: a file takes the worst verdict reported for it.
enum class FileVerdict { clean, unseen, uncertified, virus };

FileVerdict worse(FileVerdict a, FileVerdict b);

// The verdict for a detection name reported FOUND.
FileVerdict verdict_of_detection(std::string_view name);

// The verdict for what ClamAV says after "PATH: " or clamd's "stream: ":
// "OK", "Empty file", "NAME FOUND", "... ERROR".
FileVerdict verdict_of_reply(std::string_view reply);

// Reads clamscan's or clamdscan's standard output, one "PATH: reply" line
// per file, for `files` (the paths as they were handed over). A line that
// names none of them still counts when it reports a finding.
struct ScanReport {
    std::vector<FileVerdict> files; // one per file, in order
    FileVerdict other = FileVerdict::clean;
};
ScanReport read_scan_report(const std::string& output, const std::vector<std::string>& files);

// SCAN's exit code for the verdicts of all the files (`unseen` is a scan
// that did not finish), with `uncertified_extraction` when the work
// directory holds a note that an extraction is not complete.
int scan_answer(const std::vector<FileVerdict>& verdicts, bool uncertified_extraction);

} // namespace tools

#pragma once
// SCAN's word on each virus it found: one line on its standard error,
// which every adapter's notes file (KROSCAN_TOOL_NOTES) and the system log
// take, so that the event that ran KRO-SCAN can name the virus in its
// quarantine record:
//
//   SCAN: found NAME in FILE
//
// NAME as the scanner gave it (ClamAV's names hold no blank); FILE the
// host path it was found in, its control bytes and backslashes written
// "\xHH" as in the quarantine record, so no file name adds a line.

#include <string>

#include "protocol/quarantine_record.h"

namespace protocol {

inline constexpr char scan_finding_head[] = "SCAN: found ";

// The line, without its line end.
inline std::string scan_finding_line(const std::string& name, const std::string& file) {
    return scan_finding_head + name + " in " + escape_record_value(file);
}

// The virus name of a finding line; false for any other line.
inline bool read_scan_finding(const std::string& line, std::string& name) {
    const std::string head = scan_finding_head;
    if (line.compare(0, head.size(), head) != 0) {
        return false;
    }
    const size_t end = line.find(" in ", head.size());
    if (end == std::string::npos || end == head.size()) {
        return false;
    }
    name = line.substr(head.size(), end - head.size());
    return name.find(' ') == std::string::npos;
}

} // namespace protocol

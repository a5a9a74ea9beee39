#pragma once
// The kinds of upload KRO-SCAN passes without looking at their bytes, and
// what the event does with them once KRO-SCAN has passed them. A name with
// none of the archive or program extensions, and a GIF, are "Skipped!" by
// its virus scan; an ARC is passed by a virus scan that scans nothing.
// Left as they are, unscanned bytes would stay in the file area.

#include <string>

#include "event/verdict.h"

enum class KindRule {
    as_judged, // KRO-SCAN tested and scanned it: its verdict stands
    scan_file, // scanned by KRO-SCAN's own SCAN on the file where it lies
    refuse,    // nothing can look into it: it never stays
};

// The rule for the upload's name, by the kind the system gives that name.
KindRule rule_for_upload(const std::string& file_name);

// Why an upload of the refused kind does not stay.
constexpr const char refused_kind_reason[] = "ARC archives cannot be scanned";

// Whether the upload stays after SCAN's answer on it: only on 0.
Judgement judge_file_scan(const ScanEnd& end);

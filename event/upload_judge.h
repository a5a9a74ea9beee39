#pragma once
// One upload judged by KRO-SCAN in the scanner's home, the way every event
// program of a board runs it: the node's environment set for KRO-SCAN and
// its adapters, KRO-SCAN started without a shell within the time limit, its
// verdict record read and judged, and, for the kinds KRO-SCAN passes
// without looking at their bytes, the event's own SCAN or a refusal.
//
// The node's session file must be in the home already: each board writes
// it in its own way.

#include <cstdint>
#include <string>

#include "event/verdict.h"

// The drive KRO-SCAN reaches the upload's directory by: its path may be of
// any length or depth, the drive's root holds the one name.
constexpr char upload_drive = 'U';
// The drive of the board's text files (the comment, the ad list, the sysop
// log): the session file names G:\ for them however long the board's path.
constexpr char gfiles_drive = 'G';

struct JudgeRun {
    std::string home;        // the scanner's home: KRO-SCAN.EXE, the adapters, the session file
    std::string upload_dir;  // host directory drive U stands for
    std::string file_name;   // the upload's name there
    int16_t instance = 0;    // the node (WWIV_INSTANCE); 0 or 1 for the first
    std::string node_text;   // "001": the node's verdict record and notes are named by it
    std::string gfiles_dir;  // host directory drive G stands for; empty: none is set
    int com_port = 0;        // the caller's COM port 1..8; 0: no caller on the line
    std::string caller_link; // KROSCAN_COMn for that port ("telnet:0")
    int caller_fd = -1;      // handed on as KRO-SCAN's standard input; -1: none
    unsigned timeout_s = 0;  // for KRO-SCAN and the event's own SCAN together; 0: none
};

// Runs KRO-SCAN on U:\NAME and judges what it answered (verdict.h,
// unscanned_kinds.h). The environment of the event is changed for the run.
Judgement judge_with_scanner(const JudgeRun& run);

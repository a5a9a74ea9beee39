#pragma once
// The run state the archive steps share with the driver: the kind the
// steps work on and the exit status a failing step sets. The driver's own
// state (options, counts, the file argument) is kept in driver/.

#include <cstdint>

#include "archive/upload_kinds.h"

enum ExitStatus : int16_t {
    exit_ok = 0,
    exit_session_or_test = 1, // session file or port unreachable; integrity test failed
    exit_virus_scan = 2,
    exit_comment = 3,
    exit_ad_removal = 4,
    exit_settings = 6,
    exit_no_file = 7,
};

extern UploadKind current_kind; // the kind the steps work on, set before each
extern int16_t exit_status;     // ExitStatus; the last failure of the run wins

void reset_run_state(); // no kind, exit_ok, as at program start

#pragma once
// The run state the archive steps share with the driver: the kind the
// steps work on and the exit status a failing step sets. The driver's own
// state (options, counts, the file argument) is kept in driver/.

#include <cstdint>

#include "archive/upload_kinds.h"
#include "protocol/exit_codes.h"

using enum protocol::ExitStatus;

extern UploadKind current_kind; // the kind the steps work on, set before each
extern int16_t exit_status;     // ExitStatus; the last failure of the run wins

void reset_run_state(); // no kind, exit_ok, as at program start

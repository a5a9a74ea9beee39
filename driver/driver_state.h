#pragma once
// The run-wide state of the driver that the archive steps read and set.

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

extern uint8_t batch_mode;
extern uint8_t opt_test;
extern uint8_t opt_comment;
extern uint8_t opt_ads;
extern UploadKind current_kind;
extern int16_t exit_status;
extern int16_t passed_count;
extern int16_t failed_count;

void reset_driver_state(); // all zero, as at program start

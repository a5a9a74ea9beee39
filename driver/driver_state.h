#pragma once
// The run-wide state of the driver that the archive steps read and set.

#include <cstdint>

#include "archive/upload_kinds.h"
#include "protocol/exit_codes.h"

using enum protocol::ExitStatus;

extern uint8_t batch_mode;
extern uint8_t opt_test;
extern uint8_t opt_comment;
extern uint8_t opt_ads;
extern UploadKind current_kind;
extern int16_t exit_status;
extern int16_t passed_count;
extern int16_t failed_count;

// The rest of the run's state, read and set by the driver alone.
constexpr int file_argument_capacity = 163;
constexpr int session_file_name_size = 13;         // "CHAIN.TXT" or "CHAIN." and up to 5 digits
extern char file_argument[file_argument_capacity]; // file or list-file argument
extern char session_file_name[session_file_name_size];
extern int16_t instance_number;  // WWIV_INSTANCE, 0 when unset
extern int32_t batch_difference; // sum of the known per-upload size differences

void reset_driver_state(); // all zero, as at program start

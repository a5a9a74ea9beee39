#pragma once
// The run-wide state that the driver alone reads and sets: the options,
// the counts of the closing message and the start-up values. What the
// archive steps share with it lives in archive/run_state.h.

#include <cstdint>

extern uint8_t batch_mode;
extern uint8_t opt_test;
extern uint8_t opt_comment;
extern uint8_t opt_ads;
extern int16_t passed_count;
extern int16_t failed_count;

constexpr int file_argument_capacity = 163;
constexpr int session_file_name_size = 13;         // "CHAIN.TXT" or "CHAIN." and up to 5 digits
extern char file_argument[file_argument_capacity]; // file or list-file argument
extern char session_file_name[session_file_name_size];
extern int16_t instance_number;  // WWIV_INSTANCE, 0 when unset
extern int32_t batch_difference; // sum of the known per-upload size differences

// All zero, as at program start, the run state of archive/ included.
void reset_driver_state();

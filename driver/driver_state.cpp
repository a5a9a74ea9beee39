/*
 * Defines the run-wide globals, which start at zero, and the one call that returns them to zero.
 */
#include "driver/driver_state.h"

#include <cstring>

#include "archive/run_state.h"

uint8_t batch_mode = 0;
uint8_t opt_test = 0;
uint8_t opt_comment = 0;
uint8_t opt_ads = 0;
int16_t passed_count = 0;
int16_t failed_count = 0;
char file_argument[file_argument_capacity] = {};
char session_file_name[session_file_name_size] = {};
int16_t instance_number = 0;
int32_t batch_difference = 0;

void reset_driver_state() {
    batch_mode = 0;
    opt_test = 0;
    opt_comment = 0;
    opt_ads = 0;
    // Clears the archive steps' own state in the same call, so the two halves start level.
    reset_run_state();
    passed_count = 0;
    failed_count = 0;
    std::memset(file_argument, 0, sizeof file_argument);
    std::memset(session_file_name, 0, sizeof session_file_name);
    instance_number = 0;
    batch_difference = 0;
}

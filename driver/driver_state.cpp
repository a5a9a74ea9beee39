#include "driver/driver_state.h"

uint8_t batch_mode = 0;
uint8_t opt_test = 0;
uint8_t opt_comment = 0;
uint8_t opt_ads = 0;
UploadKind current_kind = UploadKind::none;
int16_t exit_status = exit_ok;
int16_t passed_count = 0;
int16_t failed_count = 0;

void reset_driver_state() {
    batch_mode = 0;
    opt_test = 0;
    opt_comment = 0;
    opt_ads = 0;
    current_kind = UploadKind::none;
    exit_status = exit_ok;
    passed_count = 0;
    failed_count = 0;
}

/*
 * Holds and resets the state that the archive steps share.
 */
#include "archive/run_state.h"

UploadKind current_kind = UploadKind::none;
int16_t exit_status = exit_ok;

void reset_run_state() {
    current_kind = UploadKind::none;
    exit_status = exit_ok;
}

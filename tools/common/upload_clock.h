#pragma once
// The clock of one upload. An upload of many archives side by side has
// each of them tested, extracted and scanned, a few seconds apiece with a
// full signature database; so all the adapters KRO-SCAN starts for one
// upload (its own test, its extraction, the scans, every nested archive's
// test and extraction, the comment and the ad removal) share one limit:
// KROSCAN_UPLOAD_TIMEOUT seconds from the start of the first of them.
//
// The start is kept in the state directory of the run's work directory,
// which every child of the run holds open with the run's lock
// (dos::run_lock_descriptor): so the upload's own integrity test, which
// comes before its extraction and names no work directory, finds it as
// well, and starts it. KRO-SCAN removes the state directory after every
// upload, so the next upload's first adapter starts a clock of its own.
// The time is the machine's boot-time clock, which every process of the
// machine shares and no change of the date moves.

#include "protocol/board_settings.h"

namespace tools {

constexpr unsigned default_upload_timeout_s =
    static_cast<unsigned>(protocol::upload_timeout_setting.fallback);
constexpr unsigned largest_upload_timeout_s =
    static_cast<unsigned>(protocol::upload_timeout_setting.most);

// KROSCAN_UPLOAD_TIMEOUT: whole seconds from 1 to a day; unset, empty or
// anything else the default (the last said on stderr).
unsigned upload_timeout_s();

// Milliseconds on the machine's boot-time clock (CLOCK_BOOTTIME).
long long boot_clock_ms();

// When the upload this adapter works for started, on the boot-time clock,
// by the clock kept in the state directory below `run_dir_fd` (the run's
// work directory, open): the clock as an earlier adapter of the upload
// left it, or one started now by this, the upload's first. With no run's
// work directory (-1: an adapter started by hand or by another program)
// the adapter is an upload of its own and its start is `now_ms`. A clock
// that cannot be read or kept (the work directory gone or full), or that
// names no time this machine has seen, gives -1. The clock bounds the
// upload's time and certifies nothing: without it each adapter keeps its
// own limit, and whatever broke the work directory fails the extraction.
long long upload_start_ms(int run_dir_fd, long long now_ms);

} // namespace tools

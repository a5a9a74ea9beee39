#pragma once
// The one convention of every step and of the child runner: 0 passed (or
// nothing to do), -1 missing or not started, positive a tool's failure.

#include <cstdint>

constexpr int16_t result_passed = 0;
constexpr int16_t result_missing = -1;
// The runner refuses a line it cannot hold: a failure, never a missing file.
constexpr int16_t result_refused = 255;

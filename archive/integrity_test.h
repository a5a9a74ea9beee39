#pragma once
// The integrity test: the archiver of the kind in current_kind tests the
// upload for CRC errors; other kinds have nothing to test. Returns the
// stage result (host/result_codes.h); `nested` indents the status line.

#include <cstdint>

int16_t test_integrity(const char* directory, const char* name, uint8_t nested);

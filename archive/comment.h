#pragma once
// Comment stamping: the board's comment file (KRO-SCAN.CMT beside the
// sysop log) put into an ARJ or ZIP upload; nothing to do for other kinds
// or when either file is missing. Returns the stage result
// (host/result_codes.h); `nested` indents the status line.

#include <cstdint>

int16_t stamp_comment(const char* directory, const char* name, uint8_t nested);

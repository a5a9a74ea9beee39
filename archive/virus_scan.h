#pragma once
// The virus scan of an upload of the kind in current_kind: an archive is
// extracted into the work directory and the scanner checks what came out,
// a program file is checked where it lies, an ARC gets no scan at all and
// every other kind is skipped. Returns the stage result
// (host/result_codes.h); `nested` indents the status line.

#include <cstdint>

int16_t scan_upload(const char* directory, const char* name, uint8_t nested);

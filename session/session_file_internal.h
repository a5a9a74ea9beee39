#pragma once
// The reader's work on bytes already in memory, for tests and fuzzers that
// want no file: cuts `size` bytes (at most the first 1024 are looked at)
// into lines and fills `info` from them, as read_session_file does.

#include <cstddef>

#include "session/session_file.h"

void fill_session_info(const char* bytes, size_t size, SessionInfo& info);
// Gives a text directory that names an existing directory without its
// trailing separator that separator (the file read does it after the fill).
void complete_log_dir(SessionInfo& info);

#pragma once
// Starts KRO-SCAN, or its SCAN, in the scanner's home on one upload,
// through the platform layer (no shell), and waits for it within a time
// limit.

#include <string>

#include "event/verdict.h"

struct ScannerStart {
    std::string home;       // host directory: KRO-SCAN.EXE, the adapters, the chain copy
    std::string argument;   // the upload as KRO-SCAN is to name it ("U:\hello.zip")
    int caller_fd = -1;     // the caller's socket, handed on as standard input; -1: none
    unsigned timeout_s = 0; // 0: none
};

// The environment is the event's own, as set before the call.
ScanEnd run_scanner(const ScannerStart& start);

// The scanner's own SCAN on the upload where it lies, by the line KRO-SCAN
// runs on a program file (the tool table's ToolRow::scan_file).
ScanEnd run_file_scan(const ScannerStart& start);

// KROSCAN_EVENT_TIMEOUT seconds (protocol/board_settings.h), its default
// when unset or not a value of it.
unsigned event_timeout_s();

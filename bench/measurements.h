#pragma once
// The seven measurements; each prints its figures and the goals it checks.
// They return false only when the measurement itself could not be made.

#include <string>

#include "bench/bench_board.h"

namespace bench {

bool measure_upload_overhead(const Settings& settings, const std::string& scratch);
bool measure_growth(const Settings& settings, const std::string& scratch);
bool measure_caller_output(const Settings& settings, const std::string& scratch);
bool measure_scanner_start(const Settings& settings, const std::string& scratch);
bool measure_nested_scans(const Settings& settings, const std::string& scratch);
bool measure_tcp_scans(const Settings& settings, const std::string& scratch);
bool measure_adapter_memory(const Settings& settings, const std::string& scratch);

// One line of a goal: "  [met] text" or "  [NOT met] text".
void print_goal(bool met, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace bench

#pragma once
// Which multitasking hosts the program runs under, and the hand-back of
// the rest of the time slice to them.

#include <cstdint>

using HostMultitasker = uint16_t;

constexpr HostMultitasker multitasker_desqview = 1;
constexpr HostMultitasker multitasker_windows = 2;
constexpr HostMultitasker multitasker_os2 = 4;

// Bit set of the hosts detected at start-up; only ever ORed into.
extern HostMultitasker host_multitasker;

void detect_multitaskers();
void release_time_slice();
void reset_multitasker(); // back to the program's start state

#pragma once
// What the last open_shared did, for the tests of its retry budget.

struct SharedOpenCounts {
    int attempts = 0; // open calls made
    int waits = 0;    // 10 ms waits
    int releases = 0; // time-slice releases
};

// Counts of the most recent open_shared call (cleared when it starts).
extern SharedOpenCounts shared_open_counts;

void reset_shared_open_counts();

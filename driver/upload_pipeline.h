#pragma once
// One upload through the stages, its outcome and size report, and the
// totals of a batch.

#include <cstdint>

// Size of the file at a DOS path, -1 when it cannot be read.
int32_t upload_size(const char* path);

// Runs entry `index` of upload_table through every stage its options ask
// for, counts it and reports its outcome; empties the work directory.
void process_upload(int index);

// The batch's "Files processed" and savings lines, screen and log.
void show_batch_totals();

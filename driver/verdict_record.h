#pragma once
// A line per upload that tells a program running KRO-SCAN exactly what
// each step of that upload answered (protocol/verdict_line.h gives the
// line). Written only when the environment names a file in
// KROSCAN_VERDICT; the screen and the sysop log are unchanged.

#include <cstdint>

// One step of one upload: whether it ran and what it answered.
struct StepVerdict {
    uint8_t ran;    // 1 when the step was run
    int16_t result; // its stage result
};

struct UploadVerdict {
    uint8_t path_refused; // 0, or why the path was refused (upload_list.h)
    StepVerdict test;
    StepVerdict scan;
    StepVerdict nested;
    StepVerdict comment;
    StepVerdict ads;
};

// Keeps a step's result in its verdict and hands it back.
int16_t note_step(StepVerdict& step, int16_t result);

// Appends the upload's line to the file KROSCAN_VERDICT names (a DOS
// path), in one write under the file's lock; nothing when the variable is
// unset or empty. A record that cannot be written is left short: its
// reader takes a missing line as an upload that was never judged.
// `outcome` is one of the line's outcomes (protocol/verdict_line.h).
void write_verdict_record(const char* name, const UploadVerdict& verdict, const char* outcome);

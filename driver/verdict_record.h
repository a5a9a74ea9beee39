#pragma once
// A line per upload that tells a program running KRO-SCAN exactly what
// each step of that upload answered. The exit status names only the last
// failure of the run, so a failed virus scan followed by a failed ad
// removal ends with 4; a BBS event that must keep or remove the upload
// needs every step's own result. Written only when the environment names
// a file in KROSCAN_VERDICT; the screen and the sysop log are unchanged.
//
// The line, ended by LF (fields apart by one space):
//   NAME path=P test=R scan=R nested=R comment=R ads=R outcome=O
// NAME the upload's name as the run saw it (8.3, upper case); P "ok",
// "too-deep" (its directory did not fit) or "not-usable" (a name that
// cannot be handed on); R the step's result (0 passed or nothing to do,
// -1 missing or not started, else the tool's failing result) or "-" when
// the step did not run; O "completed", "rejected" or "removed".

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

// Formats the line for `name` into `out` (capacity bytes); its length, or
// -1 when it does not fit.
int format_verdict_line(char* out, unsigned capacity, const char* name,
                        const UploadVerdict& verdict, const char* outcome);

// Appends the upload's line to the file KROSCAN_VERDICT names (a DOS
// path), in one write under the file's lock; nothing when the variable is
// unset or empty. A record that cannot be written is left short: its
// reader takes a missing line as an upload that was never judged.
void write_verdict_record(const char* name, const UploadVerdict& verdict, const char* outcome);

/*
 * Collects what each step returned and appends it as one line to the file named by an environment
 * variable. note_step fills the verdict while an upload is processed; write_verdict_record then
 * formats and writes it once the outcome is known.
 */
#include "driver/verdict_record.h"

#include "driver/upload_list.h"
#include "platform/dos/files.h"
#include "platform/dos/process.h"
#include "protocol/environment.h"
#include "protocol/verdict_line.h"

namespace {

protocol::VerdictStep step_of(const StepVerdict& step) {
    return {.ran = step.ran != 0, .result = step.result};
}

const char* path_text(uint8_t refused) {
    switch (refused) {
    case 0:
        return protocol::path_ok;
    case refused_too_deep:
        return protocol::path_too_deep;
    default:
        return protocol::path_not_usable;
    }
}

} // namespace

// Hands the result back so that callers can record and test it in one expression; ran tells a step
// with result 0 from one that was skipped.
int16_t note_step(StepVerdict& step, int16_t result) {
    step.ran = 1;
    step.result = result;
    return result;
}

void write_verdict_record(const char* name, const UploadVerdict& verdict, const char* outcome) {
    const char* path = dos::getenv(protocol::verdict_variable);
    // An unset or empty variable means that no record is wanted.
    if (path == nullptr || *path == '\0') {
        return;
    }
    const protocol::VerdictLine fields = {.name = name,
                                          .path = path_text(verdict.path_refused),
                                          .test = step_of(verdict.test),
                                          .scan = step_of(verdict.scan),
                                          .nested = step_of(verdict.nested),
                                          .comment = step_of(verdict.comment),
                                          .ads = step_of(verdict.ads),
                                          .outcome = outcome};
    char line[160];
    const int length = protocol::write_verdict_line(line, sizeof line, fields);
    if (length < 0) {
        return;
    }
    const int handle =
        dos::open(path, dos::open_write | dos::open_append | dos::open_create | dos::open_binary,
                  dos::perm_read | dos::perm_write);
    if (handle < 0) {
        return;
    }
    // Held across the write so that runs sharing the file, each taking this lock, do not mix their
    // lines.
    dos::lock_exclusive(handle);
    dos::write(handle, line, static_cast<unsigned>(length));
    dos::unlock(handle);
    dos::close(handle);
}

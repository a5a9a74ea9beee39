#include "driver/verdict_record.h"

#include <cstdio>

#include "driver/upload_list.h"
#include "platform/dos/files.h"
#include "platform/dos/process.h"

namespace {

constexpr char verdict_variable[] = "KROSCAN_VERDICT";

// "-" for a step that did not run, else its result.
void step_text(char* out, unsigned capacity, const StepVerdict& step) {
    if (step.ran == 0) {
        std::snprintf(out, capacity, "-");
    } else {
        std::snprintf(out, capacity, "%d", step.result);
    }
}

const char* path_text(uint8_t refused) {
    switch (refused) {
    case 0:
        return "ok";
    case refused_too_deep:
        return "too-deep";
    default:
        return "not-usable";
    }
}

} // namespace

int16_t note_step(StepVerdict& step, int16_t result) {
    step.ran = 1;
    step.result = result;
    return result;
}

int format_verdict_line(char* out, unsigned capacity, const char* name,
                        const UploadVerdict& verdict, const char* outcome) {
    char test[8];
    char scan[8];
    char nested[8];
    char comment[8];
    char ads[8];
    step_text(test, sizeof test, verdict.test);
    step_text(scan, sizeof scan, verdict.scan);
    step_text(nested, sizeof nested, verdict.nested);
    step_text(comment, sizeof comment, verdict.comment);
    step_text(ads, sizeof ads, verdict.ads);
    const int length = std::snprintf(
        out, capacity, "%s path=%s test=%s scan=%s nested=%s comment=%s ads=%s outcome=%s\n", name,
        path_text(verdict.path_refused), test, scan, nested, comment, ads, outcome);
    if (length < 0 || static_cast<unsigned>(length) >= capacity) {
        return -1;
    }
    return length;
}

void write_verdict_record(const char* name, const UploadVerdict& verdict, const char* outcome) {
    const char* path = dos::getenv(verdict_variable);
    if (path == nullptr || *path == '\0') {
        return;
    }
    char line[160];
    const int length = format_verdict_line(line, sizeof line, name, verdict, outcome);
    if (length < 0) {
        return;
    }
    const int handle =
        dos::open(path, dos::open_write | dos::open_append | dos::open_create | dos::open_binary,
                  dos::perm_read | dos::perm_write);
    if (handle < 0) {
        return;
    }
    dos::lock_exclusive(handle);
    dos::write(handle, line, static_cast<unsigned>(length));
    dos::unlock(handle);
    dos::close(handle);
}

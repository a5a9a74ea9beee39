#include "archive/work_state.h"

#include <cstdio>

#include "platform/dos/files.h"
#include "session/settings_record.h"

namespace {

// A directory, so the DOS directory search (files only) never lists it.
constexpr char state_name[] = ".kroscan";

} // namespace

void clear_work_state() {
    if (work_dir[0] == '\0') {
        return; // no work directory, so none of its state either
    }
    char path[work_dir_capacity + sizeof state_name + 1] = {};
    std::snprintf(path, sizeof path, "%s\\%s", work_dir, state_name);
    // What cannot be removed can only fail the next upload, never pass it:
    // a note left is an uncertified scan, a ledger left a smaller budget,
    // and the scanner's record belongs to one run of the program.
    dos::remove_tree(path);
}

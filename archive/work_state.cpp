#include "archive/work_state.h"

#include <cstdio>

#include "platform/dos/files.h"
#include "protocol/work_state_names.h"
#include "session/settings_record.h"

namespace {

// A directory, so the DOS directory search (files only) never lists it.
constexpr const char* state_name = protocol::work_state_name;
constexpr size_t state_path_size = work_dir_capacity + 64;

} // namespace

void clear_work_state() {
    if (work_dir[0] == '\0') {
        return; // no work directory, so none of its state either
    }
    char path[state_path_size] = {};
    std::snprintf(path, sizeof path, "%s\\%s", work_dir, state_name);
    // What cannot be removed can only fail the next upload, never pass it:
    // a note left is an uncertified scan, a ledger left a smaller budget,
    // and the scanner's record belongs to one run of the program.
    dos::remove_tree(path);
}

int open_extraction_note() {
    if (work_dir[0] == '\0') {
        return -1;
    }
    char state[state_path_size] = {};
    char note[2 * state_path_size] = {}; // room for the state path and the note's name
    if (std::snprintf(state, sizeof state, "%s\\%s", work_dir, state_name) >=
            static_cast<int>(sizeof state) ||
        std::snprintf(note, sizeof note, "%s\\%s\\%s", work_dir, state_name,
                      protocol::extraction_pending_note) >= static_cast<int>(sizeof note)) {
        return -1;
    }
    if (dos::access(state, 0) != 0 && dos::mkdir(state) != 0) {
        return -1;
    }
    const int handle =
        dos::open(note, dos::open_write | dos::open_create | dos::open_truncate | dos::open_binary,
                  dos::perm_read | dos::perm_write);
    if (handle < 0) {
        return -1;
    }
    // Its name says it all; a disk too full for this text leaves it empty.
    static constexpr char text[] = "the extractor did not vouch for every member\n";
    (void)dos::write(handle, text, sizeof text - 1);
    dos::close(handle);
    return 0;
}

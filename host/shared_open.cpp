/*
 * Opens files under DOS sharing modes, retrying while access is refused, and wraps handle
 * operations so that they tolerate the invalid handle. open_shared tries once, gives up if the
 * path does not exist, and otherwise alternates delays with time-slice releases between further
 * tries. The counters restart with each open.
 */
#include "host/shared_open.h"

#include "host/multitasker.h"
#include "host/shared_open_internal.h"
#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/dos/process.h"

SharedOpenCounts shared_open_counts;

namespace {

constexpr int retry_limit = 100;
constexpr unsigned retry_wait_ms = 10;

// Deny read and write for anything that may write, deny write otherwise,
// so that readers share the file and a writer has it alone.
int sharing_mode(int access, int permission) {
    // The permission counts as well: open_read with perm_write still denies all sharing.
    bool writes = (access & (dos::open_write | dos::open_read_write)) != 0 ||
                  (permission & dos::perm_write) != 0;
    return writes ? dos::share_deny_all : dos::share_deny_write;
}

int attempt(const char* path, int access, int permission) {
    ++shared_open_counts.attempts;
    return dos::open(path, access, permission);
}

void wait_a_moment() {
    ++shared_open_counts.waits;
    dos::delay(retry_wait_ms);
}

} // namespace

void reset_shared_open_counts() {
    shared_open_counts = SharedOpenCounts{};
}

int open_shared(const char* path, int access, int permission) {
    reset_shared_open_counts();
    int mode = access | sharing_mode(access, permission);
    int handle = attempt(path, mode, permission);
    if (handle >= 0) {
        return handle;
    }
    if (dos::access(path, 0) != 0) {
        return invalid_handle; // nothing there: no point waiting for it
    }
    wait_a_moment();
    for (int count = 1;; ++count) {
        handle = attempt(path, mode, permission);
        if (handle >= 0) {
            return handle;
        }
        // Only refused access earns another try. If it stays refused, 100 tries here and the first
        // one make 101 attempts, with 51 waits (510 ms) and 49 releases.
        if (dos::error != dos::err_access || count >= retry_limit) {
            return invalid_handle;
        }
        if (count % 2 == 1) {
            wait_a_moment();
        } else {
            ++shared_open_counts.releases;
            // With no multitasker detected this returns at once, so the next try follows without a
            // pause.
            release_time_slice();
        }
    }
}

int close_guarded(int handle) {
    if (handle != invalid_handle) {
        dos::close(handle);
    }
    // A caller can assign this result to its handle variable, which makes a second close do
    // nothing.
    return invalid_handle;
}

int read_guarded(int handle, void* buffer, unsigned count) {
    if (handle == invalid_handle) {
        return -1;
    }
    return dos::read(handle, buffer, count);
}

int write_guarded(int handle, const void* buffer, unsigned count) {
    if (handle == invalid_handle) {
        return -1;
    }
    return dos::write(handle, buffer, count);
}

int32_t seek_guarded(int handle, int32_t offset, int origin) {
    if (handle == invalid_handle) {
        return -1;
    }
    return dos::lseek(handle, offset, origin);
}

#include "platform/dos/files.h"

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dir_index.h"
#include "platform/dos/errors.h"
#include "platform/dos/path_resolve.h"

namespace dos {

namespace {

int fail_errno() {
    error = from_host_errno(errno);
    return -1;
}

int host_access_flags(int access) {
    if ((access & open_read_write) != 0) {
        return O_RDWR;
    }
    if ((access & open_write) != 0) {
        return O_WRONLY;
    }
    return O_RDONLY;
}

// The lock a sharing mode asks for, or 0 for none.
int lock_for(int access) {
    switch (access & 0x0070) {
    case share_deny_all:
    case share_deny_read:
        return LOCK_EX;
    case share_deny_write:
        return LOCK_SH;
    default:
        return 0; // compatibility mode and deny-none take no lock
    }
}

int flock_retrying(int fd, int operation) {
    int result = 0;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

int open(const char* path, int access, int permission) {
    ResolvedPath resolved;
    Resolve mode = (access & open_create) != 0 ? Resolve::create : Resolve::existing;
    if (resolve_path(path, mode, false, resolved) != 0) {
        return -1;
    }
    // Truncation waits until the lock is held: a file another node holds
    // must not be emptied by an open that then fails. O_NONBLOCK keeps a
    // FIFO from stalling the open; it is cleared again below.
    int flags = host_access_flags(access) | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    if ((access & open_create) != 0) {
        flags |= O_CREAT;
    }
    if ((access & open_exclusive) != 0) {
        flags |= O_EXCL;
    }
    if ((access & open_append) != 0) {
        flags |= O_APPEND;
    }
    mode_t create_mode = (permission & perm_write) != 0 ? 0666 : 0444;
    if (resolved.missing) {
        index_before_change(resolved.dir);
    }
    int fd = -1;
    do {
        fd = ::open(resolved.host.c_str(), flags, create_mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return fail_errno(); // a symlink as last component gives ELOOP: access denied
    }
    if (resolved.missing) {
        index_note_added(resolved.dir, resolved.name);
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISCHR(st.st_mode))) {
        ::close(fd);
        error = err_access; // directories, FIFOs and sockets are no files to DOS
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // flock locks belong to the open file description, so a second open in
    // this very process conflicts with the first as on DOS. Over NFS flock
    // is emulated with byte-range locks and does not behave this way.
    int lock = lock_for(access);
    if (lock != 0 && flock_retrying(fd, lock | LOCK_NB) != 0) {
        int host_errno = errno;
        ::close(fd);
        error = host_errno == EWOULDBLOCK ? err_access : from_host_errno(host_errno);
        return -1;
    }
    if ((access & open_truncate) != 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
        int host_errno = errno;
        ::close(fd);
        error = from_host_errno(host_errno);
        return -1;
    }
    return fd;
}

int close(int handle) {
    if (handle < 0) {
        error = err_bad_handle;
        return -1;
    }
    if (::close(handle) != 0 && errno != EINTR) {
        return fail_errno();
    }
    return 0;
}

int read(int handle, void* buffer, unsigned count) {
    size_t wanted = count > INT_MAX ? INT_MAX : count;
    ssize_t got = 0;
    do {
        got = ::read(handle, buffer, wanted);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return fail_errno();
    }
    return static_cast<int>(got);
}

int write(int handle, const void* buffer, unsigned count) {
    size_t wanted = count > INT_MAX ? INT_MAX : count;
    const char* bytes = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < wanted) {
        ssize_t put = ::write(handle, bytes + done, wanted - done);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (done > 0) {
                break; // DOS reports the bytes that did reach the file
            }
            return fail_errno();
        }
        if (put == 0) {
            break;
        }
        done += static_cast<size_t>(put);
    }
    return static_cast<int>(done);
}

int32_t lseek(int handle, int32_t offset, int origin) {
    int whence = origin == seek_set ? SEEK_SET : origin == seek_cur ? SEEK_CUR : SEEK_END;
    if (origin < seek_set || origin > seek_end) {
        error = err_invalid;
        return -1;
    }
    off_t position = ::lseek(handle, offset, whence);
    if (position < 0) {
        return fail_errno();
    }
    if (position > INT32_MAX) {
        error = err_invalid; // beyond what a 32-bit DOS position holds
        return -1;
    }
    return static_cast<int32_t>(position);
}

int32_t filelength(int handle) {
    struct stat st {};
    if (fstat(handle, &st) != 0) {
        return fail_errno();
    }
    if (st.st_size > INT32_MAX) {
        error = err_invalid;
        return -1;
    }
    return static_cast<int32_t>(st.st_size);
}

int chsize(int handle, int32_t size) {
    if (size < 0) {
        error = err_invalid;
        return -1;
    }
    int result = 0;
    do {
        result = ::ftruncate(handle, size);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        return fail_errno();
    }
    return 0;
}

int lock_exclusive(int handle) {
    if (flock_retrying(handle, LOCK_EX) != 0) {
        return fail_errno();
    }
    return 0;
}

int try_lock_exclusive(int handle) {
    if (flock_retrying(handle, LOCK_EX | LOCK_NB) != 0) {
        int host_errno = errno;
        error = host_errno == EWOULDBLOCK ? err_access : from_host_errno(host_errno);
        return -1;
    }
    return 0;
}

int unlock(int handle) {
    if (flock_retrying(handle, LOCK_UN) != 0) {
        return fail_errno();
    }
    return 0;
}

bool is_running_program(const char* path) {
    ResolvedPath resolved;
    if (resolve_path(path, Resolve::existing, false, resolved) != 0) {
        return false;
    }
    struct stat file {};
    struct stat self {};
    return ::stat(resolved.host.c_str(), &file) == 0 && ::stat("/proc/self/exe", &self) == 0 &&
           file.st_dev == self.st_dev && file.st_ino == self.st_ino;
}

} // namespace dos

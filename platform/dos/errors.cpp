#include "platform/dos/errors.h"

#include <cerrno>

namespace dos {

int error = err_none;

int from_host_errno(int host_errno) {
    switch (host_errno) {
    case 0:
        return err_none;
    case ENOENT:
    case ENAMETOOLONG: // a path too long for the host names nothing it could reach
        return err_not_found;
    case ENOTDIR:
        return err_path_not_found;
    case EMFILE:
    case ENFILE:
        return err_too_many_open;
    case EBADF:
        return err_bad_handle;
    case ENOMEM:
    case EAGAIN:
        return err_no_memory;
    case ENOEXEC:
        return err_bad_format;
    case EINVAL:
        return err_invalid;
    case EEXIST:
        return err_exists;
    default:
        // EACCES, EPERM, EROFS, ETXTBSY, ELOOP (a symlink that is never
        // followed), EISDIR, EBUSY, EIO, ENOSPC...: DOS folds them all into
        // access denied, so a caller sees the class it can act on.
        return err_access;
    }
}

} // namespace dos

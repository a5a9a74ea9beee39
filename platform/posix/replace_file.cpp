#include "platform/posix/replace_file.h"

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/write_new.h"

namespace posix {

namespace {

// The directory part of a path, its last slash included ("" for a bare name).
std::string directory_part(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Gives up a temporary: closes it when still open and removes it, keeping
// the errno of what failed.
int abandon(int fd, const std::string& temporary) {
    const int failure = errno;
    if (fd >= 0) {
        close(fd);
    }
    unlink(temporary.c_str());
    errno = failure;
    return -1;
}

void set_fault(CopyFault* fault, CopyFault what) {
    if (fault != nullptr) {
        *fault = what;
    }
}

// The steps after the contents are in: fsync, close, check, rename.
int finish_replacement(int fd, const std::string& temporary, const std::string& path,
                       const Sibling& how, const ReplaceCheck& check, CopyFault* fault) {
    if (how.sync && fsync(fd) != 0) {
        set_fault(fault, CopyFault::write);
        return abandon(fd, temporary);
    }
    if (close(fd) != 0) {
        set_fault(fault, CopyFault::write);
        return abandon(-1, temporary);
    }
    if (check && !check(temporary)) {
        return abandon(-1, temporary);
    }
    if (rename_into_place(temporary, path) != 0) {
        set_fault(fault, CopyFault::write);
        return -1;
    }
    return 0;
}

} // namespace

int open_sibling(const std::string& path, const Sibling& how, std::string& temporary) {
    std::string made;
    int fd = -1;
    if (how.fixed_path.empty()) {
        fd = create_unique(path + ".kro-", how.suffix, made);
    } else {
        // Only a name in the same directory is renamed over the file in one
        // step; the file's own name would be removed here.
        if (directory_part(how.fixed_path) != directory_part(path) || how.fixed_path == path ||
            how.fixed_path.back() == '/') {
            errno = how.fixed_path == path ? EINVAL : EXDEV;
            return -1;
        }
        unlink(how.fixed_path.c_str());
        made = how.fixed_path;
        fd = create_new(made, how.mode);
    }
    if (fd < 0) {
        return -1;
    }
    if (fchmod(fd, how.mode) != 0) {
        return abandon(fd, made);
    }
    temporary = made;
    return fd;
}

int rename_into_place(const std::string& temporary, const std::string& path) {
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        return abandon(-1, temporary);
    }
    return 0;
}

int replace_file(const std::string& path, const std::string& bytes, const Sibling& how,
                 const ReplaceCheck& check) {
    std::string temporary;
    const int fd = open_sibling(path, how, temporary);
    if (fd < 0) {
        return -1;
    }
    if (write_all(fd, bytes) != 0) {
        return abandon(fd, temporary);
    }
    return finish_replacement(fd, temporary, path, how, check, nullptr);
}

int replace_file_from(const std::string& path, int from_fd, const Sibling& how, CopyFault* fault,
                      const ReplaceCheck& check) {
    set_fault(fault, CopyFault::none);
    std::string temporary;
    const int fd = open_sibling(path, how, temporary);
    if (fd < 0) {
        set_fault(fault, CopyFault::create);
        return -1;
    }
    if (copy_stream(from_fd, fd, fault) != 0) {
        return abandon(fd, temporary);
    }
    return finish_replacement(fd, temporary, path, how, check, fault);
}

} // namespace posix

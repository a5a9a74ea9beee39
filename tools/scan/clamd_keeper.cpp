#include "tools/scan/clamd_keeper.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/child_process.h"
#include "tools/scan/clam_setup.h"

namespace tools {

namespace {

struct Watch {
    pid_t first_parent = 0; // the SCAN that started the keeper
    pid_t run = 0;          // the run it is handed to when that SCAN ends
    bool handed = false;
    std::string state;
    dev_t device = 0;
    ino_t inode = 0;
};

// Asked about ten times a second while clamd runs: false ends it.
bool keep_running(void* context) {
    Watch& watch = *static_cast<Watch*>(context);
    if (!watch.handed && getppid() != watch.first_parent) {
        // Handed on: to the run, or the run is gone already. From now on
        // the run's end is ours (the signal is armed before the check, so
        // no end of it can fall between the two).
        if (getppid() != watch.run || prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 ||
            getppid() != watch.run) {
            return false;
        }
        watch.handed = true;
    }
    // The upload ends when its state directory goes.
    struct stat info {};
    return lstat(watch.state.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_dev == watch.device && info.st_ino == watch.inode;
}

} // namespace

bool is_clamd_keeper(const char* argv0) {
    if (argv0 == nullptr) {
        return false;
    }
    const char* slash = strrchr(argv0, '/');
    return strcmp(slash != nullptr ? slash + 1 : argv0, clamd_keeper_name) == 0;
}

int clamd_keeper_main(int argc, char** argv) {
    if (argc != 4) {
        return 2;
    }
    Watch watch;
    watch.first_parent = getppid();
    watch.run = static_cast<pid_t>(std::atol(argv[1]));
    watch.state = argv[2];
    struct stat info {};
    if (watch.run <= 1 || lstat(watch.state.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return 2;
    }
    watch.device = info.st_dev;
    watch.inode = info.st_ino;
    const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null_fd < 0) {
        return 2;
    }
    std::string option = std::string("--config-file=") + argv[3];
    std::string name = "clamd";
    char* clamd_argv[] = {name.data(), option.data(), nullptr};
    dos::ChildSpec spec;
    spec.host_program = clamd_program;
    spec.argv = clamd_argv;
    spec.stdin_fd = null_fd;
    spec.stdout_fd = null_fd;
    spec.stderr_fd = null_fd;
    spec.keep_going = keep_running;
    spec.keep_going_context = &watch;
    dos::ChildResult result;
    const int started = dos::run_child(spec, result);
    close(null_fd);
    return started == 0 ? 0 : 1;
}

} // namespace tools

#include "platform/dos/process.h"

#include <csignal>
#include <cstdlib>

#include "platform/posix/standard_handles.h"

namespace dos {

const char* getenv(const char* name) {
    return name == nullptr ? nullptr : ::getenv(name);
}

void exit_process(int status) {
    std::exit(status);
}

void init_process() {
    posix::hold_standard_handles();
    // A caller who hangs up is noticed through the carrier; the run goes
    // on locally instead of dying on a write to a closed link.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
}

} // namespace dos

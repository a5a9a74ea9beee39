#include "platform/dos/process.h"

#include <csignal>
#include <cstdlib>

namespace dos {

const char* getenv(const char* name) {
    return name == nullptr ? nullptr : ::getenv(name);
}

void exit_process(int status) {
    std::exit(status);
}

void init_process() {
    // A caller who hangs up is noticed through the carrier; the run goes
    // on locally instead of dying on a write to a closed link.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGHUP, SIG_IGN);
}

} // namespace dos

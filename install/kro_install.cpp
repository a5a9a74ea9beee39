// kro-install: writes the settings record behind a copy of the program.
//
// A running executable cannot be opened for writing on Linux, so the
// program cannot append its own record the first time a board runs it as
// KRO-SCAN.EXE. The install step does it once, on the copy the board runs.

#include <cstdio>

#include "platform/console/console.h"
#include "platform/dos/process.h"
#include "platform/pc/machine.h"
#include "session/settings_record.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kro-install PATH-OF-KRO-SCAN.EXE\n");
        return 2;
    }
    dos::init_process();
    pc::boot();
    if (install_settings_record(argv[1]) != 0) {
        std::fprintf(stderr,
                     "kro-install: cannot write the settings record of %s "
                     "(missing, running, or not writable)\n",
                     argv[1]);
        return 1;
    }
    return 0;
}

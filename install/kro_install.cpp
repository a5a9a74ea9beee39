// kro-install: sets KRO-SCAN up.
//
//   kro-install --wwiv5 WWIV_ROOT   the scanner's home inside a WWIV 5 board
//                                   and the board's upload event, then the
//                                   check below
//   kro-install --synchronet CTRL   the scanner's home beside a Synchronet
//                                   board's ctrl/ and its upload testers,
//                                   then the check below
//   kro-install --check ROOT        looks at the board (WWIV 5 or Synchronet)
//                                   as its event will see it: one line per
//                                   check, ok, warn or FAIL
//   kro-install PATH                writes the settings record behind a copy
//                                   of the program at PATH
//
// A running executable cannot be opened for writing on Linux, so the
// program cannot append its own record the first time a board runs it as
// KRO-SCAN.EXE. The install step does it once, on the copy the board runs.

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "install/board_setup.h"
#include "install/check_board.h"
#include "install/check_sbbs.h"
#include "install/check_wwiv5.h"
#include "install/payload.h"
#include "install/sbbs_setup.h"
#include "platform/dos/process.h"
#include "platform/pc/machine.h"
#include "platform/posix/own_directory.h"
#include "session/settings_record.h"

int main(int argc, char** argv) {
    dos::init_process(); // first: no file may take a closed standard handle's place
    const bool wwiv5 = argc == 3 && std::strcmp(argv[1], "--wwiv5") == 0;
    const bool synchronet = argc == 3 && std::strcmp(argv[1], "--synchronet") == 0;
    const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (!wwiv5 && !synchronet && !check && (argc != 2 || argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: kro-install --wwiv5 WWIV_ROOT\n"
                             "       kro-install --synchronet SBBS_CTRL_DIR\n"
                             "       kro-install --check ROOT\n"
                             "       kro-install PATH-OF-KRO-SCAN.EXE\n");
        return 2;
    }
    pc::boot();
    if (wwiv5 || synchronet || check) {
        Payload payload;
        std::string tried;
        const bool found = find_payload(posix::own_directory(), payload, tried) == 0;
        if (check) {
            return check_board(argv[2], payload, found, tried, stdout);
        }
        if (!found) {
            std::fprintf(stderr, "kro-install: the programs to install are not beside me: %s\n",
                         tried.c_str());
            return 1;
        }
        if ((synchronet ? set_up_synchronet(argv[2], payload) : set_up_board(argv[2], payload)) !=
            0) {
            return 1;
        }
        // The set-up is done whatever the check finds: what FAILs is left
        // to the sysop, and the check says what to do.
        std::printf("\n");
        char ctrl[PATH_MAX] = {};
        if (!synchronet) {
            check_wwiv5_board(argv[2], payload, found, tried, stdout);
        } else if (realpath(argv[2], ctrl) != nullptr) {
            check_synchronet_board(ctrl, payload, found, tried, stdout);
        }
        return 0;
    }
    if (install_settings_record(argv[1]) != 0) {
        std::fprintf(stderr,
                     "kro-install: cannot write the settings record of %s "
                     "(missing, running, or not writable)\n",
                     argv[1]);
        return 1;
    }
    return 0;
}

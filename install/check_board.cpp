/*
 * Sends a root to one of two checks: Synchronet's when the root has no wwiv.ini and a ctrl
 * directory is found for it, WWIV 5's otherwise, and hands back that check's status.
 */
#include "install/check_board.h"

#include <sys/stat.h>

#include "install/check_sbbs.h"
#include "install/check_wwiv5.h"

int check_board(const std::string& root, const Payload& payload, bool payload_found,
                const std::string& tried, FILE* out) {
    struct stat info {};
    std::string ctrl;
    if (stat((root + "/wwiv.ini").c_str(), &info) != 0 && synchronet_ctrl_of(root, ctrl)) {
        return check_synchronet_board(ctrl, payload, payload_found, tried, out);
    }
    const int status = check_wwiv5_board(root, payload, payload_found, tried, out);
    // A root of neither kind has already failed as WWIV 5, so this only adds the second reason;
    // the status stays as it was.
    if (status != 0 && stat((root + "/wwiv.ini").c_str(), &info) != 0) {
        std::fprintf(out,
                     "      nor is it a Synchronet board: neither %s nor %s/ctrl holds "
                     "main.ini and file.ini\n",
                     root.c_str(), root.c_str());
    }
    return status;
}

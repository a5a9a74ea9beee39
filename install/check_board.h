#pragma once
// kro-install --check ROOT: the board at ROOT, whichever it is: a WWIV 5
// board by its wwiv.ini, else a Synchronet board by its ctrl directory
// (ROOT itself, or ROOT/ctrl), each checked as its own event sees it.

#include <cstdio>
#include <string>

#include "install/payload.h"

// 0 when nothing FAILs, else 1.
int check_board(const std::string& root, const Payload& payload, bool payload_found,
                const std::string& tried, FILE* out);

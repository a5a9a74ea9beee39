#pragma once
// What the caller sees of a colour request, as literal pieces of the
// expected byte streams (ANSI scheme: action 33, pass 37, info 32, fail 31).

#define IN_ACTION "\x1b[1m\x1b[33m"
#define IN_PASS "\x1b[1m\x1b[37m"
#define IN_FAIL "\x1b[1m\x1b[31m"
#define IN_INFO "\x1b[32m\x1b[1m"
#define IN_RESET "\x1b[0m"

// The child runner's report for a tool that is on no search path.
#define NOT_FOUND(tool) tool " not found in current directory,\n\ror in any PATH directory.\n\r"

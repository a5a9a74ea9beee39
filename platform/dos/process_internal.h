#pragma once
// Shared by spawn() and the command interpreter, not part of the layer's
// interface.

#include <string>

#include "platform/dos/child_process.h"

namespace dos {

// Finds the program `name` the way spawn() does and puts its host path in
// `found`. Returns 0, or -1 with dos::error (err_not_found, err_access).
int find_program(const char* name, std::string& found);

// The DOS return-code word of a child that ran: the exit code in the low
// byte after a normal end; after a signal, termination type 2 in the high
// byte and the signal number in the low byte (0x0200 | signal), so never 0.
int return_word(const ChildResult& result);

// Runs the program found at `host_program` with the given descriptors
// (-1: the defaults of run_child) and returns its return-code word, or -1
// with dos::error.
int run_found(const char* host_program, char* const argv[], int in_fd, int out_fd, int err_fd);

} // namespace dos

#pragma once
// What an exit-status board hands the event on its tester line, as
// kro-install --synchronet writes the two lines for Synchronet:
//
//   EVENT %# %1 %H %z %F             judge: node, user number, the caller's
//                                    socket, the text directory, the upload
//   EVENT --confirm %# %z %F         confirm: node, text directory, upload
//
// Nothing the caller chose reaches the line but the upload's path, and that
// unquoted (%F): the board then runs the line without a shell, splitting it
// at every space, so the path's words are joined back with one space each.
// The name is checked against the one the board wrote for this node
// (SBBSNODE/sbbsfile.nam): a line cut at the board's length limit never
// names another file.

#include <cstdint>
#include <string>

struct StatusCall {
    bool confirm = false;  // the second line: did the first one pass this upload?
    int16_t instance = 0;  // the node
    std::string node_text; // "001"
    long user_number = 0;  // judge only
    int caller_fd = -1;    // judge only: the node's socket to the caller, else -1
    std::string text_dir;  // host directory, no trailing "/"
    std::string upload;    // the upload's host path
    std::string file_name; // its name in its directory
};

// 0 when the call names a node and an upload; -1 with `problem` set. With
// `problem` set and 1 returned, the upload is known (`upload`) but the rest
// of the call is not usable: it is to be kept in the quarantine.
int read_status_call(int argc, char** argv, StatusCall& call, std::string& problem);

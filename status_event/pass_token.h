#pragma once
// How the second tester line learns that the first one passed the upload.
//
// Synchronet reads a tester killed by a signal as a pass (it takes the
// status with WEXITSTATUS), and goes on to the next tester of the
// extension. So the judge, after it put a passed upload back, writes a
// token naming that very file (path, device, inode, size, times), and the
// second line, the confirm, lets the upload through only when the file
// under that path is the one the token names. A judge killed at any moment
// before that leaves no token: the confirm answers non-zero, and the board
// adds nothing to its file base.
//
//   <home>/held/<node>.pass

#include <string>

std::string pass_token_path(const std::string& home, const std::string& node_text);

// Writes the token for the file at `upload`, through a name of its own and
// a rename. 0, or -1 with `problem` set.
int write_pass_token(const std::string& token, const std::string& upload, std::string& problem);

// Whether the token names the file now at `upload`. The token is removed
// either way: it serves one upload.
bool take_pass_token(const std::string& token, const std::string& upload);

// Removes a token an earlier run left.
void drop_pass_token(const std::string& token);

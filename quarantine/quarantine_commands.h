#pragma once
// kro-quarantine's commands on a board's quarantine directory: what is
// held, one upload's record, putting an upload back where it came from,
// deleting it. An upload is never overwritten, nor lost but by delete: a
// release that finds a file under the upload's name leaves both as they
// are, and the record goes only once the upload is back whole.
//
// Each writes its report to `out` and its failure to `err`, and returns 0,
// or 1 when it could not be done.

#include <cstdio>
#include <string>

int list_held(const std::string& dir, FILE* out, FILE* err);
int show_held(const std::string& dir, const std::string& id, FILE* out, FILE* err);
// `home`: the scanner's home, beside which a board keeps what tells how it
// lists a released file (quarantine/board_listing.h).
int release_held(const std::string& dir, const std::string& home, const std::string& id, FILE* out,
                 FILE* err);
int delete_held(const std::string& dir, const std::string& id, FILE* out, FILE* err);

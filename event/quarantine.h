#pragma once
// Moves an upload out of the file area into the board's quarantine
// directory, whole, under a name no other node or earlier upload has:
// "YYYYMMDD-HHMMSS-nNNN-NAME", with "-K" added while that is taken. Nothing
// there is ever replaced. Across file systems the upload is copied whole
// under a temporary name first, then given its name, then removed.

#include <string>

// Copies the upload whole into the quarantine directory under a hidden
// name of this process before KRO-SCAN runs: the run may stamp a comment
// into an upload it then fails, and quarantine keeps what was uploaded.
// 0 with `held` set, or -1 with `problem` set.
int hold_copy(const std::string& upload, const std::string& quarantine_dir,
              const std::string& node_text, std::string& held, std::string& problem);

// Gives the held copy its quarantine name (see above) and removes the
// upload. 0 with `where` set, or -1 with `problem` set.
int keep_held_copy(const std::string& held, const std::string& upload,
                   const std::string& quarantine_dir, const std::string& node_text,
                   const std::string& name, std::string& where, std::string& problem);

// Moves the upload itself (no held copy). 0 when the upload has left its place and is kept at
// `where`; -1 with `problem` set when it could not be kept (the upload may still be there).
int move_to_quarantine(const std::string& upload, const std::string& quarantine_dir,
                       const std::string& node_text, const std::string& name, std::string& where,
                       std::string& problem);

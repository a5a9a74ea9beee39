#pragma once
// The hold: from the moment an event starts until the upload has passed,
// the upload is out of the board's sight. It is moved into the scanner's
// home and judged there, and put back under its own name only on a pass;
// an event that ends at any moment (killed, stopped, out of memory) leaves
// nothing the board lists, and the upload's bytes kept.
//
//   <home>/held/<node>/NAME        the upload while it is judged (drive U)
//   <home>/held/<node>/.uploaded   its bytes as uploaded, copied whole
//                                  before KRO-SCAN may stamp the upload
//   <home>/held/<node>/.partial    a copy being made, never the only one
//   <home>/held/<node>/.from       the upload's place on the board, and the
//                                  hidden names a move across file systems
//                                  uses there, written before anything moves
//
// Within one file system the upload moves in by one rename. Where the home
// lies on another one, it is first renamed in its own directory to a name
// the board never lists (".kro-scan-in.<node>.NAME"), copied whole into the
// hold, and only then removed; it goes back the same way
// (".kro-scan-out.<node>.NAME"). No move or copy ever replaces a file.
//
// The node's held directory is locked while an event uses it, and the next
// event of the node moves whatever an ended one left there to the
// quarantine, never deleting it (only an unfinished copy of a file it keeps
// goes).

#include <string>
#include <vector>

#include "event/quarantine.h"

struct UploadHold {
    std::string dir;       // <home>/held/<node>: drive U while the upload is judged
    std::string node_text; // "001"
    std::string origin;    // the upload's host path on the board
    std::string name;      // its name there, and in the hold
    bool held = false;     // the upload is in the hold, at dir/name
    bool copied = false;   // its bytes as uploaded are kept beside it
    int lock_fd = -1;      // the held directory, locked while the hold is open
};

// Opens the node's hold in the scanner's home: its held directory made and
// locked (an event of the node that still runs is waited for, up to `wait_s`
// seconds), and whatever an ended event left there moved to the quarantine
// of `entry` (its dir and node; the name is the left file's), one line for
// the sysop per file in `recovered`. 0; -1 with `problem` set when the hold
// cannot be used (then nothing of this upload may go into it).
int open_hold(const std::string& home, const std::string& node_text, unsigned wait_s,
              const QuarantineEntry& entry, std::vector<std::string>& recovered, UploadHold& hold,
              std::string& problem);

// Moves the plain file at `origin` (a directory, "/", a name) into the
// open hold and copies its bytes as uploaded beside it. 0 when both are
// done; -1 with `problem` set, `hold.held` saying whether the upload is in
// the hold or still at `origin`.
int hold_upload(UploadHold& hold, const std::string& origin, std::string& problem);

// The held upload's host path.
std::string held_path(const UploadHold& hold);

// After a pass: the copy as uploaded goes and the upload goes back under its
// own name, replacing nothing. 0 when it is back; 1 when a file took its
// name meanwhile (that file stays as it is, the upload stays held); -1 with
// `problem` set when it could not be put back (it stays held).
int release_upload(UploadHold& hold, std::string& problem);

// After a failure: the bytes as uploaded (the copy, else the held upload
// itself) go to the quarantine of `entry`, and the hold is emptied. 0 with
// `where` set; -1 with `problem` set when they could not be kept (they
// stay in the hold, out of the board's sight).
int quarantine_held(UploadHold& hold, const QuarantineEntry& entry, std::string& where,
                    std::string& problem);

// Unlocks the node's held directory.
void close_hold(UploadHold& hold);

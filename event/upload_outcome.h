#pragma once
// What becomes of an upload once it is judged, and what the sysop is told.
// One that passed goes back from the hold under its own name; one that
// failed goes to the quarantine (its bytes as uploaded); one that passed
// but cannot go back (a file took its name meanwhile) goes there too. An
// upload that was never held is settled where it lies, and only when it
// can be kept nowhere is it deleted all the same, so that the file area
// never keeps it.

#include <string>

#include "event/upload_hold.h"
#include "event/verdict.h"

struct UploadSettlement {
    std::string program;        // the event's own name on the console
    std::string node;           // "node 1", for the console and the system log
    std::string log_path;       // the node's sysop log; empty: none
    std::string upload;         // the upload's host path on the board
    std::string file_name;      // its name, as the logs give it
    std::string quarantine_dir; // empty when the scanner's home is not known
    std::string node_text;      // "001"
    UploadHold* hold = nullptr; // the node's open hold, or null
    // The upload's record in the quarantine as the board tells it: the
    // node, the caller, the directory it came from, the board; why it
    // failed and what was found come from the judgement.
    protocol::QuarantineRecord about;
};

enum class Settled {
    stayed,      // passed: the upload is under its name on the board
    quarantined, // failed and kept in the quarantine, gone from the board
    held_back,   // failed, could not be quarantined, out of sight in the hold
    deleted,     // failed, could be kept nowhere, and is gone from the board
    left,        // failed, could be kept nowhere, and is still on the board
};

// Acts on the judgement and tells the sysop (event_log.h).
Settled settle_upload(const UploadSettlement& settlement, const Judgement& judgement);

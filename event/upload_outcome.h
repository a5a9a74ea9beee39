#pragma once
// What becomes of an upload once it is judged, and what the sysop is told:
// one that passed stays where it is; one that failed goes to the quarantine
// (the held copy of the bytes as uploaded, else the upload itself), and
// only when it can be kept nowhere is it deleted all the same, so that the
// file area never keeps it.

#include <string>

#include "event/verdict.h"

struct UploadSettlement {
    std::string program;        // the event's own name on the console
    std::string node;           // "node 1", for the console and the system log
    std::string log_path;       // the node's sysop log; empty: none
    std::string upload;         // the upload's host path
    std::string file_name;      // its name, as the logs give it
    std::string quarantine_dir; // empty when the scanner's home is not known
    std::string node_text;      // "001"
    std::string held;           // a copy of the bytes as uploaded, or empty
};

enum class Settled {
    stayed,      // passed: the upload is where it was
    quarantined, // failed and kept in the quarantine, gone from its place
    deleted,     // failed, could be kept nowhere, and is gone from its place
    left,        // failed, could be kept nowhere, and is still there
};

// Acts on the judgement and tells the sysop (event_log.h).
Settled settle_upload(const UploadSettlement& settlement, const Judgement& judgement);

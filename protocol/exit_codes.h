#pragma once
// Exit codes that one program gives and another reads: KRO-SCAN's to the
// BBS and the WWIV 5 event; the archiver adapters' and SCAN's to KRO-SCAN,
// and SCAN's to the event too, which runs it itself on the kinds KRO-SCAN
// passes without looking at their bytes.

#include <cstdint>

namespace protocol {

// KRO-SCAN's exit status. A failing stage sets it and nothing resets it:
// the last failure of the run wins.
enum ExitStatus : int16_t {
    exit_ok = 0,
    exit_session_or_test = 1, // session file or port unreachable; integrity test failed
    exit_virus_scan = 2,
    exit_comment = 3,
    exit_ad_removal = 4, // the highest status a stage sets
    exit_settings = 6,
    exit_no_file = 7,
};

// What an archiver adapter answers when it could not do the work: a bad
// command line, a path that names nothing, a tool that ran past its time
// or could not be started. Else 0, or the archiver's own failing code.
inline constexpr int archiver_failed = 255;

// SCAN's answers.
inline constexpr int scan_clean = 0;
inline constexpr int scan_virus = 1;
inline constexpr int scan_failed = 2; // the scan could not finish
// An extraction's note left (work_state_names.h), an encrypted file, a file
// past the scan limits: nothing that can be certified clean.
inline constexpr int scan_uncertified = 3;

} // namespace protocol

#pragma once
// What kro-quarantine tells the sysop once an upload is back in its
// directory: the board lists it only when its own means add it to the
// file area, and those differ from board to board.
//
//   WWIV 5       the sysop's //UPLOAD at the transfer prompt of that
//                directory, which runs the upload event on it again
//   Synchronet   the board's addfiles script by jsexec, for the
//                directory's internal code (-dir=) and the one file name
//                (-file=); it runs no tester, so the upload is not judged
//                again
//
// A command shown to be pasted into a shell holds the caller's file name
// and alias only as shell_word() quotes them.

#include <string>

#include "protocol/quarantine_record.h"

// The lines for `record`, an upload just released from the scanner's home
// `home` (a Synchronet board's ctrl/ lies beside it).
std::string listing_hint(const protocol::QuarantineRecord& record, const std::string& home);

// `text` as one word of a POSIX shell: as it is when it holds only letters,
// digits and "_-.,/:=+@%", else in single quotes (each quote in it as
// '\''). Empty for an empty text and for one with a control character,
// which no command is shown with.
std::string shell_word(const std::string& text);

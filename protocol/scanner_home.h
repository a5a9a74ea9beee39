#pragma once
// The scanner's home as kro-install lays it out and the WWIV 5 event finds
// it: KRO-SCAN.EXE with its settings record (settings_record.h), the six
// adapters (tool_names.h), the event itself, the settings file, the
// quarantine and the uploads held while they are judged.

namespace protocol {

// The program, as the event starts it and as it opens its own file for its
// settings record.
inline constexpr char program_file_name[] = "KRO-SCAN.EXE";

// The folder that keeps every upload the event did not let stay (unless
// the board's settings put the quarantine elsewhere).
inline constexpr char quarantine_folder[] = "quarantine";

// The folder an event holds the upload in while it is judged, out of the
// board's sight: one folder per node below it, named by the node ("001").
inline constexpr char held_folder[] = "held";

// The board's settings file (board_settings.h), which kro-install writes
// once and the events read before each upload.
inline constexpr char settings_file_name[] = "kro-scan.conf";

} // namespace protocol

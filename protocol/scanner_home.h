#pragma once
// The scanner's home as kro-install lays it out and the WWIV 5 event finds
// it: KRO-SCAN.EXE with its settings record (settings_record.h), the six
// adapters (tool_names.h), the event itself and the quarantine.

namespace protocol {

// The program, as the event starts it and as it opens its own file for its
// settings record.
inline constexpr char program_file_name[] = "KRO-SCAN.EXE";

// The folder that keeps every upload the event did not let stay.
inline constexpr char quarantine_folder[] = "quarantine";

} // namespace protocol

#pragma once
// The scanner's home as every board's set-up makes it: KRO-SCAN.EXE with
// its settings record (a record already there is kept), the six adapters,
// the board's event program, the quarantine, the held uploads and the
// board's settings file (a file already there is kept); and the small file
// helpers the set-ups share.
//
//   HOME/KRO-SCAN.EXE   the program, with its settings record
//   HOME/ARJ ... SCAN   the six adapters (copies of kro-tool)
//   HOME/EVENT          the board's event program
//   HOME/quarantine/    where failed uploads are kept
//   HOME/held/          uploads while they are judged
//   HOME/kro-scan.conf  the board's settings, which the event reads before
//                       each upload

#include <string>
#include <vector>

#include <sys/stat.h>

namespace install {

// "kro-install: WHAT" on standard error; 1.
int fail(const std::string& what);

std::string error_text();

// The whole file into `bytes`.
bool read_file(const std::string& path, std::string& bytes);

// A file of its own under `path`, whatever an earlier run left there, in
// the mode given whatever the umask, on the disk before it is relied on.
bool write_file(const std::string& path, const std::string& bytes, mode_t mode);

// When run as root, what it made belongs to the board's owner (`owner`,
// the board's own configuration file): the BBS writes the session file,
// the work directory, the settings record, the quarantine and the held
// uploads as that user.
void give_to_board_owner(const std::vector<std::string>& paths, const struct stat& owner);

struct HomeMade {
    bool record_kept = false;       // KRO-SCAN.EXE kept the record it had
    bool settings_kept = false;     // kro-scan.conf was there and stays as it was
    std::vector<std::string> paths; // everything made, for give_to_board_owner
};

// Makes the home at `home` with the program `program`, the adapters as
// copies of `tool`, and `event` copied under `event_name`. 0, or -1 with
// `problem` set.
int make_scanner_home(const std::string& home, const std::string& program, const std::string& tool,
                      const std::string& event, const std::string& event_name, HomeMade& made,
                      std::string& problem);

// What the set-up prints about the home.
void print_home(const std::string& home, const std::string& event_name, const HomeMade& made);

} // namespace install

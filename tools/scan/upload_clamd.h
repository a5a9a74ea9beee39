#pragma once
// The upload's own clamd. Without a daemon of the board's, SCAN would run
// clamscan, which loads every signature, on each call; and the nested
// search calls SCAN once per nested archive, seconds each with a full
// database. So the first SCAN of a work directory in an upload starts a
// clamd of the run's own, on a unix socket in the work directory's state
// directory, with the database clamscan would have used (KROSCAN_CLAMAV_DB
// or the system's) and a configuration of SCAN's with both alerts and the
// limits clamscan gets (clam_setup.h); every later SCAN of the upload
// hands it its files (clamdscan --fdpass). The daemon loads the signatures
// once per upload.
//
// It never outlives the upload: a keeper of ours (clamd_keeper.h) runs it
// as its child with the parent-death signal, is kept by the run through
// the layer (platform/dos/kept_children.h), which ends it when the
// program removes the state directory and when the run ends, and watches
// the state directory itself; once handed to the run it arms its own
// parent-death signal, so a run that is killed takes it along. It holds
// the run's lock, so the node's next run waits until it has gone.
//
// Only a tool started by a run (with the layer's keep channel) starts one,
// and only in a state directory that is there already: SCAN run by hand,
// or on a file named alone, runs clamscan as before.

#include <string>

namespace tools {

// Names in the state directory.
constexpr char upload_clamd_config_name[] = "clamd.conf";
constexpr char upload_clamd_socket_name[] = "clamd.sock";
constexpr char upload_clamd_database_name[] = "clamd-db";

// The configuration of the upload's clamd: its socket in `state`, its
// temporary directory `temp_dir` (clamd_temp_dir.h), signatures from
// `database_dir`, both alerts and clamscan's limits, one scanning thread,
// in the foreground, no log of its own.
std::string upload_clamd_config(const std::string& state, const std::string& database_dir,
                                const std::string& temp_dir);

// The upload's clamd for the work directory `work_dir` (host path), started
// when none answers, with the signatures at `database` (a directory or one
// file). Returns the path of its configuration, for clamdscan, or "" when
// there is none to be had (no run to keep it, no state directory, the
// daemon did not come up): SCAN then runs clamscan.
std::string upload_clamd(const std::string& work_dir, const std::string& database);

} // namespace tools

#pragma once
// Shared by the process units of this layer, not part of its interface:
// run_child (child_process) starts a child (child_start), waits for it
// (child_wait) and ends what is left of its session (child_session).

#include <string>
#include <vector>

#include <sys/types.h>

namespace dos {

struct ChildSpec;

// The descriptor a child's standard output goes to by default: the console
// device, or /dev/null while the video access switch is off. When it had
// to open one, `opened_fd` holds it for the caller to close (else -1).
// Returns -1 when /dev/null cannot be opened.
int default_output_fd(int& opened_fd);

// A child the caller waits for, or one started to be kept (kept_children.h).
enum class ChildKind { waited, kept };

// Starts the program of `spec` with the three descriptors as its 0, 1 and
// 2: a session of its own, default dispositions for every signal, an empty
// signal mask, the run's lock as descriptor 3 when the run holds one; a
// waited child also gets the parent-death signal and, from a run, the keep
// channel as descriptor 4. Returns 0, or the host errno of the step that
// failed (exec's own included).
int start_child(const ChildSpec& spec, int in_fd, int out_fd, int err_fd, pid_t& pid,
                ChildKind kind = ChildKind::waited);

enum class WaitEnd { ended, timed_out, stopped };

// Waits until the child has ended, the ChildSpec's timeout_s has passed or its
// keep_going answers false; the child is left unreaped (a zombie keeps its
// process group id from being reused).
WaitEnd wait_ended(pid_t pid, const ChildSpec& spec);

// Reaps the child, retrying an interrupted wait. 0, or -1 with errno.
int wait_retrying(pid_t pid, int& status);

// Makes this process the subreaper of its descendants (once), so that
// whatever a child leaves behind is handed to us and can be found.
void become_subreaper();

// Notes our own children just before a child starts, so that one handed
// to us from the child's tree can be told apart afterwards.
void note_children_before();

// Ends every process of the session the child leads, and whatever was
// handed to us from its tree, but for what it declared kept; the leader
// itself is left unreaped.
void kill_session(pid_t leader);

// Appends the children of every thread of process `pid` ("self": ours).
void children_of(const char* pid, std::vector<pid_t>& out);

// Waits until a process that is not our child has ended (a second at most
// for one that will not go).
void wait_gone(pid_t member);

// The keep channel (kept_children.h) as a run hands it to its children:
// the write end, to become a child's descriptor 4; -1 when this process is
// no run (it then also forgets a channel it was handed, so that none of
// its children believes it has one).
int keep_channel_for_child();

// Reads what the child that has just ended declared kept.
void take_declarations();

// True when `member`, met in the tree of the child that has just ended,
// is kept: declared by it with the start time it still carries (it is the
// run's from now on), or kept before.
bool spare_declared(pid_t member);

// Forgets what the child declared and no process of its tree took up.
void drop_declarations();

// Ends the kept processes whose directory is `host_path` or lies below it
// ("/": every one), and waits until all of each has gone.
void end_kept_within(const std::string& host_path);

} // namespace dos

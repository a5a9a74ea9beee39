#pragma once
// Shared by the process units of this layer, not part of its interface:
// run_child (child_process) starts a child (child_start), waits for it
// (child_wait) and ends what is left of its session (child_session).

#include <sys/types.h>

namespace dos {

struct ChildSpec;

// The descriptor a child's standard output goes to by default: the console
// device, or /dev/null while the video access switch is off. When it had
// to open one, `opened_fd` holds it for the caller to close (else -1).
// Returns -1 when /dev/null cannot be opened.
int default_output_fd(int& opened_fd);

// Starts the program of `spec` with the three descriptors as its 0, 1 and
// 2: a session of its own, default dispositions for every signal, an empty
// signal mask, the parent-death signal, and the run's lock as descriptor 3
// when the run holds one. Returns 0, or the host errno of the step that
// failed (exec's own included).
int start_child(const ChildSpec& spec, int in_fd, int out_fd, int err_fd, pid_t& pid);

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

// Ends every process of the session the child leads; the leader itself is
// left unreaped.
void kill_session(pid_t leader);

} // namespace dos

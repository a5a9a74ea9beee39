#pragma once
// Running programs the DOS way on the host.
//
// A child runs in a session of its own without a controlling terminal,
// with standard input /dev/null unless redirected, the signal dispositions
// reset to their defaults and none of the program's own descriptors. Its
// standard output and error go to the console device, or to /dev/null
// while the video access switch is off. No line ever reaches a shell.

namespace dos {

// Spawn with search, as the swapping spawn kit did: the current directory
// first, then each PATH directory; the name exactly as written, then with
// ".COM", then ".EXE", in that case only; the file must be executable. A
// name with a drive or directory is taken as a DOS path, without search.
// Waits for the child. Returns the DOS return-code word (exit code in the
// low byte, a non-zero termination type in the high byte when a signal
// ended the child, so never 0 then: 0x0200 | the signal number), or -1
// with dos::error: err_not_found when no program was found, err_no_memory
// when memory ran out, another DOS number otherwise (err_access for a file
// that is not executable). A name that already has an extension is tried
// as written only. `argv` is null-terminated; argv[0] is passed on as the
// child's name.
int spawn(const char* program, char* const argv[]);

// The layer's own command interpreter: splits `line` at spaces, applies
// "<file", "< file", ">file", "> file" itself (DOS paths), spawns the
// program as spawn() does and returns the program's own result, or -1
// when the program or a redirection cannot be had. Needs no COMSPEC and
// has no length limit of its own.
int system(const char* line);

// The environment, as getenv gives it.
const char* getenv(const char* name);

// Ends the process with `status`: nothing is buffered in this layer.
[[noreturn]] void exit_process(int status);

// Sets up the program itself: descriptors 0, 1 and 2 held (on /dev/null
// where they were closed, so that no file the program opens takes their
// place), SIGPIPE and SIGHUP ignored (a caller who hangs up is noticed
// through the carrier). Called first thing by main.
void init_process();

// Sleeps about `ms` milliseconds (the retry waits of a shared open).
void delay(unsigned ms);

} // namespace dos

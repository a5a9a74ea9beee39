/*
 * Sets up a board inside an outer directory that is watched, runs the scanner on it, and turns
 * what happened into data a test can compare. The constructor places the canaries before it starts
 * the watch, and outside_events() empties the queue of events, so a test drains it after its own
 * setup and again after the run. The wrappers from use_recorded_adapters() write one line per tool
 * call, read_word_record() parses those lines, and expect_plain_calls() holds them against a
 * table. snapshot() covers the board's own files: taken before and after a run, two maps show
 * every entry that changed.
 */
#include "tests/hostile/hostile_board.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/fake_tool.h"

namespace hostile {

namespace {

// The board's temporary directory is made below the outer one.
std::unique_ptr<kro_test::BbsBoard> board_below(const std::string& outer) {
    // The value is copied at once because setenv may invalidate the pointer getenv returned.
    // Afterwards the pointer serves only to tell an unset variable from an empty one.
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("TMPDIR", outer.c_str(), 1);
    // The board picks its directory while it is constructed, so TMPDIR needs to point at the outer
    // one only for this line. It is put back at once because the environment belongs to the whole
    // process.
    auto board = std::make_unique<kro_test::BbsBoard>();
    if (old != nullptr) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    return board;
}

// The part after the last slash: /tmp/a/b gives b, and a path without a slash comes back whole.
std::string base_name(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace

// The board is built from outer_.path(), so outer_ has to be declared before board_ in the class.
HostileBoard::HostileBoard() : board_(board_below(outer_.path())) {
    kro_test::write_file(outside(canary_name), canary_text);
    kro_test::write_file(outside("CANARY.TXT"), eicar());
    board_->prepare(KROSCAN_BINARY);
    // IN_NONBLOCK lets outside_events() stop when the queue is empty instead of waiting for the
    // next event. IN_CLOEXEC keeps the descriptor out of the programs the tests start.
    watch_fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_fd_ >= 0) {
        // An inotify watch is not recursive: it reports the outer directory and its direct
        // entries. What goes on deeper in the board's tree raises no event here and is left to
        // snapshot().
        inotify_add_watch(watch_fd_, outer().c_str(),
                          IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_OPEN | IN_CLOSE_WRITE |
                              IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE | IN_DELETE);
    }
}

HostileBoard::~HostileBoard() {
    if (watch_fd_ >= 0) {
        ::close(watch_fd_);
    }
}

std::vector<std::string> HostileBoard::outside_events() const {
    std::vector<std::string> events;
    // An empty list means that nothing was touched, so a missing watch has to fail the test rather
    // than look like a quiet run.
    if (watch_fd_ < 0) {
        ADD_FAILURE() << "no inotify watch on " << outer();
        return events;
    }
    // The board's directory is itself an entry of the outer one, and using it is normal, so events
    // under its name are passed over.
    const std::string own = base_name(board_->root());
    // Events are read in place through a cast pointer, which needs the buffer aligned for
    // inotify_event.
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(watch_fd_, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // The length is 0 when the event concerns the watched directory itself, and then there
            // is no name to read.
            const std::string name = event->len > 0 ? event->name : "";
            // A listing of the outer directory itself (a path walk, or a
            // neighbour's search) opens no file outside: only what happens to
            // its entries counts.
            const bool listing = name.empty() && (event->mask & IN_ISDIR) != 0 &&
                                 (event->mask & ~(IN_ISDIR | IN_OPEN | IN_ACCESS)) == 0;
            if (name != own && !listing) {
                events.push_back(name + " mask " + std::to_string(event->mask));
            }
            // Events vary in size: len counts the name with its padding, so the next event starts
            // that far behind the fixed part.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return events;
}

kro_test::RunSpec HostileBoard::spec(const std::vector<std::string>& arguments,
                                     const std::vector<std::string>& extra_environment,
                                     const std::string& program) const {
    // The test signatures, and a bound on every tool, unless the case says otherwise.
    std::vector<std::string> environment = {"KROSCAN_CLAMAV_DB=" + test_signatures(),
                                            "KROSCAN_TOOL_TIMEOUT=30"};
    environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
    kro_test::RunSpec spec = board_->run_spec(arguments, environment);
    spec.deadline_seconds = 60;
    // A different program also replaces argv0, so that it sees its own name there.
    if (!program.empty()) {
        spec.program = program;
        spec.argv0 = program;
    }
    return spec;
}

kro_test::RunResult HostileBoard::run(const std::vector<std::string>& arguments,
                                      const std::vector<std::string>& extra_environment,
                                      int deadline_seconds, long hang_up_after,
                                      const std::string& program) const {
    kro_test::RunSpec run = spec(arguments, extra_environment, program);
    // Replaces the 60 seconds that spec() sets, which hold only for callers that use the spec
    // directly.
    run.deadline_seconds = deadline_seconds;
    run.caller_hangs_up_after = hang_up_after;
    return kro_test::run_program(run);
}

void HostileBoard::use_recorded_adapters() {
    // Each wrapper logs its call and then execs the built adapter, so output and exit status are
    // the adapter's own. Inside $( ) standard output is a pipe, but $$ is still the wrapper's
    // process, so readlink finds where the tool's output really goes. A line reads like: PKUNZIP 2
    // [-t] [C:\UP\GAME.ZIP] >/dev/null
    for (const char* tool : {"ARJ", "PKZIP", "PKUNZIP", "LHA", "ZOO", "SCAN"}) {
        // One line per call: the name, the word count, each word in
        // brackets, then where standard output goes.
        const std::string body =
            "out=$(readlink /proc/$$/fd/1)\n{ printf '%s %s' " + std::string(tool) +
            " \"$#\"; for w in \"$@\"; do printf ' [%s]' \"$w\"; done; "
            "printf ' >%s\\n' \"$out\"; } >> " +
            kro_test::shell_quote(word_record()) + "\nexec " +
            kro_test::shell_quote(std::string(KROSCAN_TOOL_DIR) + "/" + tool) + " \"$@\"";
        kro_test::write_script(board_->tools(), tool, body);
    }
}

std::vector<ToolCall> read_word_record(const std::string& path) {
    std::vector<ToolCall> calls;
    std::istringstream in(kro_test::read_file(path));
    std::string line;
    while (std::getline(in, line)) {
        ToolCall call;
        size_t at = line.find(' ');
        call.tool = line.substr(0, at);
        const size_t count_end = line.find(' ', at + 1);
        const int count = std::atoi(line.substr(at + 1, count_end - at - 1).c_str());
        at = count_end;
        // Here at stands on the blank before a word. The word runs from behind its bracket to the
        // next bracket followed by a blank, so blanks inside a word are kept for
        // expect_plain_calls() to find.
        while (at != std::string::npos && at + 1 < line.size() && line[at + 1] == '[') {
            const size_t close = line.find("] ", at + 2) != std::string::npos
                                     ? line.find("] ", at + 2)
                                     : line.size() - 1;
            call.words.push_back(line.substr(at + 2, close - at - 2));
            at = close + 1;
        }
        // Searched from the end, because a word may itself hold a blank and a > sign.
        const size_t arrow = line.rfind(" >");
        call.output = arrow == std::string::npos ? "" : line.substr(arrow + 2);
        // A word with a line end or a closing bracket and blank in it breaks the line apart, and
        // the count no longer fits. The added word holds blanks and a < sign, so
        // expect_plain_calls() is bound to reject it.
        if (static_cast<int>(call.words.size()) != count) {
            call.words.push_back("<record line broken: " + line + ">");
        }
        calls.push_back(call);
    }
    return calls;
}

void expect_plain_calls(const std::vector<ToolCall>& calls, const std::string& work_host_dir) {
    struct Row {
        const char* tool;
        const char* first;
        size_t words;
        bool listing; // standard output is the work directory's listing
    };
    // The word counts include the first word. PKUNZIP -o takes 3, so a name split at a blank would
    // make 4 and fail.
    static const Row rows[] = {
        {"ARJ", "T", 2, false},       {"ARJ", "e", 4, false},     {"ARJ", "C", 3, false},
        {"ARJ", "l", 3, true},        {"ARJ", "d", 3, false},     {"PKUNZIP", "-t", 2, false},
        {"PKUNZIP", "-o", 3, false},  {"PKZIP", "-kz", 2, false}, {"PKZIP", "-vb", 3, true},
        {"PKZIP", "-kd", 3, false},   {"LHA", "t", 2, false},     {"LHA", "e", 3, false},
        {"LHA", "d", 2, false},       {"ZOO", "-test", 2, false}, {"ZOO", "-e", 3, false},
        {"SCAN", "/NOMEM", 4, false},
    };
    for (const ToolCall& call : calls) {
        const Row* row = nullptr;
        for (const Row& r : rows) {
            if (call.tool == r.tool && !call.words.empty() && call.words[0] == r.first) {
                row = &r;
            }
        }
        if (row == nullptr) {
            ADD_FAILURE() << "a call no row of the tool table makes: " << call.tool;
            continue;
        }
        EXPECT_EQ(call.words.size(), row->words) << call.tool << " " << call.words[0];
        // No word may hold what would split it or redirect: a blank, a
        // line end, "<", ">" or "|". Characters DOS allows in names ("$",
        // "(", "`", "&") go through as they are: no shell ever reads the line.
        for (const std::string& word : call.words) {
            bool plain = word.find_first_of(" \t\r\n<>|\"") == std::string::npos;
            // Compared as unsigned, so bytes from 0x80 up pass as name characters while control
            // characters and DEL do not.
            for (unsigned char c : word) {
                plain = plain && c >= 0x20 && c != 0x7F;
            }
            EXPECT_TRUE(plain) << call.tool << " word [" << word << "]";
        }
        // For a pipe, readlink gives a text such as pipe:[123], which does not start with a slash,
        // so only output sent to a path is checked.
        const bool to_file = !call.output.empty() && call.output[0] == '/';
        if (row->listing) {
            EXPECT_EQ(call.output, work_host_dir + "/KR-TEMP.LST") << call.tool;
        } else if (to_file) {
            EXPECT_EQ(call.output, "/dev/null") << call.tool << " " << call.words[0];
        }
    }
}

// Maps each path below the root to a text that identifies its state. Directories wait in pending
// until they are listed, and since lstat does not follow links, a link is recorded as itself and
// never entered.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> seen;
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        const std::string relative = pending.back();
        pending.pop_back();
        const std::string dir = relative.empty() ? root : root + "/" + relative;
        for (const std::string& name : entries(dir)) {
            const std::string rel = relative.empty() ? name : relative + "/" + name;
            struct stat st {};
            if (::lstat((root + "/" + rel).c_str(), &st) != 0) {
                continue;
            }
            // A directory's own times change with its entries, which are
            // compared one by one.
            std::string id = std::to_string(st.st_mode) + " " + std::to_string(st.st_ino);
            if (!S_ISDIR(st.st_mode)) {
                id += " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) +
                      "." + std::to_string(st.st_mtim.tv_nsec);
            }
            // Contents are hashed only below 1 MiB; a larger file is told apart by inode, size and
            // time.
            if (S_ISREG(st.st_mode) && st.st_size < (1 << 20)) {
                id += " " + std::to_string(
                                std::hash<std::string>{}(kro_test::read_file(root + "/" + rel)));
            }
            seen[rel] = id;
            if (S_ISDIR(st.st_mode)) {
                pending.push_back(rel);
            }
        }
    }
    return seen;
}

std::vector<std::string> work_entries_listed(const std::string& work) {
    std::vector<std::string> names = entries(work);
    names.erase(std::remove(names.begin(), names.end(), ".kroscan"), names.end());
    return names;
}

void drop_state_directory(std::map<std::string, std::string>& seen, const std::string& work) {
    const std::string state = work + "/.kroscan";
    for (auto entry = seen.begin(); entry != seen.end();) {
        const std::string& name = entry->first;
        // Matches the directory and what lies below it. The slash in the comparison keeps a
        // neighbour such as WORK/.kroscan2 in the map.
        bool inside = name == state || name.compare(0, state.size() + 1, state + "/") == 0;
        entry = inside ? seen.erase(entry) : std::next(entry);
    }
}

void expect_no_crash(const kro_test::RunResult& result) {
    EXPECT_FALSE(result.timed_out) << "the run did not end";
    EXPECT_EQ(result.signal, 0) << "ended by a signal";
    // The undefined behaviour sanitizer can print its message and let the program go on to a
    // normal exit, so the output is searched as well as the signal.
    for (const char* mark : {"AddressSanitizer", "runtime error", "LeakSanitizer"}) {
        EXPECT_EQ(result.err.find(mark), std::string::npos) << result.err;
        EXPECT_EQ(result.out.find(mark), std::string::npos) << result.out;
    }
}

} // namespace hostile

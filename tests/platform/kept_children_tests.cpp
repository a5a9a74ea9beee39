// What a child may leave running: only a process it declared on the run's
// keep channel, that came from its own tree and still carries the start
// time it was declared with; the run ends it with its directory and with
// its own end. Everything else a child leaves goes with it, as before.
// Each case is a run of its own (a forked process that takes the run
// lock), so that no test of this binary runs as a run after it.

#include <csignal>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos/child_process.h"
#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/dos/kept_children.h"
#include "platform/dos/process.h"
#include "platform/dos/run_lock.h"
#include "tests/support/process_fixture.h"

namespace {

using process_test::ProcessTest;

// True when process `pid` runs (a zombie has ended).
bool running(pid_t pid) {
    const std::string stat = kro_test::read_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

bool gone_soon(pid_t pid) {
    for (int tries = 0; tries < 60 && running(pid); ++tries) {
        usleep(50 * 1000);
    }
    return !running(pid);
}

class KeptChildren : public ProcessTest {
  protected:
    void SetUp() override {
        ProcessTest::SetUp();
        bin = subdir("bin");
        state = subdir("STATE");
    }

    // bin/TOOL: `body`, after a helper `keep PID DIR` that declares PID kept
    // for DIR on the channel, with the start time /proc gives (field 22,
    // the 20th after the command name), or `shifted` ticks off it.
    void tool(const std::string& body, int shifted = 0) {
        script(bin, "TOOL",
               "keep() { start=$(sed 's/.*) //' /proc/$1/stat | cut -d' ' -f20); "
               "echo \"$1 $((start + " +
                   std::to_string(shifted) +
                   ")) $2\" >&4; }\n"
                   "lone() { setsid sleep 30 </dev/null >/dev/null 2>&1 & echo $! > \"$1\"; }\n" +
                   body);
    }

    int spawn_tool() {
        char name[] = "TOOL";
        char* argv[] = {name, nullptr};
        return dos::spawn("TOOL", argv);
    }

    pid_t noted(const std::string& name) {
        return static_cast<pid_t>(std::atol(read_file(root + "/" + name).c_str()));
    }

    // Runs `call` as a run: in a forked process that holds the run lock on
    // the test's directory.
    template <typename Call>
    int as_run(Call call) {
        return in_child(root, bin + ":/usr/bin:/bin",
                        [&] {
                            if (dos::hold_run_lock(root.c_str()) != 0) {
                                return -1;
                            }
                            return call();
                        })
            .result;
    }

    std::string bin;
    std::string state;
};

TEST_F(KeptChildren, ADeclaredProcessOfTheChildsStaysUntilItsDirectoryGoes) {
    tool("lone \"$ROOT/kept.pid\"; keep $(cat \"$ROOT/kept.pid\") \"$ROOT/STATE\"\n"
         "lone \"$ROOT/loose.pid\"\n");
    setenv("ROOT", root.c_str(), 1);
    const int result = as_run([&] {
        if (spawn_tool() != 0) {
            return 1;
        }
        const pid_t kept = noted("kept.pid");
        const pid_t loose = noted("loose.pid");
        if (!running(kept) || running(loose) || dos::kept_process_count() != 1) {
            return 2;
        }
        // The next child does not end it either.
        tool("exit 0");
        if (spawn_tool() != 0 || !running(kept) || dos::kept_process_count() != 1) {
            return 3;
        }
        if (dos::remove_tree("STATE") != 0 || dos::kept_process_count() != 0 || running(kept)) {
            return 4;
        }
        return 0;
    });
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(running(noted("kept.pid")));
}

// Only the tree of the directory removed: a process kept for another
// directory stays until that one goes.
TEST_F(KeptChildren, ItEndsWithItsOwnDirectoryOnly) {
    subdir("OTHER");
    tool("lone \"$ROOT/kept.pid\"; keep $(cat \"$ROOT/kept.pid\") \"$ROOT/STATE/INNER\"\n");
    setenv("ROOT", root.c_str(), 1);
    subdir("STATE/INNER");
    const int result = as_run([&] {
        if (spawn_tool() != 0 || dos::kept_process_count() != 1) {
            return 1;
        }
        if (dos::remove_tree("OTHER") != 0 || !running(noted("kept.pid"))) {
            return 2;
        }
        // Removing a tree above its directory ends it too.
        if (dos::remove_tree("STATE") != 0 || running(noted("kept.pid"))) {
            return 3;
        }
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST_F(KeptChildren, ADeclarationOfAnotherStartTimeIsNoneAndTheProcessGoes) {
    tool("lone \"$ROOT/kept.pid\"; keep $(cat \"$ROOT/kept.pid\") \"$ROOT/STATE\"\n", 1);
    setenv("ROOT", root.c_str(), 1);
    const int result = as_run([&] {
        if (spawn_tool() != 0) {
            return 1;
        }
        return running(noted("kept.pid")) || dos::kept_process_count() != 0 ? 2 : 0;
    });
    EXPECT_EQ(result, 0);
}

// A child cannot have the run keep a process that is not of its own tree:
// the declaration of the run's own child is taken for nothing.
TEST_F(KeptChildren, ADeclarationOfAProcessOutsideTheChildsTreeIsIgnored) {
    tool("keep \"$OUTSIDER\" \"$ROOT/STATE\"\n");
    setenv("ROOT", root.c_str(), 1);
    const int result = as_run([&] {
        const pid_t outsider = fork();
        if (outsider == 0) {
            execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
            _exit(127);
        }
        setenv("OUTSIDER", std::to_string(outsider).c_str(), 1);
        const int spawned = spawn_tool();
        const bool kept = dos::kept_process_count() != 0;
        const bool alive = running(outsider);
        kill(outsider, SIGKILL);
        waitpid(outsider, nullptr, 0);
        return spawned != 0 ? 1 : kept ? 2 : !alive ? 3 : 0;
    });
    EXPECT_EQ(result, 0);
}

TEST_F(KeptChildren, WhatARunKeepsEndsWithTheRun) {
    tool("lone \"$ROOT/kept.pid\"; keep $(cat \"$ROOT/kept.pid\") \"$ROOT/STATE\"\n");
    setenv("ROOT", root.c_str(), 1);
    // The run is a process of its own here, so that it can end as the
    // program ends, through the layer's exit.
    const int result = in_child(root, bin + ":/usr/bin:/bin", [&] {
                           const pid_t run = fork();
                           if (run == 0) {
                               if (dos::hold_run_lock(root.c_str()) != 0 || spawn_tool() != 0 ||
                                   dos::kept_process_count() != 1) {
                                   _exit(1);
                               }
                               dos::exit_process(0);
                           }
                           int status = 0;
                           waitpid(run, &status, 0);
                           return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
                       }).result;
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(gone_soon(noted("kept.pid")));
}

// The channel is the run's alone: a child of the run has it as descriptor
// 4, a process that is no run hands none to its children and cannot keep.
TEST_F(KeptChildren, OnlyARunHandsTheChannelOn) {
    script(bin, "TOOL",
           "[ \"$KROSCAN_KEEP_FD\" = 4 ] || exit 2\n"
           "[ -p /proc/$$/fd/4 ] || exit 3\nexit 0");
    EXPECT_EQ(as_run([&] { return spawn_tool(); }), 0);
    script(bin, "TOOL",
           "[ -z \"$KROSCAN_KEEP_FD\" ] || exit 2\n[ -e /proc/$$/fd/4 ] && exit 3\nexit 0");
    EXPECT_EQ(in_child(root, bin + ":/usr/bin:/bin", [&] { return spawn_tool(); }).result, 0);
    const int refused = in_child(root, bin + ":/usr/bin:/bin", [&] {
                            std::string name = "/bin/true";
                            char* argv[] = {name.data(), nullptr};
                            dos::ChildSpec spec;
                            spec.host_program = "/bin/true";
                            spec.argv = argv;
                            pid_t pid = -1;
                            const bool can = dos::can_keep_children();
                            const int started = dos::start_kept_child(spec, root.c_str(), pid);
                            return can || started != -1 || dos::error != dos::err_access ? 1 : 0;
                        }).result;
    EXPECT_EQ(refused, 0);
}

} // namespace

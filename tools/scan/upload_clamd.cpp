#include "tools/scan/upload_clamd.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <ctime>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos/child_process.h"
#include "platform/dos/kept_children.h"
#include "platform/posix/remove_tree.h"
#include "platform/posix/replace_file.h"
#include "tools/common/tool_runner.h"
#include "tools/extract/uncertified_note.h"
#include "tools/scan/clam_setup.h"
#include "tools/scan/clamd_client.h"
#include "tools/scan/clamd_keeper.h"
#include "tools/scan/clamd_temp_dir.h"

namespace tools {

namespace {

// How often SCAN looks whether the daemon answers while it loads.
constexpr useconds_t look_interval_us = 20 * 1000;

bool is_directory(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_regular(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string own_program() {
    char path[PATH_MAX + 1] = {};
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : "";
}

// clamd reads its signatures from a directory: a database of one file
// (KROSCAN_CLAMAV_DB may name one) gets a directory of its own in the
// state, holding a link to it under its own name.
std::string database_directory(const std::string& state, const std::string& database) {
    struct stat info {};
    if (stat(database.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return database;
    }
    char* real = realpath(database.c_str(), nullptr);
    if (real == nullptr) {
        return "";
    }
    const std::string file = real;
    free(real);
    const std::string directory = state + "/" + upload_clamd_database_name;
    posix::remove_tree(directory);
    if (mkdir(directory.c_str(), 0700) != 0 ||
        symlink(file.c_str(), (directory + file.substr(file.rfind('/'))).c_str()) != 0) {
        return "";
    }
    return directory;
}

void end_keeper(pid_t keeper) {
    kill(keeper, SIGKILL);
    int status = 0;
    while (waitpid(keeper, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

std::string upload_clamd_config(const std::string& state, const std::string& database_dir,
                                const std::string& temp_dir) {
    // One scanning thread: the files of one upload scanned side by side
    // cost more, not less. libclamav's threads contend for its locks and
    // for the unpacking directory, and every unmapping of a file's map
    // stops every CPU that runs one of them: with clamd's default of ten
    // threads an upload of 50 ZIPs of 200 members took two thirds more CPU
    // and a fifth longer. SCAN keeps requests queued ahead, so the one
    // thread never waits for the next file; the nodes of a board scan side
    // by side, each with a daemon of its own.
    return "LocalSocket " + state + "/" + upload_clamd_socket_name +
           "\nLocalSocketMode 600\nDatabaseDirectory " + database_dir + "\nTemporaryDirectory " +
           temp_dir + "\nMaxThreads 1\nForeground yes\nAlertEncrypted yes\nAlertExceedsMax yes\n" +
           clamd_limit_lines();
}

std::string upload_clamd(const std::string& work_dir, const std::string& database) {
    // Both programs of the daemon's route, or clamscan as before.
    if (!dos::can_keep_children() || access(clamd_program, X_OK) != 0 ||
        access(clamdscan_program, X_OK) != 0) {
        return "";
    }
    const std::string state = work_state_directory(work_dir);
    if (!is_directory(state)) {
        return "";
    }
    const std::string config = state + "/" + upload_clamd_config_name;
    const std::string socket_path = state + "/" + upload_clamd_socket_name;
    if (is_regular(config) && clamd_socket_answers(socket_path)) {
        return config; // started by an earlier SCAN of the upload
    }
    const std::string program = own_program();
    const std::string database_dir = database_directory(state, database);
    const std::string temp_dir = clamd_temp_dir(memory_filesystem_root, state);
    if (program.empty() || database_dir.empty() ||
        posix::replace_file(config, upload_clamd_config(state, database_dir, temp_dir),
                            posix::Sibling{}) != 0) {
        return "";
    }
    unlink(socket_path.c_str()); // what a daemon that is gone left
    std::string name = clamd_keeper_name;
    std::string run = std::to_string(getppid());
    std::string state_word = state;
    std::string config_word = config;
    char* argv[] = {name.data(), run.data(), state_word.data(), config_word.data(), nullptr};
    dos::ChildSpec spec;
    spec.host_program = program.c_str();
    spec.argv = argv;
    pid_t keeper = -1;
    if (dos::start_kept_child(spec, state.c_str(), keeper) != 0) {
        return "";
    }
    // The daemon loads its signatures as clamscan would: it may take what
    // is left of SCAN's time.
    while (!time_spent()) {
        if (clamd_socket_answers(socket_path)) {
            return config;
        }
        int status = 0;
        if (waitpid(keeper, &status, WNOHANG) == keeper) {
            fprintf(stderr, "SCAN: the upload's clamd (%s) ended before it answered\n",
                    config.c_str());
            return "";
        }
        usleep(look_interval_us);
    }
    fprintf(stderr, "SCAN: the upload's clamd (%s) did not answer in time\n", config.c_str());
    end_keeper(keeper);
    return "";
}

} // namespace tools

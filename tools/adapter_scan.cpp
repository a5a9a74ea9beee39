// SCAN on ClamAV:
//   SCAN /NOMEM /NOPAUSE /NOBREAK D\*.*   scan the files of D
//   SCAN /NOMEM /NOPAUSE /NOBREAK F       scan one file
// Exit 0 clean, 1 virus found, 2 the scan could not finish. clamscan runs
// with the database of KROSCAN_CLAMAV_DB or the system's; clamdscan only
// when no database is named, clamd answers on its socket and its own
// settings alert on encrypted archives and on bombs.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/adapters.h"
#include "tools/clam_setup.h"
#include "tools/dos_args.h"
#include "tools/file_bytes.h"
#include "tools/name_list.h"
#include "tools/tool_runner.h"

namespace tools {

namespace {

constexpr const char* clamscan_program = "/usr/bin/clamscan";
constexpr const char* clamdscan_program = "/usr/bin/clamdscan";
constexpr const char* clamd_config = "/etc/clamav/clamd.conf";

// The host files a SCAN path argument names.
int files_named(const std::string& dos_path, std::vector<std::string>& files) {
    size_t cut = dos_path.find_last_of("\\/");
    std::string last = cut == std::string::npos ? dos_path : dos_path.substr(cut + 1);
    if (last.find_first_of("*?") == std::string::npos) {
        std::string host;
        if (map_existing(dos_path, host) != 0) {
            return -1;
        }
        files.push_back(host);
        return 0;
    }
    std::string directory = cut == std::string::npos ? "." : dos_path.substr(0, cut + 1);
    std::string host;
    if (map_directory(directory, host) != 0) {
        return -1;
    }
    // DOS's "*.*" is every file, with or without an extension.
    std::string pattern = last == "*.*" ? "*" : last;
    DIR* dir = opendir(host.c_str());
    if (dir == nullptr) {
        return -1;
    }
    std::vector<std::string> found;
    while (dirent* entry = readdir(dir)) {
        std::string path = host + "/" + entry->d_name;
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            wildcard_match(pattern, entry->d_name)) {
            found.push_back(path);
        }
    }
    closedir(dir);
    files.insert(files.end(), found.begin(), found.end());
    return 0;
}

int scan_code(const ToolRun& run) {
    if (!run.started || run.timed_out) {
        return scan_failed;
    }
    return run.exit_code == 0 || run.exit_code == 1 ? run.exit_code : scan_failed;
}

// The daemon's configuration: KROSCAN_CLAMD_CONF, so that a board can run
// a clamd of its own with the alert settings, or the system's.
std::string daemon_config_path() {
    const char* named = getenv("KROSCAN_CLAMD_CONF");
    return named != nullptr && *named != '\0' ? named : clamd_config;
}

bool use_daemon(const std::string& config_path) {
    if (access(clamdscan_program, X_OK) != 0) {
        return false;
    }
    std::string config;
    if (read_file_start(config_path, 1 << 20, config) != 0 || !clamd_config_alerts(config)) {
        return false;
    }
    return socket_reachable(clamd_socket(config));
}

} // namespace

int scan_main(const Words& words) {
    std::vector<std::string> files;
    bool named = false;
    for (const std::string& word : words) {
        if (!word.empty() && word[0] == '/' && word.find_first_of("\\/", 1) == std::string::npos &&
            word.find('.') == std::string::npos) {
            continue; // /NOMEM /NOPAUSE /NOBREAK: the DOS scanner's own
        }
        named = true;
        if (files_named(word, files) != 0) {
            fprintf(stderr, "SCAN: %s not found\n", word.c_str());
            return scan_failed;
        }
    }
    if (!named) {
        fprintf(stderr, "usage: SCAN [/options] directory\\*.* | file\n");
        return scan_failed;
    }
    const char* named_database = getenv("KROSCAN_CLAMAV_DB");
    bool database_named = named_database != nullptr && *named_database != '\0';
    const std::string config_path = daemon_config_path();
    if (!database_named && use_daemon(config_path)) {
        if (files.empty()) {
            return 0;
        }
        std::vector<std::string> args = {"--config-file=" + config_path, "--fdpass",
                                         "--no-summary"};
        args.insert(args.end(), files.begin(), files.end());
        return scan_code(run_tool(clamdscan_program, args));
    }
    std::string database = database_named ? named_database : system_database();
    if (!database_present(database)) {
        fprintf(stderr, "SCAN: no virus signatures at %s; set KROSCAN_CLAMAV_DB or run freshclam\n",
                database.c_str());
        return scan_failed;
    }
    if (files.empty()) {
        return 0;
    }
    std::vector<std::string> args = {"--no-summary", "--alert-encrypted=yes",
                                     "--alert-exceeds-max=yes", "--database=" + database};
    args.insert(args.end(), files.begin(), files.end());
    return scan_code(run_tool(clamscan_program, args));
}

} // namespace tools

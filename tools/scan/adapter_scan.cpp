// SCAN on ClamAV:
//   SCAN /NOMEM /NOPAUSE /NOBREAK D\*.*   scan the files of D
//   SCAN /NOMEM /NOPAUSE /NOBREAK F       scan one file
// Exit 0 clean, 1 a virus signature matched, 2 the scan could not finish,
// 3 uncertified: a file ClamAV could not look into (encrypted, past its
// limits), an extraction into D that did not come out whole, or a scan the
// upload's time limit cut short.
//
// clamscan runs with the database of KROSCAN_CLAMAV_DB or the system's; a
// daemon only when no database is named and the first clamd configuration
// that alerts on encrypted files and on files past the limits has a daemon
// that answers: on its LocalSocket through clamdscan, or on TCP, where the
// bytes are streamed to it.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/dir_walk.h"
#include "platform/posix/read_file.h"
#include "platform/posix/write_new.h"
#include "protocol/board_settings.h"
#include "protocol/environment.h"
#include "protocol/scan_finding.h"
#include "tools/adapters.h"
#include "tools/common/dos_args.h"
#include "tools/common/name_list.h"
#include "tools/common/tool_runner.h"
#include "tools/extract/uncertified_note.h"
#include "tools/scan/archive_backstop.h"
#include "tools/scan/clam_setup.h"
#include "tools/scan/clamd_client.h"
#include "tools/scan/scan_record.h"
#include "tools/scan/scan_verdict.h"
#include "tools/scan/upload_clamd.h"

namespace tools {

namespace {

constexpr size_t no_directory = static_cast<size_t>(-1);

// One file to judge: its absolute path, and for the files of a "D\*.*"
// argument the directory (its place among the scanned directories) whose
// scan record it belongs to.
struct Target {
    std::string path;
    size_t directory = no_directory;
    struct stat info {}; // as the walk of its directory found it
};

// The directories of the "D\*.*" arguments, each once, with the record of
// what SCAN judged clean in them before in this upload.
struct ScannedDirectories {
    std::vector<std::string> paths;
    std::vector<std::unique_ptr<CleanRecords>> records;

    size_t place_of(const std::string& host) {
        for (size_t d = 0; d < paths.size(); ++d) {
            if (paths[d] == host) {
                return d;
            }
        }
        paths.push_back(host);
        records.push_back(std::make_unique<CleanRecords>(host));
        return paths.size() - 1;
    }
};

// The directory's absolute path without links or dots: clamdscan writes
// back the path it was given only in that form.
int absolute_directory(const std::string& host, std::string& absolute) {
    char resolved[PATH_MAX];
    if (realpath(host.c_str(), resolved) == nullptr) {
        return -1;
    }
    absolute = resolved;
    if (absolute.size() > 1 && absolute.back() == '/') {
        absolute.pop_back();
    }
    return 0;
}

int absolute_file(const std::string& host, std::string& absolute) {
    size_t cut = host.find_last_of('/');
    std::string directory = cut == std::string::npos ? "." : host.substr(0, cut == 0 ? 1 : cut);
    std::string name = cut == std::string::npos ? host : host.substr(cut + 1);
    if (absolute_directory(directory, absolute) != 0) {
        return -1;
    }
    absolute += (absolute == "/" ? "" : "/") + name;
    return 0;
}

// The host files a SCAN path argument names; a "D\*.*" argument also names
// the directory, whose state it reads. Of a directory's files only those
// its record does not hold as judged clean and unchanged since: the others
// are neither read nor scanned again.
int files_named(const std::string& dos_path, std::vector<Target>& files,
                ScannedDirectories& directories) {
    size_t cut = dos_path.find_last_of("\\/");
    std::string last = cut == std::string::npos ? dos_path : dos_path.substr(cut + 1);
    std::string host;
    std::string pattern;
    if (last.find_first_of("*?") == std::string::npos) {
        struct stat info {};
        std::string absolute;
        if (map_existing(dos_path, host) != 0) {
            return -1;
        }
        // A directory named alone stands for all its files, as "D\*.*".
        if (stat(host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            if (absolute_file(host, absolute) != 0) {
                return -1;
            }
            files.push_back({absolute, no_directory});
            return 0;
        }
        pattern = "*";
    } else {
        std::string directory = cut == std::string::npos ? "." : dos_path.substr(0, cut + 1);
        if (map_directory(directory, host) != 0) {
            return -1;
        }
        // DOS's "*.*" is every file, with or without an extension.
        pattern = last == "*.*" ? "*" : last;
    }
    if (absolute_directory(host, host) != 0) {
        return -1;
    }
    const size_t place = directories.place_of(host);
    const CleanRecords& record = *directories.records[place];
    std::vector<Target> found;
    posix::WalkOptions options;
    options.follow_top = true;
    if (posix::walk_tree(host, options, [&](const posix::WalkEntry& entry) {
            // Regular files only: the state directory .kroscan is none.
            if (S_ISREG(entry.info.st_mode) && wildcard_match(pattern, entry.name) &&
                !record.holds(identity_of(entry.info))) {
                found.push_back({entry.path, place, entry.info});
            }
            return posix::WalkStep::next;
        }) != 0) {
        return -1;
    }
    // In name order, so that every run hands the scanner the same sequence.
    std::sort(found.begin(), found.end(),
              [](const Target& a, const Target& b) { return a.path < b.path; });
    files.insert(files.end(), std::make_move_iterator(found.begin()),
                 std::make_move_iterator(found.end()));
    return 0;
}

// clamscan; the board's daemon on its LocalSocket (clamdscan) or on TCP
// (the bytes streamed); the upload's own daemon (the descriptors passed).
enum class Route { clamscan, local_daemon, tcp_daemon, upload_daemon };

struct Scanner {
    Route route = Route::clamscan;
    std::string database;    // clamscan's
    std::string config_path; // the daemon's configuration
    std::string config_text;
};

// The first configuration with both alerts whose daemon answers
// (clamd_route).
bool daemon_of(const std::string& config_path, Scanner& scanner) {
    std::string text;
    if (posix::read_file_start(config_path, 1 << 20, text) != 0) {
        return false;
    }
    const ClamdRoute route = clamd_route(text);
    if (route == ClamdRoute::none) {
        return false;
    }
    scanner.config_path = config_path;
    scanner.config_text = text;
    scanner.route = route == ClamdRoute::local_socket ? Route::local_daemon : Route::tcp_daemon;
    return true;
}

Scanner choose_scanner() {
    Scanner scanner;
    const char* named_database = getenv(protocol::clamav_db_setting.name);
    if (named_database != nullptr && *named_database != '\0') {
        scanner.database = named_database;
        return scanner;
    }
    for (const std::string& config :
         clamd_config_candidates(getenv(protocol::clamd_conf_setting.name))) {
        if (daemon_of(config, scanner)) {
            return scanner;
        }
    }
    scanner = Scanner{};
    scanner.database = system_database();
    return scanner;
}

// The upload's own clamd of the work directory `work_dir` in place of
// clamscan, when it can be had; else the scanner stays as it is.
void take_upload_clamd(const std::string& work_dir, Scanner& scanner) {
    const std::string config = upload_clamd(work_dir, scanner.database);
    std::string text;
    if (config.empty() || posix::read_file_start(config, 1 << 20, text) != 0) {
        return;
    }
    scanner.route = Route::upload_daemon;
    scanner.config_path = config;
    scanner.config_text = text;
}

// The names to scan in a file of their own, one a line (--file-list): a
// collection holds more names than one command line can. Returns the
// list's path, or "" when it could not be written; a name holding a line
// end cannot be listed, and is left without a verdict.
std::string write_file_list(const std::vector<std::string>& files) {
    const char* tmp = getenv("TMPDIR");
    std::string path;
    int fd = posix::create_unique(
        std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/kro-scan-list.", "", path);
    if (fd < 0) {
        return "";
    }
    std::string text;
    for (const std::string& file : files) {
        if (file.find('\n') == std::string::npos) {
            text += file + "\n";
        }
    }
    bool written = posix::write_all(fd, text) == 0;
    if (close(fd) != 0 || !written) {
        unlink(path.c_str());
        return "";
    }
    return path;
}

// Each virus the scanner's report names, as a line of SCAN's own on
// standard error: the local screen is held while SCAN runs, the notes that
// the event reads are not.
void tell_findings(const std::string& output) {
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            end = output.size();
        }
        const std::string line = output.substr(start, end - start);
        start = end + 1;
        constexpr std::string_view found = " FOUND";
        const size_t colon = line.rfind(": ");
        if (colon == std::string::npos || line.size() < colon + 2 + found.size() ||
            line.compare(line.size() - found.size(), found.size(), found) != 0) {
            continue;
        }
        const std::string name = line.substr(colon + 2, line.size() - found.size() - colon - 2);
        if (!name.empty() && name.find(' ') == std::string::npos &&
            verdict_of_detection(name) == FileVerdict::virus) {
            fprintf(stderr, "%s\n",
                    protocol::scan_finding_line(name, line.substr(0, colon)).c_str());
        }
    }
}

// clamscan or clamdscan over `files`, read file by file from its report,
// which is passed on to our standard output.
std::vector<FileVerdict> scan_with_tool(const char* program, std::vector<std::string> args,
                                        const std::vector<std::string>& files) {
    std::string list = write_file_list(files);
    if (list.empty()) {
        perror("SCAN: the list of files to scan");
        return std::vector<FileVerdict>(files.size(), FileVerdict::unseen);
    }
    args.push_back("--file-list=" + list);
    std::string output;
    ToolRun run = run_tool_capture(program, args, output);
    unlink(list.c_str());
    fwrite(output.data(), 1, output.size(), stdout);
    fflush(stdout);
    tell_findings(output);
    ScanReport report = read_scan_report(output, files);
    bool ended = run.started && !run.timed_out && (run.exit_code == 0 || run.exit_code == 1);
    if (!ended) {
        fprintf(stderr, "SCAN: %s %s\n", program,
                !run.started    ? "could not be started"
                : run.timed_out ? "ran past the time limit"
                                : "could not finish the scan");
    }
    for (FileVerdict& verdict : report.files) {
        // An "OK" from a run that did not end well is not taken.
        if (!ended && verdict == FileVerdict::clean) {
            verdict = FileVerdict::unseen;
        }
    }
    // "Found" said by the exit code alone, with no line to say what.
    bool any_found = report.other != FileVerdict::clean;
    for (FileVerdict verdict : report.files) {
        any_found =
            any_found || verdict == FileVerdict::virus || verdict == FileVerdict::uncertified;
    }
    if (ended && run.exit_code == 1 && !any_found) {
        report.other = FileVerdict::virus;
    }
    if (report.other != FileVerdict::clean) {
        report.files.push_back(report.other);
    }
    return report.files;
}

// True when clamscan has signatures at `database`; a scanner with
// nothing loaded must never say "clean".
bool signatures_at(const std::string& database) {
    if (database_present(database)) {
        return true;
    }
    fprintf(stderr, "SCAN: no virus signatures at %s; set KROSCAN_CLAMAV_DB or run freshclam\n",
            database.c_str());
    return false;
}

std::vector<FileVerdict> scan_with_clamscan(const std::string& database,
                                            const std::vector<std::string>& files) {
    if (!signatures_at(database)) {
        return std::vector<FileVerdict>(files.size(), FileVerdict::unseen);
    }
    std::vector<std::string> words = {"--no-summary", "--alert-encrypted=yes",
                                      "--alert-exceeds-max=yes", "--database=" + database};
    for (const std::string& limit : clamscan_limit_words()) {
        words.push_back(limit);
    }
    return scan_with_tool(clamscan_program, words, files);
}

// Every file to a daemon in one session: its bytes streamed to a daemon on
// TCP, its descriptor passed to the upload's own. What the daemon did not
// answer (it dropped the session, it ran out of time, it could not be
// reached) goes to clamscan, with `fallback_database`.
std::vector<FileVerdict> scan_in_session(const Scanner& scanner,
                                         const std::vector<std::string>& files, Handover how,
                                         const std::string& fallback_database) {
    std::vector<FileVerdict> verdicts(files.size(), FileVerdict::unseen);
    std::vector<StreamedFile> handed;
    std::vector<size_t> handed_file; // the index in `files` of each one handed over
    for (size_t i = 0; i < files.size(); ++i) {
        const int fd =
            posix::open_for_reading(files[i], posix::read_regular_only | posix::read_no_follow);
        struct stat info {};
        if (fd < 0 || fstat(fd, &info) != 0) {
            if (fd >= 0) {
                close(fd);
            }
            fprintf(stderr, "SCAN: %s cannot be read\n", files[i].c_str());
            continue;
        }
        // The daemon takes no stream past its StreamMaxLength: such a file
        // is past a limit of the scanner, as one past MaxFileSize is.
        const auto size = static_cast<uint64_t>(info.st_size);
        if (how == Handover::stream && size > clamd_stream_max(scanner.config_text)) {
            close(fd);
            printf("%s: past StreamMaxLength of %s, not scanned\n", files[i].c_str(),
                   scanner.config_path.c_str());
            verdicts[i] = FileVerdict::uncertified;
            continue;
        }
        handed.push_back({.fd = fd, .size = size});
        handed_file.push_back(i);
    }
    std::vector<std::string> replies(handed.size());
    size_t answered = 0;
    if (!handed.empty()) {
        const int connection = how == Handover::stream
                                   ? clamd_tcp_connect(clamd_tcp(scanner.config_text))
                                   : clamd_socket_connect(clamd_socket(scanner.config_text));
        if (connection >= 0) {
            answered = clamd_session(connection, how, handed, replies);
        }
    }
    for (const StreamedFile& file : handed) {
        close(file.fd);
    }
    std::vector<std::string> rest;
    std::vector<size_t> rest_file;
    for (size_t k = 0; k < handed.size(); ++k) {
        if (replies[k].empty()) {
            rest.push_back(files[handed_file[k]]);
            rest_file.push_back(handed_file[k]);
            continue;
        }
        const std::string said = clamd_reply_text(replies[k]);
        printf("%s: %s\n", files[handed_file[k]].c_str(), said.c_str());
        tell_findings(files[handed_file[k]] + ": " + said + "\n");
        verdicts[handed_file[k]] = verdict_of_reply(said);
    }
    fflush(stdout);
    if (!rest.empty()) {
        fprintf(stderr, "SCAN: clamd (%s) answered %zu of %zu files; clamscan judges the rest\n",
                scanner.config_path.c_str(), answered, handed.size());
        std::vector<FileVerdict> judged = scan_with_clamscan(fallback_database, rest);
        for (size_t k = 0; k < judged.size(); ++k) {
            if (k < rest.size()) {
                verdicts[rest_file[k]] = judged[k];
            } else {
                verdicts.push_back(judged[k]); // a finding no file's line named
            }
        }
    }
    return verdicts;
}

std::vector<FileVerdict> scan_files(const Scanner& scanner, const std::vector<std::string>& files) {
    switch (scanner.route) {
    case Route::local_daemon:
        return scan_with_tool(clamdscan_program,
                              {"--config-file=" + scanner.config_path, "--fdpass", "--no-summary"},
                              files);
    case Route::tcp_daemon:
        return scan_in_session(scanner, files, Handover::stream, system_database());
    case Route::upload_daemon:
        return scan_in_session(scanner, files, Handover::descriptor, scanner.database);
    case Route::clamscan:
        break;
    }
    return scan_with_clamscan(scanner.database, files);
}

// True, with a line for the sysop, when the file holds an archive the
// nested search will not open as one (or cannot be read to tell).
bool holds_unopened_archive(const std::string& path) {
    const std::string dos_name = dos_name_for(path);
    Unopened unopened;
    if (find_unopened_archive(path, dos_name, unopened) != 0) {
        fprintf(stderr, "SCAN: %s cannot be read to look for archives in it: not certified\n",
                path.c_str());
        return true;
    }
    const char* name = dos_name.empty() ? "no DOS name" : dos_name.c_str();
    const auto offset = static_cast<unsigned long long>(unopened.find.offset);
    if (unopened.found && unopened.find.kind == UploadKind::other) {
        fprintf(stderr,
                "SCAN: %s (%s): %s container at offset %llu, which no extractor here opens: "
                "not certified\n",
                path.c_str(), name, unopened.find.what, offset);
        return true;
    }
    if (unopened.found) {
        fprintf(stderr,
                "SCAN: %s (%s): %s archive at offset %llu (its %s), which the nested search "
                "does not open as one: not certified\n",
                path.c_str(), name, kind_label(unopened.find.kind), offset, unopened.find.what);
        return true;
    }
    return false;
}

} // namespace

int scan_main(const Words& words) {
    std::vector<Target> targets;
    ScannedDirectories directories;
    bool named = false;
    for (const std::string& word : words) {
        if (!word.empty() && word[0] == '/' && word.find_first_of("\\/", 1) == std::string::npos &&
            word.find('.') == std::string::npos) {
            continue; // /NOMEM /NOPAUSE /NOBREAK: the DOS scanner's own
        }
        named = true;
        if (files_named(word, targets, directories) != 0) {
            fprintf(stderr, "SCAN: %s not found\n", word.c_str());
            return scan_failed;
        }
    }
    if (!named) {
        fprintf(stderr, "usage: SCAN [/options] directory\\*.* | file\n");
        return scan_failed;
    }
    // What an extraction into a scanned directory could not vouch for.
    bool uncertified = false;
    for (const std::string& directory : directories.paths) {
        std::string reasons;
        if (uncertified_notes(directory, reasons)) {
            uncertified = true;
            fprintf(stderr, "SCAN: the extraction into %s is not certified complete:\n%s",
                    directory.c_str(), reasons.c_str());
        }
    }
    Scanner scanner = choose_scanner();
    if (scanner.route == Route::clamscan && !signatures_at(scanner.database)) {
        return scan_answer({FileVerdict::unseen}, uncertified);
    }

    // The files of a directory are hashed before they are scanned, so that
    // what is judged clean can go into the directory's record.
    std::vector<std::string> to_scan;
    std::vector<std::unique_ptr<FileIdentity>> identities;
    std::vector<bool> unopened; // holds an archive the nested search will not open
    for (const Target& target : targets) {
        std::unique_ptr<FileIdentity> identity;
        if (target.directory != no_directory) {
            identity = std::make_unique<FileIdentity>(identity_of(target.info));
            if (hash_file(target.path, *identity) != 0) {
                identity.reset(); // judged all the same, but not kept as judged
            }
        }
        to_scan.push_back(target.path);
        identities.push_back(std::move(identity));
        unopened.push_back(holds_unopened_archive(target.path));
    }
    std::vector<FileVerdict> verdicts;
    if (!to_scan.empty()) {
        // No daemon of the board's: the upload's own, which loads the
        // signatures once for all the scans of the upload.
        if (scanner.route == Route::clamscan && !directories.paths.empty()) {
            take_upload_clamd(directories.paths[0], scanner);
        }
        verdicts = scan_files(scanner, to_scan);
        // What was judged clean goes into each directory's record at once.
        std::vector<std::vector<FileIdentity>> judged_clean(directories.paths.size());
        for (size_t i = 0; i < to_scan.size() && i < verdicts.size(); ++i) {
            if (unopened[i]) {
                verdicts[i] = worse(verdicts[i], FileVerdict::uncertified);
            }
            const size_t place = targets[i].directory;
            if (verdicts[i] == FileVerdict::clean && identities[i] != nullptr &&
                place != no_directory && unchanged_since(to_scan[i], *identities[i])) {
                judged_clean[place].push_back(*identities[i]);
            }
        }
        for (size_t d = 0; d < directories.paths.size(); ++d) {
            (void)directories.records[d]->add(judged_clean[d]);
        }
    }
    const int answer = scan_answer(verdicts, uncertified);
    // What the upload's time limit left unscanned cannot be certified clean.
    if (answer == scan_failed && upload_time_spent()) {
        fprintf(stderr, "SCAN: the upload's time (%s) ran out before every file was scanned\n",
                protocol::upload_timeout_variable);
        return scan_uncertified;
    }
    return answer;
}

} // namespace tools

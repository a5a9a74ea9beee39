/*
 * Sets up a board directory, installs the scanner into it and plays the board's part in an upload.
 * The constructor lays out directories and settings and then runs kro-install, after which
 * upload_cmd() reads the event line from wwiv.ini. For an upload, upload_spec() stores the file,
 * writes the node's chain file, fills in the command's codes and describes the bash process to
 * run. upload() runs that to its end, while start_upload() and finish_upload() split it in two; in
 * both cases the verdict is whether the file still exists afterwards.
 */
#include "tests/support/wwiv_standin.h"

#include <cctype>
#include <map>
#include <vector>

#include "tests/support/held_dir.h"
#include "tests/support/test_virus.h"
#include "tests/support/wwiv5_chain.h"

namespace wwiv5_test {

namespace {

using kro_test::make_directory;
using kro_test::read_file;
using kro_test::RunSpec;
using kro_test::write_file;

// Where the caller's socket lands in the event, as the BBS's own descriptor.
constexpr int socket_fd = 7;

// Each code replaced once, left to right, as WWIV's command line does; the
// values are pasted in as they are.
std::string stuff_in(const std::string& line, const std::map<char, std::string>& codes) {
    // With 3 standing for a.zip, "%3" gives a.zip, "%%" gives one percent sign, and a code that is
    // not in the map gives nothing. A lone percent sign at the end of the line is kept.
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '%' || i + 1 == line.size()) {
            out += line[i];
            continue;
        }
        // Advancing i here consumes the code letter, and pasted values go straight to the output,
        // so a percent sign inside a file name is not expanded again. Upper-casing makes %h and %H
        // the same code; the cast is there because toupper is undefined for negative values.
        const char code = static_cast<char>(std::toupper(static_cast<unsigned char>(line[++i])));
        if (code == '%') {
            out += '%';
        } else if (auto it = codes.find(code); it != codes.end()) {
            out += it->second;
        }
    }
    return out;
}

} // namespace

// root_ lies inside dir_, so the whole board goes away with the object. Outer directories are made
// before inner ones, and the files after the directories that hold them.
StandInBoard::StandInBoard(const std::string& relative_root) {
    root_ = dir_ / relative_root;
    kro_test::make_directories(dir_.path(), relative_root);
    make_directory(gfiles());
    make_directory(root_ + "/data");
    make_directory(root_ + "/dloads");
    make_directory(upload_dir());
    write_file(root_ + "/wwiv.ini", "[WWIV]\n"
                                    "; the board's own settings\n"
                                    "SYSTEMNAME = My WWIV BBS\n"
                                    "ALL_UL_TO_SYSOP = Y ; every upload to dir 0\n"
                                    "\n"
                                    "[WWIV-9]\n"
                                    "NEWUSER_MIN = 0\n");
    // The paths of WWIV's own config.json and data/dirs.json, relative to
    // the root as wwivconfig writes them.
    write_file(root_ + "/config.json",
               "{\n  \"version\": 1,\n  \"config\": {\n    \"gfilesdir\": \"gfiles\",\n"
               "    \"datadir\": \"data\",\n    \"dloadsdir\": \"dloads\"\n  }\n}\n");
    write_file(root_ + "/data/dirs.json",
               "{\n  \"version\": 1,\n  \"dirs\": [\n    {\n      \"name\": \"Sysop\",\n"
               "      \"filename\": \"SYSOP\",\n      \"path\": \"dloads/sysop/\",\n"
               "      \"mask\": 0\n    }\n  ]\n}\n");
    write_file(gfiles() + "/KRO-SCAN.CMT", "Uploaded to My WWIV BBS\r\n");
    write_file(gfiles() + "/KRO-SCAN.ADS", "BBS-AD.TXT\r\n");
    // Comes last because the installer works on the board root and needs the settings written
    // above to be in place.
    install_ = install_again();
}

kro_test::RunResult StandInBoard::install_again() const {
    RunSpec spec;
    spec.program = kro_test::built_program("kro-install");
    spec.arguments = {"--wwiv5", root_};
    spec.cwd = root_;
    spec.environment = kro_test::base_environment();
    return kro_test::run_program(spec);
}

std::string StandInBoard::node_log(int node) const {
    // Three digits at least: node 1 gives /inst-001.log. write_chain uses the same pattern, so the
    // log named in the chain file is the one this path points to.
    char name[24];
    std::snprintf(name, sizeof name, "/inst-%03d.log", node);
    return gfiles() + name;
}

// Matches by ending: for a.zip an entry has to end in "-a.zip" and have something in front of it.
// What stands in front is not examined.
std::vector<std::string> StandInBoard::quarantined_copies(const std::string& name) const {
    std::vector<std::string> found;
    const std::string tail = "-" + name;
    for (const std::string& entry : kro_test::entries(quarantine())) {
        if (entry.size() > tail.size() &&
            entry.compare(entry.size() - tail.size(), tail.size(), tail) == 0) {
            found.push_back(quarantine() + "/" + entry);
        }
    }
    return found;
}

std::string StandInBoard::upload_cmd() const {
    const std::string ini = read_file(root_ + "/wwiv.ini");
    // The leading newline ties the match to the start of a line, so a commented-out or longer key
    // does not count. It also means that the setting is not found on the very first line of the
    // file.
    const size_t at = ini.find("\nUPLOAD_CMD = ");
    if (at == std::string::npos) {
        return {};
    }
    const size_t start = at + std::string("\nUPLOAD_CMD = ").size();
    // Without a closing newline find gives npos, and the huge length that results makes substr
    // take the rest of the text.
    return ini.substr(start, ini.find('\n', start) - start);
}

void StandInBoard::replace_upload_cmd(const std::string& line) const {
    std::string ini = read_file(root_ + "/wwiv.ini");
    // The line has to be there already: if it is not found, replace gets npos as its position and
    // throws std::out_of_range.
    const std::string old = "UPLOAD_CMD = " + upload_cmd();
    ini.replace(ini.find(old), old.size(), "UPLOAD_CMD = " + line);
    write_file(root_ + "/wwiv.ini", ini);
}

void StandInBoard::write_chain(int node) const {
    // The directories are made one level at a time, outer first, before the chain file is written
    // into the innermost.
    const std::string temp = root_ + "/e/" + std::to_string(node) + "/temp";
    make_directory(root_ + "/e");
    make_directory(root_ + "/e/" + std::to_string(node));
    make_directory(temp);
    char log_name[24];
    std::snprintf(log_name, sizeof log_name, "inst-%03d.log", node);
    write_file(temp + "/chain.txt", kro_test::wwiv5_chain(gfiles(), root_ + "/data", log_name));
}

RunSpec StandInBoard::upload_spec(const std::string& name, const std::string& bytes, int node,
                                  const std::vector<std::string>& extra) const {
    // The file and the chain file are written while the spec is being built, so even a spec that
    // is not run yet leaves both on disk.
    write_file(upload_dir() + "/" + name, bytes);
    write_chain(node);
    // %2 ends in a slash, so a command can write %2%3 to get the full path of the upload. %1 is
    // the file write_chain has just written for the same node.
    const std::map<char, std::string> codes = {
        {'1', root_ + "/e/" + std::to_string(node) + "/temp/chain.txt"},
        {'2', upload_dir() + "/"},
        {'3', name},
        {'4', "1"},
        {'H', std::to_string(socket_fd)},
        {'N', std::to_string(node)}};
    RunSpec spec;
    spec.program = "/bin/bash";
    spec.arguments = {"-c", stuff_in(upload_cmd(), codes)};
    spec.cwd = root_;
    // Has to be the same number as the one pasted in for %H, or the command would be told of a
    // descriptor it does not have.
    spec.caller_fd = socket_fd;
    // What the BBS passes: a clean environment, the node, and the test
    // signature database in place of the system's.
    spec.environment = kro_test::base_environment();
    spec.environment.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
    spec.environment.push_back("WWIV_INSTANCE=" + std::to_string(node));
    spec.environment.push_back("BBS=WWIV 5.9");
    spec.environment.push_back("KROSCAN_CLAMAV_DB=" + kro_test::test_signatures());
    spec.environment.push_back("KROSCAN_SYSLOG_SOCKET=" + root_ + "/no-syslog");
    // Merged last, so that the caller's entries meet the complete set of defaults.
    kro_test::merge_environment(spec.environment, extra);
    return spec;
}

EventRun StandInBoard::upload(const std::string& name, const std::string& bytes, int node,
                              const std::vector<std::string>& extra) const {
    EventRun event;
    event.run = kro_test::run_program(upload_spec(name, bytes, node, extra));
    // Asked after run_program has returned, because the event may remove the file at any point
    // while it runs.
    event.accepted = kro_test::file_exists(upload_dir() + "/" + name);
    return event;
}

kro_test::StartedProgram StandInBoard::start_upload(const std::string& name,
                                                    const std::string& bytes, int node,
                                                    const std::vector<std::string>& extra) const {
    return kro_test::start_program(upload_spec(name, bytes, node, extra));
}

// `name` has to be the one given to start_upload, since the verdict looks for that file in the
// upload directory.
EventRun StandInBoard::finish_upload(kro_test::StartedProgram& started,
                                     const std::string& name) const {
    std::vector<kro_test::StartedProgram> all = {started};
    // The caller's handle is emptied once its copy is in the list, so it no longer refers to a
    // program that is being collected here.
    started = kro_test::StartedProgram{};
    EventRun event;
    event.run = kro_test::finish_programs(all, 240).front();
    event.accepted = kro_test::file_exists(upload_dir() + "/" + name);
    return event;
}

std::string StandInBoard::held_dir(int node) const {
    return kro_test::held_dir(home(), node);
}

} // namespace wwiv5_test

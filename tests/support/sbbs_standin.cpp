/*
 * Builds a small board directory tree on disk, installs the scanner into it, and replays what the
 * board does when a file arrives. An upload reads the tester sections of file.ini, pastes paths
 * and numbers into each matching cmd, runs the lines one after the other, and turns their exit
 * statuses into a verdict. The state shared between calls lives in the tree and not in the object:
 * a section dropped by remove_testers, or a record written by set_user, is there for the next
 * upload. The constructor lays out the tree and runs the installer before a test can upload.
 */
#include "tests/support/sbbs_standin.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fnmatch.h>
#include <strings.h>

#include "tests/support/held_dir.h"
#include "tests/support/test_virus.h"

namespace sbbs_test {

namespace {

using kro_test::make_directory;
using kro_test::read_file;
using kro_test::RunSpec;
using kro_test::write_file;

// Where node N's relay to the caller lands in a tester, as on the board
// recorded (13 for node 1, 21 for node 2).
int socket_fd(int node) {
    return 5 + 8 * node;
}

// The board's stock file.ini, shortened: a viewer, its two ZIP testers,
// what follows them, and the library and directory the caller uploads to
// (data/dirs/bbs/, code "bbs").
constexpr char stock_file_ini[] = "min_dspace=1G\n"
                                  "settings=4\n"
                                  "filename_maxlen=64\n"
                                  "[viewer:0]\n"
                                  "\textension=TXT\n"
                                  "\tcmd=?printfile %s\n"
                                  "\tars=\n"
                                  "\tex_mode=0xb\n"
                                  "[tester:0]\n"
                                  "\textension=ZIP\n"
                                  "\tcmd=%@unzip -tqq %f\n"
                                  "\tworking=Testing ZIP Integrity...\n"
                                  "\tars=\n"
                                  "\tex_mode=0x4000\n"
                                  "[tester:1]\n"
                                  "\textension=ZIP\n"
                                  "\tcmd=%@zip -z %f < %zzipmsg.txt\n"
                                  "\tworking=Adding ZIP Comment...\n"
                                  "\tars=\n"
                                  "\tex_mode=0x4000\n"
                                  "[protocol:0]\n"
                                  "\tkey=Z\n"
                                  "\tname=Zmodem\n"
                                  "[lib:Main]\n"
                                  "\tdescription=Main File Library\n"
                                  "\tparent_path=../data/dirs\n"
                                  "\tcode_prefix=\n"
                                  "\tsettings=0\n"
                                  "[dir:Main:BBS]\n"
                                  "\tdescription=BBS Related\n"
                                  "\tname=BBS Related\n"
                                  "\tpath=bbs/\n"
                                  "\tsettings=0x8cd\n";

// The two keys of a [tester:...] section that an upload needs; testers_of passes over working, ars
// and ex_mode.
struct Tester {
    std::string extension, cmd;
};

// Text of nothing but blanks comes back empty through the early return; without it, substr would
// be given npos as its start and throw.
std::string trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The testers of file.ini in the file's order.
std::vector<Tester> testers_of(const std::string& ini) {
    std::vector<Tester> testers;
    // True while the lines belong to a tester. The viewer section has extension and cmd keys too,
    // and this flag keeps them out of the list.
    bool inside = false;
    size_t start = 0;
    while (start < ini.size()) {
        size_t end = ini.find('\n', start);
        // A last line without a line feed runs to the end of the text; start then moves past the
        // size and the loop ends.
        end = end == std::string::npos ? ini.size() : end;
        const std::string line = trimmed(ini.substr(start, end - start));
        start = end + 1;
        if (!line.empty() && line[0] == '[') {
            // Eight characters are compared, case aside, so the number after the colon plays no
            // part: the order of the list is the order of the sections.
            inside = strncasecmp(line.c_str(), "[tester:", 8) == 0;
            if (inside) {
                testers.push_back({});
            }
            continue;
        }
        // The split is at the first equals sign, so a cmd that holds further ones keeps them in
        // its value.
        const size_t equals = line.find('=');
        // Past this check a tester has been pushed, which is what makes testers.back() valid
        // below.
        if (!inside || equals == std::string::npos) {
            continue;
        }
        const std::string key = trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));
        if (key == "extension") {
            testers.back().extension = value;
        } else if (key == "cmd") {
            // The cut is made on the raw cmd, before pasting, so long paths do not count towards
            // the 100 characters.
            testers.back().cmd = value.substr(0, 100); // the board's LEN_CMD
        }
    }
    return testers;
}

// The board's own match: the name against "*.EXT", case aside.
bool type_matches(const std::string& name, const std::string& extension) {
    // The dot is part of the pattern: with extension ZIP, "a.zip" matches and "azip" does not.
    return fnmatch(("*." + extension).c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

// What the specifiers of a cmd stand for during one upload. The directories must end in a slash,
// because paste puts nothing between them and what follows: "%zzipmsg.txt" becomes the text
// directory and "zipmsg.txt" run together.
struct Specifiers {
    std::string path, node_dir, ctrl, data, text, exec;
    int node = 1;
    long user = 1;
    int socket = -1;
};

// The board's pasting of specifiers into a cmd.
std::string paste(const std::string& cmd, const Specifiers& s) {
    std::string out;
    for (size_t i = 0; i < cmd.size(); ++i) {
        // A percent sign that ends the cmd has no code after it and is copied as it is.
        if (cmd[i] != '%' || i + 1 == cmd.size()) {
            out += cmd[i];
            continue;
        }
        // Stepping i here takes the code letter along with the percent sign, so the letter itself
        // does not reach the output.
        const char code = cmd[++i];
        char number[32] = {};
        // Upper and lower case share a branch; only F looks at the original letter again. The cast
        // matters because toupper is undefined for negative char values.
        switch (std::toupper(static_cast<unsigned char>(code))) {
        case 'F':
            // For a path ending in "/A B.ZIP", %f gives the path in double quotes and %F gives it
            // bare. The quotes later make upload hand the line to the shell, which keeps the name
            // in one piece.
            out += code == 'f' && s.path.find(' ') != std::string::npos ? "\"" + s.path + "\""
                                                                        : s.path;
            break;
        case 'H':
            out += std::to_string(s.socket);
            break;
        case 'J':
            out += s.data;
            break;
        case 'K':
            out += s.ctrl;
            break;
        case 'N':
            out += s.node_dir;
            break;
        case 'S':
            out += s.node_dir + "sbbsfile.des";
            break;
        case 'Z':
            out += s.text;
            break;
        case '!':
            out += s.exec;
            break;
        case '#':
            out += std::to_string(s.node);
            break;
        case '*':
            // Three digits at least, so node 1 becomes "001".
            std::snprintf(number, sizeof number, "%03d", s.node);
            out += number;
            break;
        case '%':
            out += '%';
            break;
        default:
            if (std::isdigit(static_cast<unsigned char>(code))) {
                // The low four bits of a digit character are its value, used here as the least
                // width: "%5" for user 1 gives "00001".
                std::snprintf(number, sizeof number, "%0*ld", code & 0xf, s.user);
                out += number;
            }
            break; // %@ and the others a tester here does not use: nothing
        }
    }
    return out;
}

// The program of a line without a directory, found on the board's PATH.
std::string on_path(const std::string& program) {
    // A program named with a slash is taken as a path and not searched for.
    if (program.find('/') != std::string::npos) {
        return program;
    }
    for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"}) {
        const std::string path = std::string(dir) + "/" + program;
        if (access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    // When no directory holds it, the bare name goes back and it is left to the start of the
    // program to deal with it.
    return program;
}

// Without a slash, rfind gives npos, and adding 1 wraps to 0, so the whole text is returned.
std::string base_name(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

} // namespace

std::string user_record(long number, const std::string& alias, const std::string& misc,
                        const std::string& level) {
    // Fields count from 0, and those not set below stay empty but still get their tab, which keeps
    // the later ones at their place.
    std::vector<std::string> fields(65);
    fields[0] = std::to_string(number);
    fields[1] = alias;
    fields[2] = "Test Caller";
    fields[16] = misc; // 26916: ANSI, colour, an auto-detected terminal
    fields[49] = level;
    std::string record;
    for (const std::string& field : fields) {
        record += field + "\t";
    }
    // This pads short records and cuts long ones to 999 bytes; with the line feed each record is
    // 1000 bytes, the size set_user computes its offsets from.
    record.resize(999, '\t');
    return record + '\n';
}

SbbsStandIn::SbbsStandIn(const std::string& relative_root, const std::string& alias) {
    root_ = dir_ / relative_root;
    kro_test::make_directories(dir_.path(), relative_root);
    // Parents stand before their children in this list because make_directory creates one level at
    // a time.
    for (const char* dir : {"ctrl", "text", "exec", "data", "data/dirs", "data/dirs/bbs",
                            "data/user", "node1", "node2"}) {
        make_directory(root_ + "/" + dir);
    }
    write_file(ctrl() + "/main.ini", "name=Stand-in BBS\noperator=The Sysop\n");
    write_file(ctrl() + "/file.ini", stock_file_ini);
    write_file(text() + "/zipmsg.txt", "Uploaded to a Synchronet board\r\n");
    write_file(text() + "/KRO-SCAN.CMT", "Uploaded to the Stand-in BBS\r\n");
    write_file(text() + "/KRO-SCAN.ADS", "BBS-AD.TXT\r\n");
    set_user(1, alias);
    set_user(2, "KRO TWO");
    // The installer runs last, when the ini files, texts and users it may look at are in place.
    // Its result is kept for install_output(), where a test can check it.
    RunSpec spec;
    spec.program = kro_test::built_program("kro-install");
    spec.arguments = {"--synchronet", ctrl()};
    spec.cwd = root_;
    spec.environment = kro_test::base_environment();
    install_ = kro_test::run_program(spec);
}

std::string SbbsStandIn::held_dir(int node) const {
    return kro_test::held_dir(home(), node);
}

// The paths come in sorted order, as entries() sorts the names; a quarantine directory that does
// not exist gives an empty list.
std::vector<std::string> SbbsStandIn::quarantined_copies(const std::string& name) const {
    std::vector<std::string> found;
    // The leading hyphen keeps a longer name out: "-A.ZIP" is found in "x-n001-A.ZIP" and
    // "x-n001-A.ZIP-2", but not in "x-n001-BA.ZIP".
    const std::string tail = "-" + name;
    for (const std::string& entry : kro_test::entries(quarantine())) {
        const size_t at = entry.rfind(tail);
        // "-name" at the end, or "-name-K" for a name that was taken.
        if (at != std::string::npos && at + tail.size() <= entry.size() &&
            (at + tail.size() == entry.size() || entry[at + tail.size()] == '-')) {
            found.push_back(quarantine() + "/" + entry);
        }
    }
    return found;
}

// Numbers start at 1, and user N's record begins at byte (N - 1) * 1000: user 2 takes bytes 1000
// to 1999. The other records are kept, since the whole file is read, changed and written back.
void SbbsStandIn::set_user(long number, const std::string& alias) const {
    const std::string path = root_ + "/data/user/user.tab";
    std::string base = read_file(path);
    const size_t needed = static_cast<size_t>(number) * 1000;
    if (base.size() < needed) {
        // A missing or short file is first filled with tabs up to the end of this record, because
        // replace throws when its start lies beyond the end.
        base.resize(needed, '\t');
    }
    base.replace(static_cast<size_t>(number - 1) * 1000, 1000, user_record(number, alias));
    write_file(path, base, 0600);
}

// The text is looked for in the whole section, its header and every key, and an empty text is
// found in all of them.
void SbbsStandIn::remove_testers(const std::string& text) const {
    const std::string ini = read_file(ctrl() + "/file.ini");
    std::string kept;
    std::string section;
    size_t start = 0;
    // Decides on the section gathered so far and starts a new one. Lines before the first header
    // are gathered and judged in the same way.
    auto flush = [&] {
        if (section.find(text) == std::string::npos) {
            kept += section;
        }
        section.clear();
    };
    while (start < ini.size()) {
        size_t end = ini.find('\n', start);
        // The line feed stays with its line, so what is kept is byte for byte what was read.
        end = end == std::string::npos ? ini.size() : end + 1;
        const std::string line = ini.substr(start, end - start);
        start = end;
        if (!line.empty() && line[0] == '[') {
            flush();
        }
        section += line;
    }
    // No header follows the last section, so it has to be judged here or it would be lost.
    flush();
    write_file(ctrl() + "/file.ini", kept);
}

// Runs the matching testers in turn on the same file, each seeing it as the one before left it. A
// name that matches no tester goes straight to the checks at the end.
SbbsUpload SbbsStandIn::upload(const std::string& name, const std::string& bytes, int node,
                               long user, const std::vector<std::string>& extra,
                               const TesterStarted& started) const {
    const std::string path = upload_dir() + "/" + name;
    write_file(path, bytes, 0600);
    Specifiers s;
    s.path = path;
    s.node_dir = root_ + "/node" + std::to_string(node) + "/";
    s.ctrl = ctrl() + "/";
    s.data = root_ + "/data/";
    s.text = text() + "/";
    s.exec = root_ + "/exec/";
    s.node = node;
    s.user = user;
    s.socket = socket_fd(node);

    SbbsUpload upload;
    upload.verdict = BoardVerdict::received;
    // Read anew for each upload, so changes made by the installer, remove_testers or the test
    // itself count.
    const std::vector<Tester> testers = testers_of(read_file(ctrl() + "/file.ini"));
    for (size_t t = 0; t < testers.size(); ++t) {
        if (!type_matches(name, testers[t].extension)) {
            continue;
        }
        // Written again before each tester, so what an earlier one did to these two files is not
        // seen by the next.
        write_file(s.node_dir + "sbbsfile.nam", name);
        write_file(s.node_dir + "sbbsfile.des", "an upload");
        const std::string line = paste(testers[t].cmd, s);
        upload.commands.push_back(line);
        std::vector<std::string> words;
        // A redirect such as the one in the ZIP comment tester needs the shell, and so does a
        // quoted path; the plain unzip line does not.
        if (line.find_first_of("<>|;\"") != std::string::npos) {
            words = {"/bin/sh", "-c", line};
        } else {
            // Each single blank splits, so two in a row give an empty word between them. At least
            // one word results even from an empty line, which keeps words[0] valid.
            for (size_t at = 0;;) {
                const size_t blank = line.find(' ', at);
                words.push_back(line.substr(at, blank == std::string::npos ? blank : blank - at));
                if (blank == std::string::npos) {
                    break;
                }
                at = blank + 1;
            }
        }
        RunSpec spec;
        spec.program = on_path(words[0]);
        // The program is started by its resolved path but sees its name as the cmd wrote it.
        spec.argv0 = words[0];
        spec.arguments.assign(words.begin() + 1, words.end());
        spec.cwd = ctrl();
        spec.caller_fd = s.socket;
        spec.environment = kro_test::base_environment();
        spec.environment.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
        spec.environment.push_back("SHELL=/bin/sh");
        spec.environment.push_back("SBBSNODE=" + s.node_dir);
        spec.environment.push_back("SBBSCTRL=" + s.ctrl);
        spec.environment.push_back("SBBSDATA=" + s.data);
        spec.environment.push_back("SBBSEXEC=" + s.exec);
        spec.environment.push_back("SBBSNNUM=" + std::to_string(node));
        spec.environment.push_back("TERM=pc3");
        spec.environment.push_back("KROSCAN_CLAMAV_DB=" + kro_test::test_signatures());
        spec.environment.push_back("KROSCAN_SYSLOG_SOCKET=" + root_ + "/no-syslog");
        // Merged last, after the board's own entries are in place.
        kro_test::merge_environment(spec.environment, extra);
        std::vector<kro_test::StartedProgram> running = {kro_test::start_program(spec)};
        // Called between start and finish, while the tester may still be running, so a test can
        // act on it.
        if (started) {
            started(line, running[0]);
        }
        const kro_test::RunResult run = kro_test::finish_programs(running, 240).front();
        upload.runs.push_back(run);
        upload.caller += run.caller;
        // A last line without a line feed is logged as well and gets one. For a line run through
        // the shell the name in front is "sh".
        for (size_t at = 0; at < run.err.size();) {
            size_t end = run.err.find('\n', at);
            end = end == std::string::npos ? run.err.size() : end;
            upload.log += base_name(words[0]) + ": " + run.err.substr(at, end - at) + "\n";
            at = end + 1;
        }
        // WEXITSTATUS: a tester ended by a signal answers 0.
        const int status = run.signal != 0 ? 0 : run.exit_status & 0xFF;
        // The first status other than 0 ends the upload: later testers do not run and do not
        // appear in commands or runs.
        if (status != 0) {
            unlink(path.c_str());
            upload.verdict = BoardVerdict::had_errors;
            return upload;
        }
    }
    struct stat info {};
    // Reached when every tester that ran answered 0. The missing file is told apart from the empty
    // one first, and with neither the verdict stays received.
    if (stat(path.c_str(), &info) != 0) {
        upload.verdict = BoardVerdict::received_missing;
    } else if (info.st_size == 0) {
        unlink(path.c_str());
        upload.verdict = BoardVerdict::zero_length;
    }
    return upload;
}

} // namespace sbbs_test

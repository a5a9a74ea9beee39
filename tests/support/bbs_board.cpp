/*
 * Lays out a board on disk and starts the installed program in it. The paths derive from the one
 * temporary directory the board owns, so they are valid only while the BbsBoard lives. prepare()
 * fills the board with defaults, and a test can then overwrite single pieces, such as the session
 * file or one tool. run() builds a RunSpec through run_spec() and hands it to the program runner,
 * and the logs are read back from the same directory afterwards.
 */
#include "tests/support/bbs_board.h"

#include "tests/support/fake_tool.h"

namespace kro_test {

SessionLines::SessionLines() {
    lines = {
        "1",            // 1 user number
        "TEST CALLER",  // 2 alias
        "Test Caller",  // 3 real name
        "",             // 4 call sign
        "30",           // 5 age
        "M",            // 6 sex
        "      100.00", // 7 gold
        "12/21/26",     // 8 last logon
        "80",           // 9 screen width
        "25",           // 10 screen lines
        "255",          // 11 security level
        "0",            // 12 co-sysop
        "0",            // 13 sysop
        "1",            // 14 ANSI
        "1",            // 15 remote
        "     3600.00", // 16 seconds left
        "C:\\GFILES\\", // 17 general-text directory
        "C:\\DATA\\",   // 18 data directory
        "SYSOP.LOG",    // 19 sysop log of the day
        "19200",        // 20 modem speed
        "2",            // 21 COM port
        "Test BBS",     // 22 BBS name
        "The SysOp",    // 23 sysop name
        "0",            // 24 logon time
        "0",            // 25 time on today
        "0",            // 26 KB uploaded
        "0",            // 27 files uploaded
        "0",            // 28 KB downloaded
        "0",            // 29 files downloaded
        "8N1",          // 30 line setting
        "19200",        // 31 port rate
        "1",            // 32 node number
    };
}

std::string SessionLines::text() const {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

BbsBoard::BbsBoard() : dir_("kro-bbs") {
    make_directory(gfiles());
    make_directory(tools());
}

void BbsBoard::write_session(const SessionLines& session, const std::string& name) {
    write_file(path(name), session.text());
}

std::string default_settings_record() {
    // The length is given explicitly because the record is mostly NUL bytes. The first four are
    // then overwritten, which leaves 252 zeros behind the marker.
    std::string record(256, '\0');
    record[0] = '\xF9';
    record[1] = '\xFA';
    record[2] = '\xF9';
    record[3] = '\xFA';
    return record;
}

void BbsBoard::install_program(const std::string& built_program) {
    // The copy must come first: the record belongs behind the program's last byte, and it goes
    // into the board's copy, so the built program itself stays as it was.
    copy_file(built_program, path("KRO-SCAN.EXE"), 0755);
    append_file(path("KRO-SCAN.EXE"), default_settings_record());
}

void BbsBoard::write_data_files(const std::string& comment, const std::string& ads) {
    write_file(gfiles() + "/KRO-SCAN.CMT", comment);
    write_file(gfiles() + "/KRO-SCAN.ADS", ads);
}

namespace {

constexpr const char* tool_names[] = {"ARJ", "PKZIP", "PKUNZIP", "LHA", "ZOO", "SCAN"};

} // namespace

void BbsBoard::write_passing_tools() {
    for (const char* tool : tool_names) {
        // All the tools append to the same record file, so tool_calls() shows their calls in the
        // order they were made, across tools.
        write_fake_tool(tools(), tool, tool_record(), 0);
    }
}

void BbsBoard::install_adapters(const std::string& tool_dir) {
    for (const char* tool : tool_names) {
        copy_file(tool_dir + "/" + tool, tools() + "/" + tool, 0755);
    }
}

// Needs the directories the constructor made, since the data files and tools are written into
// them. Whatever a test wants different is written after this call, or the defaults would replace
// it.
void BbsBoard::prepare(const std::string& built_program) {
    install_program(built_program);
    write_data_files();
    write_passing_tools();
    write_session(SessionLines());
    make_directory(path("UP"));
}

RunResult BbsBoard::run(const std::vector<std::string>& arguments,
                        const std::vector<std::string>& extra_environment) const {
    return run_program(run_spec(arguments, extra_environment));
}

RunSpec BbsBoard::run_spec(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& extra_environment) const {
    RunSpec spec;
    spec.program = path("KRO-SCAN.EXE");
    spec.argv0 = "KRO-SCAN.EXE";
    spec.arguments = arguments;
    spec.cwd = root();
    // This number and the "fd:3" in KROSCAN_COM2 below must agree, or the program would look for
    // its caller on a descriptor that isn't the line.
    spec.caller_fd = 3;
    spec.environment = base_environment();
    spec.environment.push_back("PATH=" + tools() + ":/usr/bin:/bin");
    spec.environment.push_back("KROSCAN_DRIVE_C=" + root());
    spec.environment.push_back("KROSCAN_COM2=fd:3");
    // Merged last so that the extras win: an extra "PATH=/x" removes the PATH built above and
    // takes its place.
    merge_environment(spec.environment, extra_environment);
    return spec;
}

} // namespace kro_test

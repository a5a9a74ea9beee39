// Spawn with search: where a program is found, what its end gives back,
// and what a file that is no program gives.

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/errors.h"
#include "platform/dos/process.h"
#include "tests/support/process_fixture.h"

namespace {

using process_test::Outcome;
using process_test::ProcessTest;

// One file of a search case: where it lies, its name, and the exit code of
// the fake program (-1: a plain file without execute permission, -2: a
// directory of that name).
struct Placed {
    const char* where; // "cwd", "path1" or "path2"
    const char* name;
    int exit_code;
};

// The files are laid out first, then the program is started from cwd with path1 ahead of path2 on
// PATH.
struct SearchCase {
    const char* label;
    std::vector<Placed> files;
    const char* program;
    int result;
    int error; // dos::error when result is -1
};

std::ostream& operator<<(std::ostream& out, const SearchCase& c) {
    return out << c.label;
}

// The rows fix the order: the current directory, then the PATH directories in turn, and in each
// the bare name, then .COM, then .EXE. The exit code tells which file ran: in
// directory_before_extension, 5 means that path1/ARJ.EXE won over path2/ARJ. When nothing runs,
// error 5 says that a file of that name was there without execute permission, and 2 that no
// candidate was found.
const SearchCase search_cases[] = {
    {"cwd_before_path", {{"cwd", "ARJ", 1}, {"path1", "ARJ", 2}}, "ARJ", 1, 0},
    {"path_when_not_in_cwd", {{"path1", "ARJ", 2}}, "ARJ", 2, 0},
    {"path_directories_in_order", {{"path1", "ARJ", 3}, {"path2", "ARJ", 4}}, "ARJ", 3, 0},
    {"directory_before_extension", {{"path1", "ARJ.EXE", 5}, {"path2", "ARJ", 6}}, "ARJ", 5, 0},
    {"exact_before_com", {{"cwd", "ARJ", 7}, {"cwd", "ARJ.COM", 8}}, "ARJ", 7, 0},
    {"com_before_exe", {{"cwd", "ARJ.EXE", 9}, {"cwd", "ARJ.COM", 10}}, "ARJ", 10, 0},
    {"exe_alone", {{"cwd", "ARJ.EXE", 11}}, "ARJ", 11, 0},
    {"lower_case_is_another_name", {{"cwd", "arj", 12}, {"path1", "arj", 12}}, "ARJ", -1, 2},
    {"lower_case_extension_is_not_tried", {{"path1", "ARJ.exe", 13}}, "ARJ", -1, 2},
    {"not_executable_is_skipped", {{"cwd", "ARJ", -1}, {"path1", "ARJ", 14}}, "ARJ", 14, 0},
    {"directory_is_skipped", {{"cwd", "ARJ", -2}, {"path1", "ARJ.COM", 15}}, "ARJ", 15, 0},
    {"only_not_executable", {{"cwd", "ARJ", -1}, {"path1", "ARJ.EXE", -1}}, "ARJ", -1, 5},
    {"nothing_anywhere", {{"path1", "LHA", 16}}, "ARJ", -1, 2},
    {"extension_written_is_taken_as_is", {{"cwd", "ARJ.EXE", 17}}, "ARJ.EXE", 17, 0},
};

class SpawnSearch : public ProcessTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SpawnSearch, FindsTheProgramTheKitWouldRun) {
    const SearchCase& c = GetParam();
    std::string cwd = subdir("cwd");
    std::string path1 = subdir("path1");
    std::string path2 = subdir("path2");
    for (const Placed& f : c.files) {
        std::string dir = root + "/" + f.where;
        if (f.exit_code == -2) {
            ASSERT_EQ(mkdir((dir + "/" + f.name).c_str(), 0755), 0);
        } else if (f.exit_code == -1) {
            // No row expects 99, so a run of this file in spite of its mode would show.
            script(dir, f.name, "exit 99", 0644);
        } else {
            script(dir, f.name, "exit " + std::to_string(f.exit_code));
        }
    }
    std::string program = c.program;
    // The host's own directories come last, so the files of the case are found before anything
    // there.
    Outcome out = in_child(cwd, path1 + ":" + path2 + ":/usr/bin:/bin", [&] {
        char* argv[] = {program.data(), nullptr};
        return dos::spawn(program.c_str(), argv);
    });
    EXPECT_EQ(out.result, c.result);
    // After a successful start only the result counts; the 0 in those rows is not compared.
    if (c.result == -1) {
        EXPECT_EQ(out.error, c.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SpawnSearch, ::testing::ValuesIn(search_cases),
                         [](const auto& info) { return std::string(info.param.label); });

// The return-code word for each way a child can end.
struct EndCase {
    const char* label;
    const char* body;
    // The exit code alone, or 0x0200 with the signal number in the low byte.
    int word;
};

std::ostream& operator<<(std::ostream& out, const EndCase& c) {
    return out << c.label;
}

// SIGKILL is 9 and so gives 0x0209. The row for 255 makes sure that the highest exit code stays
// 255 and is not taken for -1, which means that no child was started.
const EndCase end_cases[] = {
    {"exit_0", "exit 0", 0},
    {"exit_1", "exit 1", 1},
    {"exit_7", "exit 7", 7},
    {"exit_255", "exit 255", 255},
    {"killed", "kill -KILL $$", 0x0200 | SIGKILL},
    {"terminated", "kill -TERM $$", 0x0200 | SIGTERM},
    {"segfault", "kill -SEGV $$", 0x0200 | SIGSEGV},
};

// The plain TEST_F tests below share this fixture but have no parameter, so they must not call
// GetParam.
class SpawnEnd : public ProcessTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SpawnEnd, GivesTheDosReturnCodeWord) {
    std::string bin = subdir("bin");
    script(bin, "TOOL", GetParam().body);
    // PATH holds nothing but bin, so the scripts can use only what the shell has built in, such as
    // exit, kill and printf.
    setenv("PATH", bin.c_str(), 1);
    char name[] = "TOOL";
    char* argv[] = {name, nullptr};
    int word = dos::spawn("TOOL", argv);
    EXPECT_EQ(word, GetParam().word);
    EXPECT_NE(word, -1);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpawnEnd, ::testing::ValuesIn(end_cases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SpawnEnd, PassesTheWordsAsArguments) {
    std::string bin = subdir("bin");
    // printf repeats its format for each argument, so every word ends in a bar and an empty one
    // shows as two bars in a row.
    script(bin, "ARGS", "printf '%s|' \"$0\" \"$#\" \"$@\"");
    setenv("PATH", bin.c_str(), 1);
    char a0[] = "ARGS", a1[] = "T", a2[] = "", a3[] = "C:\\UP\\GAME.ZIP";
    char* argv[] = {a0, a1, a2, a3, nullptr};
    EXPECT_EQ(dos::spawn("ARGS", argv), 0);
    // $0 is the path that the search found, not the argv[0] given, because the kernel hands the
    // script's path to its interpreter. The count 3 includes the empty word, and the backslashes
    // arrive unchanged.
    EXPECT_EQ(console_text(), bin + "/ARGS|3|T||C:\\UP\\GAME.ZIP|");
}

TEST_F(SpawnEnd, ExecutableWithoutInterpreterIsBadFormatNotMemory) {
    std::string bin = subdir("bin");
    // The file may be executed but has no interpreter line. execvp would pass such a file to a
    // shell; spawn must report it instead.
    plain_file(bin + "/TOOL", "this is no program\n", 0755);
    setenv("PATH", bin.c_str(), 1);
    char name[] = "TOOL";
    char* argv[] = {name, nullptr};
    dos::error = 0;
    EXPECT_EQ(dos::spawn("TOOL", argv), -1);
    EXPECT_EQ(dos::error, dos::err_bad_format);
}

TEST_F(SpawnEnd, DosPathIsTakenWithoutSearch) {
    std::string drive = subdir("drive");
    std::string bin = subdir("bin");
    script(drive, "ARJ.EXE", "exit 21");
    // A search on PATH would find this one and give 22, so 21 proves that the drive path was used.
    script(bin, "ARJ", "exit 22");
    // Maps drive X: to the directory for the calls below.
    setenv("KROSCAN_DRIVE_X", drive.c_str(), 1);
    setenv("PATH", bin.c_str(), 1);
    char name[] = "X:\\ARJ";
    char* argv[] = {name, nullptr};
    // The name has no extension, so .EXE is still tried although no directories are searched.
    EXPECT_EQ(dos::spawn(name, argv), 21);
    char missing[] = "X:\\LHA";
    char* argv2[] = {missing, nullptr};
    dos::error = 0;
    EXPECT_EQ(dos::spawn(missing, argv2), -1);
    EXPECT_EQ(dos::error, dos::err_not_found);
    unsetenv("KROSCAN_DRIVE_X");
}

} // namespace

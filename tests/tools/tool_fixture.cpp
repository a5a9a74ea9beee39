/*
 * Gives each test its own directory and the means to fill it, run programs in it and inspect what
 * they left. Relative names are resolved against that directory before they reach the file system,
 * while program arguments pass through unchanged. A test usually writes its input, runs an adapter
 * or a host tool through the harness, and then compares the exit code, the tree or the files in
 * WORK. The checks on WORK that go through its entries pass over the state directory, so an
 * adapter's own records do not count as extracted files.
 */
#include "tests/tools/tool_fixture.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "tools/extract/uncertified_note.h"

namespace tool_test {

namespace {

// Lists a directory before its contents and builds each path relative to the root. With lstat a
// symbolic link is listed but not entered, so a link cannot lead the walk out of the root or round
// in a loop.
void walk(const std::string& root, const std::string& relative, std::vector<std::string>& out) {
    for (const std::string& name : entries(root + "/" + relative)) {
        std::string path = relative.empty() ? name : relative + "/" + name;
        out.push_back(path);
        struct stat info {};
        if (lstat((root + "/" + path).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            walk(root, path, out);
        }
    }
}

} // namespace

ToolTest::ToolTest() {
    kro_test::make_directory(at("UP"));
    kro_test::make_directory(at("WORK"));
    kro_test::write_file(at("CANARY.TXT"), "canary\n");
}

Ran ToolTest::adapter(const std::string& name, const std::vector<std::string>& args,
                      const std::string& stdin_path, std::vector<std::string> env) {
    Launch launch;
    launch.cwd = dir_.path();
    // An empty path has to stay empty, since at("") would name the directory itself instead of
    // meaning no input.
    launch.stdin_path = stdin_path.empty() ? "" : at(stdin_path);
    bool named_db = false;
    for (const std::string& entry : env) {
        // Only the prefix is compared, so an entry with nothing after the equals sign also counts
        // as named and keeps the default out.
        named_db = named_db || entry.rfind("KROSCAN_CLAMAV_DB=", 0) == 0;
    }
    if (!named_db) {
        env.push_back("KROSCAN_CLAMAV_DB=" + test_signatures());
    }
    launch.env = env;
    return run_adapter(name, args, launch);
}

Ran ToolTest::host(const std::string& program, const std::vector<std::string>& args,
                   const std::string& cwd) {
    Launch launch;
    launch.cwd = cwd.empty() ? dir_.path() : at(cwd);
    return run_host(program, args, launch);
}

void ToolTest::put(const std::string& relative, const std::string& bytes) {
    // Parent directories are made as needed ("\\" is part of a name here).
    for (size_t slash = relative.find('/'); slash != std::string::npos;
         slash = relative.find('/', slash + 1)) {
        // The result is ignored because the directory often exists already. For UP/src/GAME.EXE
        // the loop makes UP, then UP/src.
        mkdir(at(relative.substr(0, slash)).c_str(), 0755);
    }
    kro_test::write_file(at(relative), bytes);
}

void ToolTest::patch(const std::string& relative, const std::string& from, const std::string& to) {
    // Equal lengths keep the offsets and sizes stored in an archive valid. A failed assertion
    // returns from this method only; the calling test goes on.
    ASSERT_EQ(from.size(), to.size());
    std::string bytes = kro_test::read_file(at(relative));
    size_t found = 0;
    for (size_t pos = bytes.find(from); pos != std::string::npos; pos = bytes.find(from, pos)) {
        bytes.replace(pos, from.size(), to);
        ++found;
    }
    // Without a hit the test would run on an unchanged file and could pass for the wrong reason.
    ASSERT_GT(found, 0U) << from << " not in " << relative;
    kro_test::write_file(at(relative), bytes);
}

std::vector<std::string> ToolTest::tree() const {
    std::vector<std::string> out;
    walk(dir_.path(), "", out);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::pair<std::string, std::string>> ToolTest::work_files() const {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : entries(at("WORK"))) {
        if (name == state_directory) {
            continue;
        }
        files.emplace_back(name, kro_test::read_file(at("WORK/" + name)));
    }
    return files;
}

std::vector<std::string> ToolTest::work_contents() const {
    std::vector<std::string> contents;
    for (const auto& file : work_files()) {
        contents.push_back(file.second);
    }
    // Sorted by content, so a test can compare what was extracted without knowing the names it was
    // given.
    std::sort(contents.begin(), contents.end());
    return contents;
}

long ToolTest::mtime(const std::string& relative) const {
    struct stat info {};
    if (stat(at(relative).c_str(), &info) != 0) {
        // A file that is missing or cannot be read by stat gives -1 instead of failing the test.
        return -1;
    }
    return static_cast<long>(info.st_mtime);
}

void ToolTest::set_mtime(const std::string& relative, long seconds) {
    // Access and modification time are both set, with no fraction, so mtime() reads back the same
    // number.
    struct timespec times[2] = {{.tv_sec = seconds, .tv_nsec = 0},
                                {.tv_sec = seconds, .tv_nsec = 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, at(relative).c_str(), times, 0), 0);
}

bool ToolTest::work_is_plain() const {
    for (const std::string& name : entries(at("WORK"))) {
        if (name == state_directory) {
            continue;
        }
        struct stat info {};
        // lstat looks at the link itself, so a symbolic link to a regular file still makes WORK
        // not plain. An empty WORK is plain.
        if (lstat(at("WORK/" + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            return false;
        }
    }
    return true;
}

bool ToolTest::uncertified(std::string* reasons) const {
    std::string text;
    const bool left = tools::uncertified_notes(at("WORK"), text);
    if (reasons != nullptr) {
        *reasons = text;
    }
    return left;
}

} // namespace tool_test

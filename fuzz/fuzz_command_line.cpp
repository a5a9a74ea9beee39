// The command line comes from the board's set-up or from whoever starts
// the program. The input is cut at NUL bytes into the arguments (the
// program's own name goes first); the file argument the parser keeps is
// then split into the parts an upload entry holds, and made into the
// entry itself as the driver does. The current directory holds a few
// files with awkward host names: an argument that names one of them must
// give an entry that leads back to that very file.

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "archive/path_join.h"
#include "driver/command_line.h"
#include "driver/driver_state.h"
#include "driver/path_split.h"
#include "driver/upload_list.h"
#include "fuzz/fuzz_support.h"
#include "platform/dos/dir_index.h"
#include "platform/dos/paths.h"

namespace {

constexpr size_t max_arguments = 64;

void make_awkward_files() {
    static bool made = false;
    if (made) {
        return;
    }
    made = true;
    const uint8_t none[1] = {};
    for (const char* name : {"GAME.ZIP", "long upload name.zip", "a<b>c.arj", "semi;colon.lzh",
                             "x$(y).zoo", "UP\xe9.ARJ", "lower.arj", "two.dots.zip", "game.zip"}) {
        kro_fuzz::write_file(kro_fuzz::host("CWD/") + name, none, 0);
    }
}

bool is_regular_file(const char* path) {
    struct stat st {};
    return ::lstat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool same_file(const char* a, const char* b) {
    struct stat sa {};
    struct stat sb {};
    return ::lstat(a, &sa) == 0 && ::lstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// An argument that names an existing host file as it stands (no backslash,
// no drive, which only DOS syntax has) must give the entry of that file.
void check_entry_leads_back(const char* argument, const UploadEntry& entry,
                            const RefusedPath& refused) {
    while (*argument == ' ') {
        ++argument;
    }
    const bool drive = argument[0] != '\0' && argument[1] == ':';
    if (refused.refused != 0 || drive || std::strchr(argument, '\\') != nullptr ||
        !is_regular_file(argument)) {
        return;
    }
    char dos_path[path_size];
    char host[dos::host_path_max];
    kro_fuzz::check(join_path(dos_path, sizeof dos_path, entry.directory, entry.name) == 0,
                    "an entry that cannot be joined");
    kro_fuzz::check(dos::host_path(dos_path, host, sizeof host) == 0,
                    "the entry of an existing file leads nowhere");
    kro_fuzz::check(same_file(host, argument), "the entry of a file leads to another");
}

void check_parts(const PathParts& parts) {
    using kro_fuzz::check;
    check(std::strlen(parts.drive) <= split_drive_max, "drive too long");
    check(std::strlen(parts.directory) <= split_dir_max, "directory too long");
    check(std::strlen(parts.base) <= split_base_max, "base name too long");
    check(std::strlen(parts.ext) <= split_ext_max, "extension too long");
    check(parts.ext[0] == '\0' || parts.ext[0] == '.', "extension without its dot");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kro_fuzz::start_once();
    make_awkward_files();
    reset_driver_state();

    // Every argument in a buffer of its exact size, so that a read past
    // its end is caught.
    std::vector<std::unique_ptr<char[]>> storage;
    std::vector<char*> argv;
    storage.emplace_back(new char[9]);
    std::memcpy(storage.back().get(), "KRO-SCAN", 9);
    argv.push_back(storage.back().get());
    size_t start = 0;
    for (size_t i = 0; i <= size && argv.size() < max_arguments; ++i) {
        if (i == size || data[i] == 0) {
            const size_t length = i - start;
            storage.emplace_back(new char[length + 1]);
            std::memcpy(storage.back().get(), data + start, length);
            storage.back()[length] = '\0';
            argv.push_back(storage.back().get());
            start = i + 1;
        }
    }
    argv.push_back(nullptr);

    const int result =
        parse_command_line(static_cast<int>(argv.size() - 1), argv.data(), file_argument);
    kro_fuzz::check(result == 0 || result == -1, "parser result out of range");
    kro_fuzz::check(kro_fuzz::terminated(file_argument), "file argument unterminated");
    kro_fuzz::check(opt_test <= 1 && opt_comment <= 1 && opt_ads <= 1 && batch_mode <= 1,
                    "an option flag out of range");

    PathParts parts;
    split_path(file_argument, parts);
    check_parts(parts);
    char directory[sizeof UploadEntry::directory];
    char name[sizeof UploadEntry::name];
    const size_t directory_length = entry_directory(parts, directory, sizeof directory);
    const size_t name_length = entry_name(parts, name, sizeof name);
    kro_fuzz::check(directory_length < sizeof directory &&
                        std::strlen(directory) == directory_length,
                    "entry directory length");
    kro_fuzz::check(name_length < sizeof name && std::strlen(name) == name_length,
                    "entry name length");

    UploadEntry entry;
    RefusedPath refused;
    make_upload_entry(file_argument, entry, refused);
    kro_fuzz::check(kro_fuzz::terminated(entry.directory) && kro_fuzz::terminated(entry.name) &&
                        kro_fuzz::terminated(refused.path),
                    "upload entry unterminated");
    check_entry_leads_back(file_argument, entry, refused);

    reset_driver_state();
    dos::reset_dir_index();
    return 0;
}

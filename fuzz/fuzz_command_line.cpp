// The command line comes from the board's set-up or from whoever starts
// the program. The input is cut at NUL bytes into the arguments (the
// program's own name goes first); the file argument the parser keeps is
// then split into the parts an upload entry holds, and made into the
// entry itself as the driver does.

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "driver/command_line.h"
#include "driver/driver_state.h"
#include "driver/path_split.h"
#include "driver/upload_list.h"
#include "fuzz/fuzz_support.h"
#include "platform/dos/dir_index.h"

namespace {

constexpr size_t max_arguments = 64;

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

    reset_driver_state();
    dos::reset_dir_index();
    return 0;
}

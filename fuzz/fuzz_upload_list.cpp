// The list file of a batch is written by the board or by the caller's
// upload batch: any bytes, long lines, NUL bytes, many lines. Every entry
// must come out bounded and terminated, at most the table's worth of them.
// The current directory holds a few files with awkward host names, so that
// list words naming them are turned into their DOS form on the way.

#include <cstdint>
#include <cstring>
#include <string>

#include "driver/path_split.h"
#include "driver/upload_list.h"
#include "fuzz/fuzz_support.h"
#include "output/screen_output.h"
#include "platform/dos/dir_index.h"
#include "platform/dos/paths.h"

namespace {

void make_awkward_files() {
    static bool made = false;
    if (made) {
        return;
    }
    made = true;
    const uint8_t none[1] = {};
    for (const char* name : {"GAME.ZIP", "long upload name.zip", "a<b>c.arj", "semi;colon.lzh",
                             "Game.zip", "x$(y).zoo", "UP\xe9.ARJ"}) {
        kro_fuzz::write_file(kro_fuzz::host("CWD/") + name, none, 0);
    }
}

void check_entry(const UploadEntry& entry, const RefusedPath& refused) {
    using kro_fuzz::check;
    check(kro_fuzz::terminated(entry.directory), "entry directory unterminated");
    check(kro_fuzz::terminated(entry.name), "entry name unterminated");
    check(kro_fuzz::terminated(refused.path), "refused path unterminated");
    check(std::strlen(entry.name) <= split_base_max + split_ext_max, "entry name too long");
    check(std::strchr(entry.name, '\\') == nullptr && std::strchr(entry.name, '/') == nullptr,
          "entry name holds a separator");
    check(refused.refused == 0 || entry.directory[0] == '\0', "a refused entry keeps a directory");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kro_fuzz::start_once();
    make_awkward_files();
    reset_upload_list();
    reset_screen_output();

    kro_fuzz::write_file(kro_fuzz::host("LIST.TXT"), data, size);
    const int count = read_upload_list("C:", "LIST.TXT");
    kro_fuzz::check(count >= 0 && count <= upload_table_size, "entry count out of range");
    for (int i = 0; i < upload_table_size; ++i) {
        check_entry(upload_table[i], upload_refused[i]);
        if (i >= count) {
            kro_fuzz::check(upload_table[i].name[0] == '\0', "an entry past the count");
        }
    }

    reset_upload_list();
    dos::reset_dir_index();
    return 0;
}

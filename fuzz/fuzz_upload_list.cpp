// The list file of a batch is written by the board or by the caller's
// upload batch: any bytes, long lines, NUL bytes, many lines. Every entry
// must come out bounded and terminated, at most the table's worth of them.
// The current directory holds a few files with awkward host names, so that
// list words naming them are turned into their DOS form on the way; an
// entry made from a word that names one of them must lead back to it.

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "archive/path_join.h"
#include "driver/path_split.h"
#include "driver/upload_list.h"
#include "fuzz/fuzz_support.h"
#include "output/screen_output.h"
#include "platform/dos/dir_index.h"
#include "platform/dos/paths.h"
#include "platform/dos/text_file.h"

namespace {

void make_awkward_files() {
    static bool made = false;
    if (made) {
        return;
    }
    made = true;
    const uint8_t none[1] = {};
    for (const char* name : {"GAME.ZIP", "long upload name.zip", "a<b>c.arj", "semi;colon.lzh",
                             "x$(y).zoo", "UP\xe9.ARJ", "lower.arj", "Game.zip"}) {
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

// The words of the list as the reader takes them: one per read of at most
// 79 characters, from its first character that is no blank or line end.
std::vector<std::string> list_words(const char* path) {
    std::vector<std::string> words;
    dos::TextFile* file = dos::fopen_text(path);
    kro_fuzz::check(file != nullptr, "the list file cannot be read back");
    char line[80];
    while (words.size() < static_cast<size_t>(upload_table_size) &&
           dos::fgets(line, sizeof line, file) != nullptr) {
        const char* word = line;
        while (*word == ' ' || *word == '\n' || *word == '\r') {
            ++word;
        }
        words.emplace_back(word, std::strcspn(word, " \r\n"));
    }
    dos::fclose(file);
    return words;
}

bool is_regular_file(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// A word that names an existing host file as it stands (no backslash, no
// drive: those only DOS syntax has) must give the entry of that file.
void check_leads_back(const std::string& word, const UploadEntry& entry,
                      const RefusedPath& refused) {
    if (refused.refused != 0 || word.find('\\') != std::string::npos ||
        (word.size() >= 2 && word[1] == ':') || !is_regular_file(word)) {
        return;
    }
    char dos_path[path_size];
    char host[dos::host_path_max];
    kro_fuzz::check(join_path(dos_path, sizeof dos_path, entry.directory, entry.name) == 0,
                    "an entry that cannot be joined");
    kro_fuzz::check(dos::host_path(dos_path, host, sizeof host) == 0,
                    "the entry of an existing file leads nowhere");
    kro_fuzz::check(same_file(host, word), "the entry of a file leads to another");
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
    const std::vector<std::string> words = list_words("C:\\LIST.TXT");
    kro_fuzz::check(words.size() == static_cast<size_t>(count), "an entry gained or lost");
    for (int i = 0; i < upload_table_size; ++i) {
        check_entry(upload_table[i], upload_refused[i]);
        if (i >= count) {
            kro_fuzz::check(upload_table[i].name[0] == '\0', "an entry past the count");
        } else {
            check_leads_back(words[static_cast<size_t>(i)], upload_table[i], upload_refused[i]);
        }
    }

    reset_upload_list();
    dos::reset_dir_index();
    return 0;
}

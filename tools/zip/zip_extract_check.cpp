#include "tools/zip/zip_extract_check.h"

#include <algorithm>
#include <cstring>

#include <climits>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/common/file_bytes.h"
#include "tools/extract/safe_extract.h"

namespace tools {

int links_to_files(const std::string& directory) {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) {
        return -1;
    }
    int result = 0;
    while (dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        const std::string path = directory + "/" + entry->d_name;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (links_to_files(path) != 0) {
                result = -1;
            }
            continue;
        }
        if (!S_ISLNK(info.st_mode)) {
            continue;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length = readlink(path.c_str(), target.data(), target.size());
        if (length < 0 || unlink(path.c_str()) != 0) {
            result = -1;
            continue;
        }
        target.resize(static_cast<size_t>(length));
        const int fd =
            open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            result = -1;
            continue;
        }
        const bool written = write_all(fd, target) == 0;
        if (close(fd) != 0 || !written) {
            unlink(path.c_str());
            result = -1;
        }
    }
    closedir(dir);
    return result;
}

ExpectedFiles expected_files(const std::vector<ZipMember>& members, long entry_count) {
    ExpectedFiles expected;
    if (entry_count < 0 || static_cast<size_t>(entry_count) != members.size()) {
        expected.doubt = "zipinfo listed " + std::to_string(members.size()) + " of " +
                         std::to_string(entry_count) + " members";
    }
    for (const ZipMember& member : members) {
        const bool directory = !member.name.empty() && member.name.back() == '/';
        if (directory && member.length == 0) {
            continue; // -j writes nothing for it, and it holds nothing
        }
        // A "directory" with data is written by no one: it stays expected
        // and so can never count as extracted.
        expected.lengths.push_back(member.length);
        expected.bytes += member.length;
    }
    return expected;
}

std::vector<unsigned long long> regular_file_sizes(const std::string& directory) {
    std::vector<std::string> files;
    regular_files_below(directory, files);
    std::vector<unsigned long long> sizes;
    for (const std::string& file : files) {
        struct stat info {};
        if (lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            sizes.push_back(static_cast<unsigned long long>(info.st_size));
        }
    }
    return sizes;
}

std::string missing_files(const ExpectedFiles& expected, std::vector<unsigned long long> sizes) {
    std::vector<unsigned long long> wanted = expected.lengths;
    std::sort(wanted.begin(), wanted.end());
    std::sort(sizes.begin(), sizes.end());
    if (wanted == sizes) {
        return "";
    }
    std::vector<unsigned long long> absent;
    std::set_difference(wanted.begin(), wanted.end(), sizes.begin(), sizes.end(),
                        std::back_inserter(absent));
    return std::to_string(absent.size()) + " of " + std::to_string(wanted.size()) +
           " listed members did not come out whole (" + std::to_string(sizes.size()) +
           " files were written)";
}

} // namespace tools

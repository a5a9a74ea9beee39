/*
 * Sets the sizes a ZIP listing promises against the sizes found on disk, names playing no part.
 * expected_files turns the listed members into lengths, regular_file_sizes measures the extracted
 * tree, and missing_files compares the two as sorted lists. links_to_files has to run before the
 * measuring: regular_file_sizes passes over links, so their members would count as missing.
 */
#include "tools/zip/zip_extract_check.h"

#include <algorithm>
#include <cstring>

#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/dir_walk.h"
#include "platform/posix/write_new.h"
#include "tools/extract/safe_extract.h"

namespace tools {

int links_to_files(const std::string& directory) {
    int result = 0;
    const int walked = posix::walk_tree(
        directory, tool_output_walk(),
        [&](const posix::WalkEntry& entry) {
            if (S_ISDIR(entry.info.st_mode)) {
                return posix::WalkStep::descend;
            }
            if (!S_ISLNK(entry.info.st_mode)) {
                return posix::WalkStep::next;
            }
            const std::string& path = entry.path;
            std::string target(PATH_MAX, '\0');
            const ssize_t length = readlink(path.c_str(), target.data(), target.size());
            // The order matters: the target is read while the link still exists, and the link is
            // gone before a file of the same name is written. A failure is remembered and the walk
            // goes on to the links that remain.
            if (length < 0 || unlink(path.c_str()) != 0) {
                result = -1;
                return posix::WalkStep::next;
            }
            target.resize(static_cast<size_t>(length));
            if (posix::write_new_file(path, target, 0644) != 0) {
                result = -1;
            }
            return posix::WalkStep::next;
        },
        [&](const posix::WalkEntry&, int error) {
            if (error != 0) {
                result = -1;
            }
        });
    return walked == 0 ? result : -1;
}

ExpectedFiles expected_files(const std::vector<ZipMember>& members, long entry_count) {
    ExpectedFiles expected;
    // A count of -1 lands here too. The lengths are filled in all the same, so a caller has to
    // look at `doubt` itself.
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
    // Duplicates count singly: wanted 5, 5, 9 against written 5, 9 leaves one 5 absent. Surplus
    // files alone leave nothing absent, yet the text is not empty: wanted 5 against written 5, 7
    // reads "0 of 1", with 2 files written.
    std::set_difference(wanted.begin(), wanted.end(), sizes.begin(), sizes.end(),
                        std::back_inserter(absent));
    return std::to_string(absent.size()) + " of " + std::to_string(wanted.size()) +
           " listed members did not come out whole (" + std::to_string(sizes.size()) +
           " files were written)";
}

} // namespace tools

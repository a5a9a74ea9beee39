#include "platform/dos/find.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <string>
#include <unordered_set>
#include <vector>

#include <sys/stat.h>

#include "platform/dos/dir_index.h"
#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/dos/path_resolve.h"

namespace dos {

struct FindState {
    std::string dir;                      // host directory searched ("" current)
    std::string pattern;                  // 11-byte blank-padded name and extension
    bool literal = false;                 // no wildcard: one entry, looked up as open does
    unsigned mask = 0;                    // attribute mask of the search
    std::vector<IndexEntry> pending;      // this round's entries, in DOS-name order
    size_t next = 0;                      // next of them to return
    std::unordered_set<std::string> seen; // host names met in any round so far
    uint64_t generation = 0;              // of the directory's index at the last read
    uint16_t round = 0;                   // readings so far
};

namespace {

int fail(int code) {
    error = code;
    return -1;
}

// The blank-padded 8+3 form DOS matches names in: "*" fills its part with
// "?", so "*" alone matches only names without an extension, as on DOS.
bool expand_part(const std::string& part, size_t width, std::string& out) {
    std::string field;
    for (char c : part) {
        if (c == '*') {
            field.append(width - field.size(), '?');
            break;
        }
        if (field.size() == width) {
            return false; // longer than DOS holds: never cut into a shorter pattern
        }
        field += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    field.append(width - field.size(), ' ');
    out += field;
    return true;
}

bool expand_pattern(const std::string& pattern, std::string& out) {
    out.clear();
    size_t dot = pattern.find('.');
    if (dot != std::string::npos && pattern.find('.', dot + 1) != std::string::npos) {
        return false;
    }
    std::string name = pattern.substr(0, dot);
    std::string ext = dot == std::string::npos ? std::string() : pattern.substr(dot + 1);
    return expand_part(name, 8, out) && expand_part(ext, 3, out);
}

bool matches(const std::string& pattern, const std::string& dos_name) {
    std::string name;
    if (!expand_pattern(dos_name, name)) {
        return false;
    }
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '?' && pattern[i] != name[i]) {
            return false;
        }
    }
    return true;
}

void pack_time(time_t when, FindData& data) {
    tm local{};
    localtime_r(&when, &local);
    if (local.tm_year < 80) {
        data.date = (1 << 5) | 1; // DOS dates start on 1 January 1980
        data.time = 0;
        return;
    }
    int year = std::min(local.tm_year - 80, 127);
    data.date = static_cast<uint16_t>((year << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    data.time =
        static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
}

// Fills `data` from the entry when it still exists and fits the mask.
bool take_entry(const FindState& state, const IndexEntry& entry, FindData& data) {
    struct stat st {};
    if (lstat(join_host(state.dir, entry.host_name).c_str(), &st) != 0) {
        return false; // deleted before the search reached it
    }
    unsigned attributes = 0;
    if (S_ISDIR(st.st_mode)) {
        attributes |= attr_directory;
    } else {
        attributes |= attr_archive; // a symlink too: a file, never followed
    }
    if (!S_ISLNK(st.st_mode) && (st.st_mode & S_IWUSR) == 0) {
        attributes |= attr_read_only;
    }
    if (entry.host_name.front() == '.') {
        attributes |= attr_hidden;
    }
    if ((attributes & attr_directory) != 0 && (state.mask & attr_directory) == 0) {
        return false;
    }
    if ((attributes & attr_hidden) != 0 && (state.mask & attr_hidden) == 0) {
        return false;
    }
    // The name it has now: deleting an entry can hand its alias rank to a
    // later one of the same family, and the caller uses the name at once.
    std::string dos_name;
    if (!index_dos_name(state.dir, entry.host_name, dos_name)) {
        return false;
    }
    data.attributes = static_cast<uint8_t>(attributes);
    data.round = state.round;
    data.size = st.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(st.st_size);
    pack_time(st.st_mtim.tv_sec, data);
    std::snprintf(data.name, sizeof data.name, "%s", dos_name.c_str());
    return true;
}

// The entries of the directory that match and were not met before, sorted.
void read_round(FindState& state) {
    std::vector<IndexEntry> entries;
    state.pending.clear();
    state.next = 0;
    if (state.round < UINT16_MAX) {
        ++state.round;
    }
    if (!index_entries(state.dir, entries, state.generation)) {
        return;
    }
    for (IndexEntry& entry : entries) {
        if (state.seen.count(entry.host_name) == 0 && matches(state.pattern, entry.dos_name)) {
            state.pending.push_back(std::move(entry));
        }
    }
    std::sort(state.pending.begin(), state.pending.end(),
              [](const IndexEntry& a, const IndexEntry& b) { return a.dos_name < b.dos_name; });
    for (const IndexEntry& entry : state.pending) {
        state.seen.insert(entry.host_name);
    }
}

bool next_entry(FindState& state, FindData& data) {
    for (;;) {
        while (state.next < state.pending.size()) {
            if (take_entry(state, state.pending[state.next++], data)) {
                return true;
            }
        }
        if (state.literal) {
            return false;
        }
        // At the end, look again: entries created while the search ran
        // (an archive extracted into the directory) are met too.
        uint64_t generation = 0;
        if (!index_refresh(state.dir, true, generation) || generation == state.generation) {
            return false;
        }
        read_round(state);
        if (state.pending.empty()) {
            return false;
        }
    }
}

} // namespace

int findfirst(const char* pattern, FindData& data, unsigned attribute_mask) {
    findclose(data);
    if (pattern == nullptr || *pattern == '\0') {
        return fail(err_not_found);
    }
    std::string text = pattern;
    size_t split = text.find_last_of("\\/");
    if (split == std::string::npos && text.size() >= 2 && text[1] == ':') {
        split = 1;
    }
    std::string dir_part = split == std::string::npos ? std::string() : text.substr(0, split + 1);
    std::string name_part = split == std::string::npos ? text : text.substr(split + 1);
    if (name_part.empty() || attribute_mask == attr_label) {
        return fail(err_not_found); // no name to match; and there is no volume label
    }

    auto* state = new FindState;
    state->mask = attribute_mask;
    if (!dir_part.empty()) {
        ResolvedPath resolved;
        if (resolve_path(dir_part.c_str(), Resolve::existing, false, resolved) != 0) {
            delete state;
            return fail(err_path_not_found);
        }
        state->dir = resolved.host;
    }
    struct stat st {};
    if (stat(state->dir.empty() ? "." : state->dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        delete state;
        return fail(err_path_not_found);
    }

    if (name_part.find_first_of("*?") == std::string::npos) {
        state->literal = true;
        ResolvedPath resolved;
        char dos_name[13];
        if (resolve_path(text.c_str(), Resolve::existing, false, resolved) == 0 &&
            !resolved.name.empty() &&
            dos_name_of(state->dir.empty() ? "." : state->dir.c_str(), resolved.name.c_str(),
                        dos_name, sizeof dos_name) == 0) {
            state->pending.push_back(IndexEntry{dos_name, resolved.name});
        }
        state->round = 1;
    } else if (expand_pattern(name_part, state->pattern)) {
        read_round(*state);
    }
    data.state = state;
    if (!next_entry(*state, data)) {
        findclose(data);
        return fail(err_not_found);
    }
    return 0;
}

int findnext(FindData& data) {
    if (data.state == nullptr) {
        return fail(err_no_more_files);
    }
    if (!next_entry(*data.state, data)) {
        findclose(data);
        return fail(err_no_more_files);
    }
    return 0;
}

void findclose(FindData& data) {
    delete data.state;
    data.state = nullptr;
}

} // namespace dos

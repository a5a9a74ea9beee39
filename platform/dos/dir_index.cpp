#include "platform/dos/dir_index.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <dirent.h>
#include <sys/stat.h>

#include "platform/dos/dos_names.h"
#include "platform/dos/paths.h"

namespace dos {

namespace {

constexpr size_t max_cached_dirs = 32;
constexpr time_t racy_window_s = 1;

// Entries competing for the aliases of one stem, and the real names that
// already hold some of those aliases.
struct StemGroup {
    std::set<std::string> members; // host names, in order
    std::vector<std::string> blockers;
    size_t named = 0; // members that hold a rank: always the first ones
};

struct DirIndex {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec mtime{};
    timespec ctime{};
    bool racy = false; // built too close to the last change to trust the timestamps
    uint64_t generation = 0;
    uint64_t last_use = 0;
    std::unordered_map<std::string, std::string> dos_of;  // host name -> DOS name ("" none)
    std::unordered_map<std::string, std::string> host_of; // DOS name -> host name
    std::unordered_map<std::string, std::vector<std::string>> by_upper; // sorted host names
    std::unordered_map<std::string, StemGroup> stems;
};

struct IndexCache {
    std::vector<std::unique_ptr<DirIndex>> dirs;
    uint64_t clock = 0;       // use counter for eviction
    uint64_t generations = 0; // source of generation numbers, never reused
};

IndexCache cache;

bool same_time(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

const char* dir_arg(const std::string& dir) {
    return dir.empty() ? "." : dir.c_str();
}

void insert_sorted(std::vector<std::string>& names, const std::string& name) {
    auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at == names.end() || *at != name) {
        names.insert(at, name);
    }
}

void erase_sorted(std::vector<std::string>& names, const std::string& name) {
    auto at = std::lower_bound(names.begin(), names.end(), name);
    if (at != names.end() && *at == name) {
        names.erase(at);
    }
}

void unmap(DirIndex& index, const std::string& host) {
    auto it = index.dos_of.find(host);
    if (it == index.dos_of.end() || it->second.empty()) {
        return;
    }
    auto back = index.host_of.find(it->second);
    if (back != index.host_of.end() && back->second == host) {
        index.host_of.erase(back);
    }
    it->second.clear();
}

void map(DirIndex& index, const std::string& host, const std::string& dos_name) {
    unmap(index, host);
    index.dos_of[host] = dos_name;
    if (!dos_name.empty()) {
        index.host_of[dos_name] = host;
    }
}

// Gives every member of a stem family its alias: in host-name order, the
// first rank that no real name and no earlier member holds. Only the
// members that hold or held a rank are visited, so a family made large on
// purpose (names chosen to collide) costs no more than a small one.
void assign_aliases(DirIndex& index, const std::string& stem) {
    auto it = index.stems.find(stem);
    if (it == index.stems.end()) {
        return;
    }
    StemGroup& group = it->second;
    if (group.members.empty() && group.blockers.empty()) {
        index.stems.erase(it);
        return;
    }
    bool blocked[alias_ranks] = {};
    for (int rank = 0; rank < alias_ranks; ++rank) {
        const std::string candidate = alias_name(stem, rank);
        blocked[rank] = std::find(group.blockers.begin(), group.blockers.end(), candidate) !=
                        group.blockers.end();
    }
    int rank = 0;
    size_t position = 0;
    size_t named = 0;
    for (auto member = group.members.begin(); member != group.members.end(); ++member, ++position) {
        while (rank < alias_ranks && blocked[rank]) {
            ++rank;
        }
        if (rank == alias_ranks) {
            // Every rank is taken: the rest have no DOS name and are not
            // seen at all rather than seen under another's.
            // One change (an entry in or out, a real name taking a rank)
            // moves the ranked members by one place at most.
            if (position > group.named) {
                break;
            }
            unmap(index, *member);
            continue;
        }
        const std::string alias = alias_name(stem, rank++);
        auto current = index.dos_of.find(*member);
        auto holder = index.host_of.find(alias);
        if (current == index.dos_of.end() || current->second != alias ||
            holder == index.host_of.end() || holder->second != *member) {
            if (current != index.dos_of.end() && current->second.empty()) {
                // An entry without a name gets one (a rank came free): to a
                // search it is as new as a file just made.
                index.generation = ++cache.generations;
            }
            map(index, *member, alias);
        }
        ++named;
    }
    group.named = named;
}

void join_stem(DirIndex& index, const std::string& host) {
    std::string stem = alias_stem(host);
    index.stems[stem].members.insert(host);
    assign_aliases(index, stem);
}

void leave_stem(DirIndex& index, const std::string& host) {
    std::string stem = alias_stem(host);
    auto it = index.stems.find(stem);
    if (it != index.stems.end()) {
        it->second.members.erase(host);
    }
    assign_aliases(index, stem);
}

void add_entry(DirIndex& index, const std::string& host) {
    if (index.dos_of.count(host) != 0) {
        return;
    }
    index.dos_of[host] = std::string();
    index.generation = ++cache.generations;
    std::string upper = upper_ascii(host);
    if (!is_valid_83(upper.c_str())) {
        join_stem(index, host);
        return;
    }
    std::vector<std::string>& owners = index.by_upper[upper];
    bool was_empty = owners.empty();
    insert_sorted(owners, host);
    if (owners.front() != host) {
        join_stem(index, host);
        return;
    }
    if (!was_empty) {
        // The entry that held the name sorts after this one: it gets an alias.
        const std::string displaced = owners[1];
        unmap(index, displaced);
        join_stem(index, displaced);
    }
    map(index, host, upper);
    if (was_empty) {
        std::string stem = stem_blocked_by(upper);
        if (!stem.empty()) {
            index.stems[stem].blockers.push_back(upper);
            assign_aliases(index, stem);
        }
    }
}

void remove_entry(DirIndex& index, const std::string& host) {
    auto it = index.dos_of.find(host);
    if (it == index.dos_of.end()) {
        return;
    }
    std::string upper = upper_ascii(host);
    auto owners = index.by_upper.find(upper);
    bool owned =
        owners != index.by_upper.end() && !owners->second.empty() && owners->second.front() == host;
    if (owners != index.by_upper.end()) {
        erase_sorted(owners->second, host);
    }
    if (!owned) {
        unmap(index, host);
        index.dos_of.erase(host);
        leave_stem(index, host);
        return;
    }
    unmap(index, host);
    index.dos_of.erase(host);
    if (!owners->second.empty()) {
        const std::string heir = owners->second.front();
        unmap(index, heir);
        leave_stem(index, heir);
        map(index, heir, upper);
        return;
    }
    index.by_upper.erase(owners);
    std::string stem = stem_blocked_by(upper);
    if (!stem.empty()) {
        auto group = index.stems.find(stem);
        if (group != index.stems.end()) {
            auto& blockers = group->second.blockers;
            blockers.erase(std::remove(blockers.begin(), blockers.end(), upper), blockers.end());
        }
        assign_aliases(index, stem);
    }
}

bool racy_at(const timespec& mtime, const timespec& ctime) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    time_t newest = std::max(mtime.tv_sec, ctime.tv_sec);
    return now.tv_sec - newest <= racy_window_s;
}

// Reads the directory and brings the index to what it holds. An index of
// the same directory is brought up to date in place: the names gone since
// the last read leave and the new ones join by the steps that follow this
// layer's own unlink and create, which leave it as a fresh read would. So
// a child that adds a few files to a large directory (an archive extracted
// into the work directory) costs a look-up per entry, not its whole alias
// assignment again.
void rebuild(DirIndex& index, const std::string& dir, const struct stat& st) {
    const bool same_dir = index.dev == st.st_dev && index.ino == st.st_ino;
    index.dev = st.st_dev;
    index.ino = st.st_ino;
    index.mtime = st.st_mtim;
    index.ctime = st.st_ctim;
    index.racy = racy_at(st.st_mtim, st.st_ctim);
    index.generation = ++cache.generations;
    std::unordered_set<std::string> present;
    DIR* handle = opendir(dir_arg(dir));
    if (handle != nullptr) {
        while (dirent* entry = readdir(handle)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                present.insert(std::move(name));
            }
        }
        closedir(handle);
    }
    if (!same_dir || handle == nullptr) {
        index.dos_of.clear();
        index.host_of.clear();
        index.by_upper.clear();
        index.stems.clear();
    } else {
        std::vector<std::string> gone;
        for (const auto& entry : index.dos_of) {
            if (present.count(entry.first) == 0) {
                gone.push_back(entry.first);
            }
        }
        for (const std::string& host : gone) {
            remove_entry(index, host);
        }
    }
    for (const std::string& name : present) {
        add_entry(index, name); // a name already there is left as it is
    }
}

DirIndex* cached(dev_t dev, ino_t ino) {
    for (const auto& index : cache.dirs) {
        if (index->dev == dev && index->ino == ino) {
            index->last_use = ++cache.clock;
            return index.get();
        }
    }
    return nullptr;
}

DirIndex* fresh_slot() {
    if (cache.dirs.size() < max_cached_dirs) {
        cache.dirs.push_back(std::make_unique<DirIndex>());
        return cache.dirs.back().get();
    }
    auto oldest =
        std::min_element(cache.dirs.begin(), cache.dirs.end(),
                         [](const auto& a, const auto& b) { return a->last_use < b->last_use; });
    DirIndex* index = oldest->get();
    *index = DirIndex{};
    return index;
}

// The up-to-date index of a directory, or null when it is no directory.
DirIndex* index_for(const std::string& dir, bool settle) {
    struct stat st {};
    if (stat(dir_arg(dir), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return nullptr;
    }
    DirIndex* index = cached(st.st_dev, st.st_ino);
    if (index != nullptr && same_time(index->mtime, st.st_mtim) &&
        same_time(index->ctime, st.st_ctim)) {
        // Unchanged timestamps prove nothing while the last change is
        // within a clock tick of the build: read it again once it is not.
        if (!index->racy || (!settle && racy_at(st.st_mtim, st.st_ctim))) {
            return index;
        }
    }
    if (index == nullptr) {
        index = fresh_slot();
    }
    index->last_use = ++cache.clock;
    rebuild(*index, dir, st);
    return index;
}

// After this layer's own change: the index follows it in place, and the
// new timestamps are taken as the ones it reflects. A change by another
// process between the check before and the change itself would be missed
// until the directory changes again.
DirIndex* index_for_own_change(const std::string& dir, struct stat& st) {
    if (stat(dir_arg(dir), &st) != 0) {
        return nullptr;
    }
    return cached(st.st_dev, st.st_ino);
}

} // namespace

void index_before_change(const std::string& dir) {
    struct stat st {};
    if (stat(dir_arg(dir), &st) != 0) {
        return;
    }
    DirIndex* index = cached(st.st_dev, st.st_ino);
    if (index == nullptr) {
        return;
    }
    bool current = same_time(index->mtime, st.st_mtim) && same_time(index->ctime, st.st_ctim) &&
                   (!index->racy || racy_at(st.st_mtim, st.st_ctim));
    if (!current) {
        // Changed by someone else since it was read: brought up to date
        // first, so that the change to come is applied to what is there.
        rebuild(*index, dir, st);
    }
}

// A name that is not in a racy index may have arrived within the same
// clock tick as the last change seen: the directory is read again, once.
static bool reread_if_racy(const std::string& dir, DirIndex& index) {
    struct stat st {};
    if (!index.racy || stat(dir_arg(dir), &st) != 0) {
        return false;
    }
    rebuild(index, dir, st);
    return true;
}

bool index_host_name(const std::string& dir, const std::string& dos_name, std::string& host_name,
                     bool sure) {
    DirIndex* index = index_for(dir, false);
    if (index == nullptr) {
        return false;
    }
    auto it = index->host_of.find(dos_name);
    if (it == index->host_of.end()) {
        if (!sure || !reread_if_racy(dir, *index)) {
            return false;
        }
        it = index->host_of.find(dos_name);
        if (it == index->host_of.end()) {
            return false;
        }
    }
    host_name = it->second;
    return true;
}

bool index_dos_name(const std::string& dir, const std::string& host_name, std::string& dos_name) {
    DirIndex* index = index_for(dir, false);
    if (index == nullptr) {
        return false;
    }
    auto it = index->dos_of.find(host_name);
    if (it == index->dos_of.end() || it->second.empty()) {
        if (!reread_if_racy(dir, *index)) {
            return false;
        }
        it = index->dos_of.find(host_name);
        if (it == index->dos_of.end() || it->second.empty()) {
            return false;
        }
    }
    dos_name = it->second;
    return true;
}

void index_note_added(const std::string& dir, const std::string& host_name) {
    struct stat st {};
    DirIndex* index = index_for_own_change(dir, st);
    if (index == nullptr) {
        return;
    }
    add_entry(*index, host_name);
    index->mtime = st.st_mtim;
    index->ctime = st.st_ctim;
    index->racy = racy_at(st.st_mtim, st.st_ctim);
}

void index_note_removed(const std::string& dir, const std::string& host_name) {
    struct stat st {};
    DirIndex* index = index_for_own_change(dir, st);
    if (index == nullptr) {
        return;
    }
    remove_entry(*index, host_name);
    index->mtime = st.st_mtim;
    index->ctime = st.st_ctim;
    index->racy = racy_at(st.st_mtim, st.st_ctim);
}

bool index_refresh(const std::string& dir, bool settle, uint64_t& generation) {
    DirIndex* index = index_for(dir, settle);
    if (index == nullptr) {
        return false;
    }
    generation = index->generation;
    return true;
}

bool index_entries(const std::string& dir, std::vector<IndexEntry>& out, uint64_t& generation) {
    out.clear();
    DirIndex* index = index_for(dir, false);
    if (index == nullptr) {
        return false;
    }
    generation = index->generation;
    out.reserve(index->dos_of.size());
    for (const auto& [host, dos_name] : index->dos_of) {
        if (!dos_name.empty()) {
            out.push_back(IndexEntry{dos_name, host});
        }
    }
    return true;
}

void reset_dir_index() {
    cache.dirs.clear();
    cache.clock = 0;
    cache.generations = 0;
}

} // namespace dos

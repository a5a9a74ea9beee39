// Names whose aliases compete for one family (same first characters, same
// hash): ranks in host-name order, past nine, and an index that follows the
// layer's own changes exactly as a fresh read of the directory would.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/dir_index.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/errors.h"
#include "platform/dos/files.h"
#include "platform/dos/find.h"
#include "tests/platform/dos_test_support.h"

namespace {

using dos_test::dos_name;
using dos_test::dos_syntax;
using dos_test::DosFixture;
using dos_test::expected_alias;
using kro_test::write_file;

unsigned folded_hash(const char* name, size_t length) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < length; ++i) {
        hash = (hash ^ static_cast<unsigned char>(name[i])) * 16777619u;
    }
    return ((hash >> 16) ^ hash) & 0xFFFFu;
}

// `count` host names ("xy N.txt") whose aliases fall into one family.
std::vector<std::string> one_family(size_t count) {
    std::vector<std::string> names{"xy 0.txt"};
    const unsigned wanted = folded_hash("xy 0.txt", 8);
    char name[32];
    for (int i = 1; names.size() < count; ++i) {
        int length = std::snprintf(name, sizeof name, "xy %d.txt", i);
        if (folded_hash(name, static_cast<size_t>(length)) == wanted) {
            names.emplace_back(name, static_cast<size_t>(length));
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

class DosAliasFamily : public DosFixture {
  protected:
    // Every entry's DOS name as the index has it now.
    std::map<std::string, std::string> current(const std::vector<std::string>& hosts) {
        std::map<std::string, std::string> out;
        for (const std::string& host : hosts) {
            if (kro_test::file_exists(at(host))) {
                out[host] = dos_name(dir_.path(), host);
            }
        }
        return out;
    }
    std::map<std::string, std::string> fresh(const std::vector<std::string>& hosts) {
        dos::reset_dir_index();
        return current(hosts);
    }
};

TEST_F(DosAliasFamily, RanksFollowHostNameOrderPastNine) {
    const std::vector<std::string> family = one_family(11);
    for (const std::string& name : family) {
        write_file(at(name), "x");
    }
    const std::string stem = expected_alias(family[0]).substr(0, 6);
    const char ranks[] = "123456789AB";
    for (size_t i = 0; i < family.size(); ++i) {
        EXPECT_EQ(dos_name(dir_.path(), family[i]), stem + "~" + ranks[i] + ".TXT") << family[i];
    }
}

// Beyond the last rank an entry has no DOS name until one comes free; a
// search that deletes what it meets still meets every one of them.
TEST_F(DosAliasFamily, FamilyLargerThanItsRanks) {
    const std::vector<std::string> family = one_family(dos::alias_ranks + 3);
    for (const std::string& name : family) {
        write_file(at(name), "x");
    }
    std::map<std::string, std::string> names = current(family);
    size_t unnamed = 0;
    for (size_t i = 0; i < family.size(); ++i) {
        bool ranked = i < static_cast<size_t>(dos::alias_ranks);
        EXPECT_EQ(names[family[i]].empty(), !ranked) << family[i];
        unnamed += names[family[i]].empty() ? 1 : 0;
    }
    EXPECT_EQ(unnamed, 3u);
    const std::string base = dos_syntax(dir_.path()) + "\\";
    ASSERT_EQ(dos::unlink((base + names[family[0]]).c_str()), 0);
    EXPECT_EQ(current(family), fresh(family));
    EXPECT_FALSE(current(family)[family[dos::alias_ranks]].empty());

    dos::FindData data;
    size_t returned = 0;
    for (int found = dos::findfirst((base + "*.*").c_str(), data, 39); found == 0;
         found = dos::findnext(data)) {
        ++returned;
        EXPECT_EQ(dos::unlink((base + data.name).c_str()), 0) << data.name;
    }
    EXPECT_EQ(returned, family.size() - 1);
}

TEST_F(DosAliasFamily, SearchThatDeletesEachMemberMeetsThemAll) {
    const std::vector<std::string> family = one_family(4);
    for (const std::string& name : family) {
        write_file(at(name), name);
    }
    const std::string base = dos_syntax(dir_.path()) + "\\";
    dos::FindData data;
    int returned = 0;
    for (int found = dos::findfirst((base + "*.*").c_str(), data, 39); found == 0;
         found = dos::findnext(data)) {
        ++returned;
        // Deleting the first member hands its rank on: the name returned
        // next is the one the entry has then.
        EXPECT_EQ(dos::unlink((base + data.name).c_str()), 0) << data.name;
    }
    EXPECT_EQ(returned, 4);
    for (const std::string& name : family) {
        EXPECT_FALSE(kro_test::file_exists(at(name))) << name;
    }
}

TEST_F(DosAliasFamily, OwnChangesLeaveTheNamesAFreshReadGives) {
    const std::vector<std::string> family = one_family(4);
    std::vector<std::string> hosts = family;
    for (const char* name : {"readme.txt", "ReadMe.txt", "README.TXT", "plain.dat"}) {
        hosts.push_back(name);
    }
    for (const std::string& name : hosts) {
        write_file(at(name), "x");
    }
    const std::string base = dos_syntax(dir_.path()) + "\\";
    const std::string stem = expected_alias(family[0]).substr(0, 6);

    // A real name shaped like an alias the family does not use yet, made
    // by this layer (a name in use would open the entry that has it).
    const std::string real = stem + "~5.TXT";
    hosts.push_back(real);
    current(hosts);
    int handle = dos::open((base + real).c_str(), dos::open_write | dos::open_create,
                           dos::perm_read | dos::perm_write);
    ASSERT_GE(handle, 0);
    dos::close(handle);
    EXPECT_TRUE(kro_test::file_exists(at(real)));
    std::map<std::string, std::string> in_place = current(hosts);
    EXPECT_EQ(in_place[real], real);
    EXPECT_EQ(in_place, fresh(hosts));

    // Delete in an order that moves ranks and the owner of README.TXT.
    const std::vector<std::string> order = {real,         "README.TXT", family[0],  family[2],
                                            "ReadMe.txt", family[1],    "plain.dat"};
    for (const std::string& host : order) {
        std::map<std::string, std::string> before = fresh(hosts);
        ASSERT_EQ(dos::unlink((base + before[host]).c_str()), 0) << host << " " << before[host];
        EXPECT_FALSE(kro_test::file_exists(at(host))) << host;
        EXPECT_EQ(current(hosts), fresh(hosts)) << "after deleting " << host;
    }

    // A directory made through the layer takes its place in the index too.
    current(hosts);
    ASSERT_EQ(dos::mkdir((base + stem + "~2.TXT").c_str()), 0);
    hosts.push_back(stem + "~2.TXT");
    EXPECT_EQ(current(hosts), fresh(hosts));
}

} // namespace

// The LZH header walk reads uploads and decides what ad removal writes
// back. Every member it reports must lie inside the input, one after the
// other; and the archive that ad removal would write (every member kept,
// or the first one cut out) must read back, from where lhasa starts it, as
// exactly the members kept.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/lzh/lzh_archive.h"

namespace {

bool same(const tools::LzhMember& a, const tools::LzhMember& b) {
    return a.name == b.name && a.method == b.method && a.original == b.original &&
           a.data_crc == b.data_crc && a.level == b.level && a.length == b.length;
}

void check_written_back(tools::ByteSource& source, const tools::LzhArchive& archive,
                        const std::vector<bool>& drop) {
    const std::vector<tools::LzhMember>& members = archive.members;
    std::vector<tools::LzhMember> kept;
    for (size_t i = 0; i < members.size(); ++i) {
        if (!drop[i]) {
            kept.push_back(members[i]);
        }
    }
    std::string written;
    kro_fuzz::check(tools::write_without(source, archive, drop,
                                         [&written](const char* piece, size_t size) {
                                             written.append(piece, size);
                                             return 0;
                                         }) == 0,
                    "the archive cannot be written back");
    // The stub's last bytes may spell a method with the first member kept,
    // so that lhasa would start elsewhere: ad removal refuses such a result.
    tools::ByteSource again(written);
    if (tools::lzh_archive_start(again) != archive.start) {
        return;
    }
    std::vector<tools::LzhMember> read;
    kro_fuzz::check(tools::read_lzh_members(written, read) == 0,
                    "the archive written back does not read");
    kro_fuzz::check(read.size() == kept.size(), "the archive written back lost or gained members");
    for (size_t i = 0; i < kept.size(); ++i) {
        kro_fuzz::check(same(read[i], kept[i]), "a member written back reads otherwise");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    (void)tools::is_lzh(bytes);
    tools::ByteSource source(bytes);
    tools::LzhArchive archive;
    const int result = tools::read_lzh_archive(source, archive);
    const std::vector<tools::LzhMember>& members = archive.members;
    kro_fuzz::check(result == 0 || result == -1, "the walk answered neither 0 nor -1");
    size_t next = members.empty() ? 0 : members.front().offset;
    for (const tools::LzhMember& member : members) {
        kro_fuzz::check(member.offset == next, "a gap or an overlap between members");
        kro_fuzz::check(member.length > 0 && member.length <= bytes.size() - member.offset,
                        "a member past the end");
        next = member.offset + member.length;
    }
    if (result == 0) {
        check_written_back(source, archive, std::vector<bool>(members.size(), false));
        if (!members.empty()) {
            std::vector<bool> drop(members.size(), false);
            drop[0] = true;
            check_written_back(source, archive, drop);
        }
    }
    return 0;
}

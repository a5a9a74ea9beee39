// The ARJ header walk reads uploads: any bytes at all, a self-extractor in
// front, false headers, sizes that run past the end. Every member it
// reports must lie inside the input, in order, and its header's CRC must
// hold; and a stub in front that holds no header id changes nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/arj/arj_headers.h"
#include "tools/common/archive_crc.h"
#include "tools/common/file_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<tools::ArjMember> members;
    const int result = tools::read_arj_members(bytes, members);
    kro_fuzz::check(result == 0 || result == -1, "the walk answered neither 0 nor -1");
    size_t previous = 0;
    for (const tools::ArjMember& member : members) {
        kro_fuzz::check(member.offset + 4 <= bytes.size(), "a member header outside the input");
        kro_fuzz::check(member.offset >= previous, "members out of order");
        previous = member.offset + 1;
        const size_t header = tools::le16(bytes, member.offset + 2);
        kro_fuzz::check(member.offset + 4 + header + 4 <= bytes.size(), "a header past the end");
        kro_fuzz::check(tools::crc32_of(bytes, member.offset + 4, header) ==
                            tools::le32(bytes, member.offset + 4 + header),
                        "a member whose header CRC does not hold");
        kro_fuzz::check(member.compressed <= bytes.size(), "member data past the end");
    }
    // A stub in front that holds no header id changes nothing.
    std::vector<tools::ArjMember> behind_stub;
    const int again = tools::read_arj_members(std::string("MZ\x90\0", 4) + bytes, behind_stub);
    kro_fuzz::check(again == result && behind_stub.size() == members.size(),
                    "a stub in front changed the members");
    return 0;
}

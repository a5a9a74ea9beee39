// The archivers' own listings that the adapters read back ("arj v",
// "lhasa v", "arj l") and the ZOO directory walk are other programs' output
// and upload bytes: any text at all, lines of any length, no end. The first
// input byte picks the reader; the rest is its input. The joined "arj l"
// listing never has more lines than the listing it came from, and keeps
// every line outside the entries as it was.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tools/arj/arj_listing.h"
#include "tools/lzh/lhasa_listing.h"
#include "tools/zoo/zoo_archive.h"

namespace {

size_t lines_in(const std::string& text) {
    size_t count = 0;
    for (char c : text) {
        count += c == '\n' ? 1 : 0;
    }
    return count + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0: {
        std::vector<tools::ArjListed> entries;
        const int result = tools::parse_arj_verbose(text, entries);
        kro_fuzz::check(result == 0 || (result == -1), "arj v: neither 0 nor -1");
        break;
    }
    case 1: {
        std::vector<tools::LhasaListed> entries;
        const int result = tools::parse_lhasa_verbose(text, entries);
        kro_fuzz::check(result == 0 || result == -1, "lhasa v: neither 0 nor -1");
        break;
    }
    case 2: {
        const std::string joined = tools::one_line_per_member(text);
        kro_fuzz::check(lines_in(joined) <= lines_in(text), "arj l: the joined listing grew");
        kro_fuzz::check(joined.size() <= text.size(), "arj l: the joined listing is longer");
        break;
    }
    default: {
        std::vector<tools::ZooEntry> entries;
        const int result = tools::read_zoo_entries(text, entries);
        kro_fuzz::check(result == 0 || result == -1, "zoo: neither 0 nor -1");
        kro_fuzz::check(entries.size() <= text.size() / 56 + 1, "zoo: more entries than fit");
        break;
    }
    }
    return 0;
}

// The DOS tool adapters: one program installed under the names ARJ,
// PKZIP, PKUNZIP, LHA, ZOO and SCAN; the name it is started by chooses the
// tool it answers for.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/posix/standard_handles.h"
#include "protocol/tool_names.h"
#include "tools/adapters.h"
#include "tools/common/sysop_notice.h"
#include "tools/common/tool_runner.h"
#include "tools/scan/clamd_keeper.h"

namespace {

struct Entry {
    const char* name;
    int (*run)(const tools::Words&);
};

constexpr Entry entries[] = {
    {.name = protocol::tool_arj, .run = tools::arj_main},
    {.name = protocol::tool_pkzip, .run = tools::pkzip_main},
    {.name = protocol::tool_pkunzip, .run = tools::pkunzip_main},
    {.name = protocol::tool_lha, .run = tools::lha_main},
    {.name = protocol::tool_zoo, .run = tools::zoo_main},
    {.name = protocol::tool_scan, .run = tools::scan_main},
};
static_assert(std::size(entries) == std::size(protocol::tool_names),
              "an adapter for every tool name");

// "ARJ, PKZIP, ... or SCAN", for the one who started it by another name.
std::string every_name() {
    std::string names;
    for (size_t i = 0; i < std::size(protocol::tool_names); ++i) {
        if (i > 0) {
            names += i + 1 < std::size(protocol::tool_names) ? ", " : " or ";
        }
        names += protocol::tool_names[i];
    }
    return names;
}

// The base name upper-cased, without a .EXE or .COM a DOS listing may show.
std::string tool_name(const char* argv0) {
    const char* slash = strrchr(argv0, '/');
    std::string name = slash != nullptr ? slash + 1 : argv0;
    for (char& c : name) {
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    for (const char* suffix : {".EXE", ".COM"}) {
        size_t length = strlen(suffix);
        if (name.size() > length && name.compare(name.size() - length, length, suffix) == 0) {
            name.erase(name.size() - length);
        }
    }
    return name;
}

} // namespace

int main(int argc, char** argv) {
    posix::hold_standard_handles();
    // SCAN's keeper of the upload's clamd, started by SCAN alone under a
    // name no DOS command line can give.
    if (argc > 0 && tools::is_clamd_keeper(argv[0])) {
        return tools::clamd_keeper_main(argc, argv);
    }
    std::string name = tool_name(argc > 0 ? argv[0] : "");
    tools::Words words(argv + (argc > 0 ? 1 : 0), argv + argc);
    tools::start_time_limit();
    // Why a tool failed reaches the sysop beside the screen the system holds.
    tools::tee_stderr(name.empty() ? "kro-tool" : name.c_str());
    for (const Entry& entry : entries) {
        if (name == entry.name) {
            return entry.run(words);
        }
    }
    fprintf(stderr, "kro-tool: start me as %s\n", every_name().c_str());
    return tools::archiver_failed;
}

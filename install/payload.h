#pragma once
// Where kro-install finds what it installs, relative to its own executable
// (posix::own_directory, links resolved): beside it in the build tree
// (build/kro-scan, build/tools/kro-tool, build/kro-wwiv5-event,
// build/kro-status-event), or in the package's library directory
// (/usr/bin/kro-install ->
// /usr/lib/kro-scan/{kro-scan,kro-tool,kro-wwiv5-event,kro-status-event}).

#include <string>

struct Payload {
    std::string program;      // kro-scan
    std::string tool;         // kro-tool, the six adapters in one
    std::string event;        // kro-wwiv5-event
    std::string status_event; // kro-status-event
};

// 0 when every part was found below one of the places tried for `self_dir`
// (the directory of the running kro-install); else -1 with `tried` naming them.
int find_payload(const std::string& self_dir, Payload& payload, std::string& tried);

#pragma once
// Where the running program's own file lies. One of the Linux side's own
// file helpers (see read_file.h), not part of the DOS layer the system sees.

#include <string>

namespace posix {

// The directory of the running executable (/proc/self/exe, links
// resolved), without a trailing slash; empty when it cannot be read.
std::string own_directory();

} // namespace posix

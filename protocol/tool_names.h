#pragma once
// The six DOS tool names: the program starts its archivers and its scanner
// by these names, kro-tool answers to the name it is started by, and the
// build and kro-install put a copy of kro-tool under each. The build reads
// its list from the `tool_*[] = "NAME";` lines below, so they keep that
// form, one a line.

namespace protocol {

inline constexpr char tool_arj[] = "ARJ";
inline constexpr char tool_pkzip[] = "PKZIP";
inline constexpr char tool_pkunzip[] = "PKUNZIP";
inline constexpr char tool_lha[] = "LHA";
inline constexpr char tool_zoo[] = "ZOO";
inline constexpr char tool_scan[] = "SCAN";

inline constexpr const char* tool_names[] = {tool_arj, tool_pkzip, tool_pkunzip,
                                             tool_lha, tool_zoo,   tool_scan};

} // namespace protocol

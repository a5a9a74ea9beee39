#pragma once
// A check's report as the tests compare it: one "LEVEL subject: text" line
// per check, in the report's order.

#include <string>

#include "install/check_report.h"

namespace install_test {

inline std::string lines_of(const CheckReport& report) {
    std::string text;
    for (const CheckLine& line : report.lines) {
        text += line.level == CheckLevel::ok     ? "ok "
                : line.level == CheckLevel::warn ? "warn "
                                                 : "FAIL ";
        text += line.subject + ": " + line.text + "\n";
    }
    return text;
}

} // namespace install_test

/*
 * Counts, prints and sums up the lines the checks have gathered, in the order they were added.
 * Only FAIL lines make the status 1; warnings are counted in the closing line but leave it 0.
 */
#include "install/check_report.h"

size_t CheckReport::count(CheckLevel level) const {
    size_t found = 0;
    for (const CheckLine& line : lines) {
        found += line.level == level ? 1 : 0;
    }
    return found;
}

void print_report(const CheckReport& report, FILE* out) {
    for (const CheckLine& line : report.lines) {
        const char* label = line.level == CheckLevel::ok     ? "ok"
                            : line.level == CheckLevel::warn ? "warn"
                                                             : "FAIL";
        // The label is padded to four characters so that the subjects line up.
        std::fprintf(out, "%-4s  %s: %s\n", label, line.subject.c_str(), line.text.c_str());
    }
    const size_t failed = report.count(CheckLevel::fail);
    const size_t warned = report.count(CheckLevel::warn);
    if (failed == 0 && warned == 0) {
        std::fprintf(out, "kro-install: every check is ok\n");
    } else {
        // Two warnings and no FAIL end as "0 FAIL, 2 warn: the board scans its uploads".
        std::fprintf(out, "kro-install: %zu FAIL, %zu warn%s\n", failed, warned,
                     failed == 0 ? ": the board scans its uploads" : ": mend what FAILs first");
    }
}

int report_status(const CheckReport& report) {
    return report.count(CheckLevel::fail) == 0 ? 0 : 1;
}

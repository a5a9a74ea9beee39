#include "tools/zip/zip_test_report.h"

#include <string>

#include "tools/common/text_lines.h"

namespace tools {

namespace {

bool starts_with(const std::string& line, const std::string& text) {
    return line.compare(0, text.size(), text) == 0;
}

bool ends_with(const std::string& line, const std::string& text) {
    return line.size() >= text.size() &&
           line.compare(line.size() - text.size(), text.size(), text) == 0;
}

} // namespace

bool only_passwords_missing(const std::string& output, long entries) {
    long tested = 0;
    long skipped = 0;
    for (const std::string& line : split_lines(output)) {
        if (starts_with(line, "    testing: ") && ends_with(line, " OK")) {
            ++tested;
        } else if (starts_with(line, "   skipping: ") &&
                   ends_with(line, " unable to get password")) {
            ++skipped;
        } else if (!(line.empty() || starts_with(line, "Archive:  ") ||
                     starts_with(line, "At least one error was detected in ") ||
                     starts_with(line, "warning [") || starts_with(line, "  (attempting"))) {
            return false;
        }
    }
    return skipped > 0 && tested + skipped == entries;
}

} // namespace tools

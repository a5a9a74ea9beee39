#pragma once
// kro-install --check's report: one line per check, "ok", "warn" or
// "FAIL", what was looked at and, where it is not ok, what to do.

#include <cstdio>
#include <string>
#include <vector>

enum class CheckLevel { ok, warn, fail };

struct CheckLine {
    CheckLevel level = CheckLevel::ok;
    std::string subject; // "signatures", "UPLOAD_CMD", ...
    std::string text;
};

struct CheckReport {
    std::vector<CheckLine> lines;

    void ok(const std::string& subject, const std::string& text) {
        lines.push_back({CheckLevel::ok, subject, text});
    }
    void warn(const std::string& subject, const std::string& text) {
        lines.push_back({CheckLevel::warn, subject, text});
    }
    void fail(const std::string& subject, const std::string& text) {
        lines.push_back({CheckLevel::fail, subject, text});
    }
    size_t count(CheckLevel level) const;
};

// The lines, "ok    subject: text", then a closing line with the counts.
void print_report(const CheckReport& report, FILE* out);

// 0 when no line is FAIL, else 1.
int report_status(const CheckReport& report);

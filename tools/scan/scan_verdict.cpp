#include "tools/scan/scan_verdict.h"

#include <unordered_map>

#include "tools/adapters.h"

namespace tools {

namespace {

// ClamAV's names for "could not look inside" (AlertEncrypted and
// AlertExceedsMax), as libclamav 1.x reports them: Heuristics.Encrypted.Zip,
// .RAR, .7Zip, .PDF, .EGG; Heuristics.Limits.Exceeded.MaxFileSize,
// .MaxScanSize, .MaxFiles, .MaxRecursion, .MaxScanTime and the mail limits.
constexpr std::string_view unscannable_prefixes[] = {"Heuristics.Encrypted.",
                                                     "Heuristics.Limits.Exceeded."};

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

} // namespace

FileVerdict worse(FileVerdict a, FileVerdict b) {
    return static_cast<int>(a) > static_cast<int>(b) ? a : b;
}

FileVerdict verdict_of_detection(std::string_view name) {
    for (std::string_view prefix : unscannable_prefixes) {
        if (name.substr(0, prefix.size()) == prefix) {
            return FileVerdict::uncertified;
        }
    }
    return FileVerdict::virus;
}

FileVerdict verdict_of_reply(std::string_view reply) {
    if (reply == "OK" || reply == "Empty file") {
        return FileVerdict::clean;
    }
    constexpr std::string_view found = " FOUND";
    if (ends_with(reply, found) && reply.size() > found.size()) {
        return verdict_of_detection(reply.substr(0, reply.size() - found.size()));
    }
    // A stream past the daemon's size limit is a limit too, not a fault.
    if (reply.find("size limit exceeded") != std::string_view::npos) {
        return FileVerdict::uncertified;
    }
    return FileVerdict::unseen;
}

ScanReport read_scan_report(const std::string& output, const std::vector<std::string>& files) {
    ScanReport report;
    report.files.assign(files.size(), FileVerdict::unseen);
    std::vector<bool> seen(files.size(), false);
    std::unordered_map<std::string_view, size_t> index;
    for (size_t i = 0; i < files.size(); ++i) {
        index.emplace(files[i], i);
    }
    std::string_view text = output;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The longest path that the line starts with, followed by ": ": a
        // name holding ": " itself cannot take another file's line.
        size_t file = files.size();
        size_t reply_at = 0;
        for (size_t colon = line.find(": "); colon != std::string_view::npos;
             colon = line.find(": ", colon + 1)) {
            auto found = index.find(line.substr(0, colon));
            if (found != index.end()) {
                file = found->second;
                reply_at = colon + 2;
            }
        }
        if (file < files.size()) {
            FileVerdict verdict = verdict_of_reply(line.substr(reply_at));
            // A file is clean only by its own "OK"; several lines for one
            // file (not ClamAV's habit) give the worst of them.
            report.files[file] = seen[file] ? worse(report.files[file], verdict) : verdict;
            seen[file] = true;
        } else if (ends_with(line, " FOUND")) {
            size_t colon = line.rfind(": ");
            std::string_view reply =
                colon == std::string_view::npos ? line : line.substr(colon + 2);
            FileVerdict verdict = verdict_of_reply(reply);
            report.other =
                worse(report.other, verdict == FileVerdict::clean ? FileVerdict::virus : verdict);
        }
    }
    return report;
}

int scan_answer(const std::vector<FileVerdict>& verdicts, bool uncertified_extraction) {
    FileVerdict worst = uncertified_extraction ? FileVerdict::uncertified : FileVerdict::clean;
    for (FileVerdict verdict : verdicts) {
        worst = worse(worst, verdict);
    }
    switch (worst) {
    case FileVerdict::clean:
        return scan_clean;
    case FileVerdict::unseen:
        return scan_failed;
    case FileVerdict::uncertified:
        return scan_uncertified;
    case FileVerdict::virus:
        return scan_virus;
    }
    return scan_failed;
}

} // namespace tools

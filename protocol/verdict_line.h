#pragma once
// The verdict line: what each step of one upload answered, written by
// KRO-SCAN to the file KROSCAN_VERDICT names and read by the program that
// ran it. The exit status names only the last failure of the run, so a
// failed virus scan followed by a failed ad removal ends with 4; a BBS
// event that must keep or remove the upload needs every step's own result.
//
// The line, ended by LF (fields apart by one space):
//   NAME path=P test=R scan=R nested=R comment=R ads=R outcome=O
// NAME the upload's name as the run saw it (8.3, upper case); P "ok",
// "too-deep" (its directory did not fit) or "not-usable" (a name that
// cannot be handed on); R the step's result (0 passed or nothing to do,
// -1 missing or not started, else the tool's failing result) or "-" when
// the step did not run; O "completed", "rejected" or "removed".

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

namespace protocol {

// The keys, in the order the line gives them.
inline constexpr char verdict_path[] = "path";
inline constexpr char verdict_test[] = "test";
inline constexpr char verdict_scan[] = "scan";
inline constexpr char verdict_nested[] = "nested";
inline constexpr char verdict_comment[] = "comment";
inline constexpr char verdict_ads[] = "ads";
inline constexpr char verdict_outcome[] = "outcome";
inline constexpr const char* verdict_keys[] = {verdict_path,   verdict_test,    verdict_scan,
                                               verdict_nested, verdict_comment, verdict_ads,
                                               verdict_outcome};

// What path= says.
inline constexpr char path_ok[] = "ok";
inline constexpr char path_too_deep[] = "too-deep";
inline constexpr char path_not_usable[] = "not-usable";

// What outcome= says.
inline constexpr char outcome_completed[] = "completed";
inline constexpr char outcome_rejected[] = "rejected";
inline constexpr char outcome_removed[] = "removed";

// A step's value when it did not run.
inline constexpr char step_not_run[] = "-";

struct VerdictStep {
    bool ran = false; // the step was run
    long result = 0;  // its stage result, when it ran
};

struct VerdictLine {
    const char* name = "";    // the upload's name
    const char* path = "";    // path_ok, path_too_deep or path_not_usable
    VerdictStep test;         // the integrity test
    VerdictStep scan;         // the virus scan
    VerdictStep nested;       // the nested-archive search
    VerdictStep comment;      // the comment stamping
    VerdictStep ads;          // the ad removal
    const char* outcome = ""; // outcome_completed, outcome_rejected or outcome_removed
};

// "-" for a step that did not run, else its result.
inline void write_verdict_step(char* out, size_t capacity, const VerdictStep& step) {
    if (!step.ran) {
        std::snprintf(out, capacity, "%s", step_not_run);
    } else {
        std::snprintf(out, capacity, "%ld", step.result);
    }
}

// Writes the line, LF included, into `out` (capacity bytes); its length,
// or -1 when it does not fit.
inline int write_verdict_line(char* out, size_t capacity, const VerdictLine& line) {
    char test[24];
    char scan[24];
    char nested[24];
    char comment[24];
    char ads[24];
    write_verdict_step(test, sizeof test, line.test);
    write_verdict_step(scan, sizeof scan, line.scan);
    write_verdict_step(nested, sizeof nested, line.nested);
    write_verdict_step(comment, sizeof comment, line.comment);
    write_verdict_step(ads, sizeof ads, line.ads);
    const int length = std::snprintf(
        out, capacity, "%s %s=%s %s=%s %s=%s %s=%s %s=%s %s=%s %s=%s\n", line.name, verdict_path,
        line.path, verdict_test, test, verdict_scan, scan, verdict_nested, nested, verdict_comment,
        comment, verdict_ads, ads, verdict_outcome, line.outcome);
    if (length < 0 || static_cast<size_t>(length) >= capacity) {
        return -1;
    }
    return length;
}

// How a record read as a verdict line.
enum class VerdictRead {
    line,       // one line with every key
    empty,      // nothing at all
    other_form, // anything else: cut short, two lines, a key missing
};

struct ReadVerdict {
    std::string name;                          // the upload's name
    std::map<std::string, std::string> fields; // every key=value of the line
    std::string steps;                         // the line after its name, without the LF
};

// Reads `record`, the whole verdict file, as one line "NAME key=value ..."
// ended by LF, with every key the line has.
inline VerdictRead read_verdict_line(const std::string& record, ReadVerdict& line) {
    if (record.empty()) {
        return VerdictRead::empty;
    }
    if (record.back() != '\n' || record.find('\n') != record.size() - 1) {
        return VerdictRead::other_form;
    }
    std::istringstream words(record.substr(0, record.size() - 1));
    words >> line.name;
    std::string word;
    while (words >> word) {
        const size_t equals = word.find('=');
        if (equals == std::string::npos || equals == 0) {
            return VerdictRead::other_form;
        }
        line.fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    for (const char* key : verdict_keys) {
        if (line.fields.count(key) == 0) {
            return VerdictRead::other_form;
        }
    }
    line.steps = record.substr(line.name.size(), record.size() - line.name.size() - 1);
    if (!line.steps.empty() && line.steps[0] == ' ') {
        line.steps.erase(0, 1);
    }
    return VerdictRead::line;
}

// Reads a step's value: "-" (did not run) or a decimal result; false for
// anything else.
inline bool read_verdict_step(const std::string& text, VerdictStep& step) {
    step.ran = text != step_not_run;
    if (!step.ran) {
        return true;
    }
    char* end = nullptr;
    step.result = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0';
}

} // namespace protocol

/*
 * Splits a command line's words into options, list argument and paths, and gets an archive's
 * stored names by cutting unzip's one-name-per-line output at its newlines.
 */
#include "tools/zip_words.h"

#include <cctype>

#include "tools/tool_runner.h"

namespace tools {

ZipLine parse_zip_line(const Words& words) {
    ZipLine line;
    for (const std::string& word : words) {
        if (word.size() > 1 && word[0] == '-') {
            for (size_t i = 1; i < word.size(); ++i) {
                line.options += static_cast<char>(tolower(static_cast<unsigned char>(word[i])));
            }
            // Keeps the letters of separate option words apart: "-a" and "-EX" give "a ex ".
            line.options += ' ';
        } else if (word.size() > 1 && word[0] == '@') {
            line.list = word.substr(1);
            line.has_list = true;
        } else {
            line.paths.push_back(word);
        }
    }
    return line;
}

int zip_member_names(const std::string& archive, std::vector<std::string>& names) {
    names.clear();
    std::string out;
    ToolRun run = run_tool_capture("/usr/bin/unzip", {"-Z1", archive}, out);
    if (!run_ok(run)) {
        return archiver_code(run) == 0 ? archiver_failed : archiver_code(run);
    }
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) {
            // A last name without a newline still counts; start then moves past the end of the
            // output, which stops the loop.
            end = out.size();
        }
        if (end > start) {
            names.push_back(out.substr(start, end - start));
        }
        start = end + 1;
    }
    return 0;
}

} // namespace tools

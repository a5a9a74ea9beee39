/*
 * Builds sh scripts as text and writes them with mode 0755, write_fake_tool() composing a body
 * that write_script() wraps and stores.
 */
#include "tests/support/fake_tool.h"

#include "tests/support/temp_dir.h"

namespace kro_test {

std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            // Closes the quoted part, adds an escaped quote and opens a new part: it's becomes
            // 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

void write_script(const std::string& dir, const std::string& name, const std::string& body) {
    write_file(dir + "/" + name, "#!/bin/sh\n" + body + "\n", 0755);
}

void write_fake_tool(const std::string& dir, const std::string& name,
                     const std::string& record_path, int exit_code, const std::string& extra) {
    // Recording comes before extra, so a call is logged even if extra exits early.
    std::string body = "printf '%s\\n' \"" + name + " $*\" >> " + shell_quote(record_path) + "\n";
    body += extra;
    body += "\nexit " + std::to_string(exit_code);
    write_script(dir, name, body);
}

} // namespace kro_test

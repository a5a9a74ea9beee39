#pragma once
// Fake outside tools: small #!/bin/sh scripts that record how they were
// called and answer with the exit code a test asks for.

#include <string>

namespace kro_test {

// Writes an executable script `dir`/`name` with the given body after the
// "#!/bin/sh" line.
void write_script(const std::string& dir, const std::string& name, const std::string& body);

// A tool that appends one line "NAME arg1 arg2 ..." to `record_path`, runs
// `extra` (shell text, may be empty) and exits with `exit_code`.
void write_fake_tool(const std::string& dir, const std::string& name,
                     const std::string& record_path, int exit_code, const std::string& extra = "");

// Quotes `text` for a shell script as one word.
std::string shell_quote(const std::string& text);

} // namespace kro_test

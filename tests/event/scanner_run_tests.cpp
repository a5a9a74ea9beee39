// SCAN as the event runs it on an upload where it lies: the words of the
// tool table's row for a file, the upload one word of its own.

#include <gtest/gtest.h>

#include <string>

#include "event/scanner_run.h"
#include "tests/support/fake_tool.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(FileScan, RunsTheTableRowWithTheUploadAsOneWord) {
    kro_test::TempDir home;
    const std::string record = home / "words.txt";
    // The home's SCAN, each of its words in brackets, so that a word split
    // in two shows.
    kro_test::write_script(home.path(), "SCAN",
                           "for word in \"$@\"; do printf '[%s]' \"$word\"; done > " +
                               kro_test::shell_quote(record) + "\nexit 0");
    ScannerStart start;
    start.home = home.path();
    start.argument = "U:\\TWO WORDS.TXT";
    start.timeout_s = 60;

    const ScanEnd end = run_file_scan(start);

    EXPECT_TRUE(end.started);
    EXPECT_EQ(end.exit_code, 0);
    EXPECT_EQ(kro_test::read_file(record), "[/NOMEM][/NOPAUSE][/NOBREAK][U:\\TWO WORDS.TXT]");
}

} // namespace

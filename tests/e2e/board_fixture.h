#pragma once
// A board ready for one run: session file of a remote ANSI caller on COM2
// (the fixture's `session`, which a test changes and writes again), the
// program installed, the data files and passing fake tools, and an upload
// directory C:\UP.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/expected_run.h"
#include "tests/support/bbs_board.h"
#include "tests/support/fake_tool.h"

namespace kro_test {

// The listing a fake PKZIP writes for "-vb": one ad between header and footer.
constexpr char zip_ad_entry[] = "     120  Stored     120   0%  12-21-26  01:00  BBS-AD.TXT";

class BoardTest : public ::testing::Test {
  protected:
    BbsBoard board;
    SessionLines session;

    void SetUp() override { board.prepare(KROSCAN_BINARY); }

    std::string upload(const std::string& name) const { return board.path("UP/" + name); }
    void put_upload(const std::string& name, const std::string& bytes) const {
        write_file(upload(name), bytes);
    }

    // Eight levels below C:\UP: a directory deeper than an upload's
    // directory field holds. Returns its host path; `dos` gets its DOS path.
    std::string make_deep_directory(std::string& dos) const {
        std::string host = upload("");
        dos = "C:\\UP\\";
        for (int level = 0; level < 8; ++level) {
            host += "LEVEL00" + std::to_string(level) + "/";
            dos += "LEVEL00" + std::to_string(level) + "\\";
            make_directory(host);
        }
        return host;
    }

    // PKUNZIP that extracts a README.TXT into the work directory (and an
    // INNER.ZIP from the upload itself when `nested`) and fails its CRC test
    // with `test_code`.
    void write_pkunzip(int test_code = 0, bool nested = false) const {
        std::string body = "if [ \"$1\" = -o ]; then : > WORK/README.TXT; fi\n";
        if (nested) {
            body += "if [ \"$1 $2\" = '-o C:\\UP\\GAME.ZIP' ]; then : > WORK/INNER.ZIP; fi\n";
        }
        body += "if [ \"$1\" = -t ]; then exit " + std::to_string(test_code) + "; fi";
        write_fake_tool(board.tools(), "PKUNZIP", board.tool_record(), 0, body);
    }

    // PKZIP whose "-vb" lists one ad and whose "-kd" runs `on_delete`.
    void write_pkzip(const std::string& on_delete = ":") const {
        std::string body = "case \"$1\" in\n"
                           "-vb) printf '%s\\r\\n' 'PKZIP listing' "
                           "' Length  Method   Size  Ratio   Date    Time   Name' "
                           "' ------  ------   ----  -----   ----    ----   ----' " +
                           shell_quote(zip_ad_entry) +
                           " ' ------          ------  ---            ' "
                           "'     120             120   0%' ;;\n"
                           "-kd) " +
                           on_delete +
                           " ;;\n"
                           "-kz) cat > /dev/null ;;\n"
                           "esac";
        write_fake_tool(board.tools(), "PKZIP", board.tool_record(), 0, body);
    }

    // The ad removal of a ZIP upload with the one listed ad, screen and log.
    static void expect_zip_ads(CallerModel& m, const std::string& name) {
        expect_step(m, "Removing BBS ads from " + name);
        expect_pass(m, "1 ad removed\r\n");
    }
    static std::string log_zip_ads() {
        return std::string("(*) Ad Removal\r\n") + "<*> The following ads were removed\r\n" +
               "<-> " + zip_ad_entry + "\n" + "<*> 1 ad removed\r\n \r\n";
    }
};

} // namespace kro_test

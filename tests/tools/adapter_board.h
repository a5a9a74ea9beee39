#pragma once
// A board whose tools are the built adapters, for the tests that run the
// whole program on real archives: the session file, the program installed,
// the board's comment "Checked by the Test BBS", an upload directory UP and
// a directory MAKE where the tests pack their uploads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bbs_board.h"
#include "tests/tools/tool_harness.h"

namespace tool_test {

// Sets `board` up so, with `ads` as its ad list.
void set_up_adapter_board(kro_test::BbsBoard& board, const std::string& ads = "BBS-AD.TXT\r\n");

class AdapterBoardTest : public ::testing::Test {
  protected:
    AdapterBoardTest();

    // Debian's zip in MAKE.
    Ran zip(const std::vector<std::string>& args);

    kro_test::BbsBoard board_;
};

} // namespace tool_test

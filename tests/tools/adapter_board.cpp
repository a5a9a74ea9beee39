/*
 * Prepares a board with the built adapters installed and packs test uploads on it: the fixture's
 * constructor makes the directories, and zip then runs in MAKE, so relative paths in its arguments
 * count from there.
 */
#include "tests/tools/adapter_board.h"

#include "tests/support/temp_dir.h"

namespace tool_test {

void set_up_adapter_board(kro_test::BbsBoard& board, const std::string& ads) {
    board.write_session(kro_test::SessionLines());
    board.install_program(KROSCAN_BINARY);
    board.write_data_files("Checked by the Test BBS\r\n", ads);
    board.install_adapters(KROSCAN_TOOL_DIR);
    kro_test::make_directory(board.path("UP"));
}

AdapterBoardTest::AdapterBoardTest() {
    set_up_adapter_board(board_);
    kro_test::make_directory(board_.path("MAKE"));
}

Ran AdapterBoardTest::zip(const std::vector<std::string>& args) {
    Launch launch;
    launch.cwd = board_.path("MAKE");
    return run_host("/usr/bin/zip", args, launch);
}

} // namespace tool_test

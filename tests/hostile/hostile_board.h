#pragma once
// A board for hostile runs: a watched outer directory that holds the board
// and canary files, so that anything the run does outside the board (and,
// within it, outside its work directory) shows. Tools can be the fake ones
// of the board or wrappers that record every word they are given and then
// run the built adapters.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/bbs_board.h"
#include "tests/support/program_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_virus.h"

namespace hostile {

using kro_test::eicar;
using kro_test::entries;
using kro_test::test_signatures;

// The outside canary beside the board: what an escaping name would reach.
constexpr char canary_name[] = "x";
constexpr char canary_text[] = "canary: nothing may touch this file\n";

class HostileBoard {
  public:
    HostileBoard();
    ~HostileBoard();

    kro_test::BbsBoard& board() { return *board_; }
    const std::string& outer() const { return outer_.path(); }
    std::string outside(const std::string& name) const { return outer_ / name; }
    std::string upload_dir() const { return board_->path("UP"); }

    // Runs KRO-SCAN.EXE as the board does (the BBS starts the installed
    // copy in its own directory), or `program` with the board's directory
    // as the working directory. The run is the board's own (BbsBoard's
    // run_spec) with the test signatures and a bound on every tool, and a
    // deadline of a minute unless the case gives another.
    kro_test::RunResult run(const std::vector<std::string>& arguments,
                            const std::vector<std::string>& extra_environment = {},
                            int deadline_seconds = 60, long hang_up_after = -1,
                            const std::string& program = "") const;
    kro_test::RunSpec spec(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& extra_environment = {},
                           const std::string& program = "") const;

    // Every tool of the table as a wrapper that appends one line per call
    // to the word record and runs the built adapter of that name.
    void use_recorded_adapters();
    std::string word_record() const { return board_->path("words.log"); }

    // Events on the outer directory's own entries (the board's directory
    // itself excepted) since the board was made: opens, reads, writes,
    // creations, deletions, moves, attribute changes.
    std::vector<std::string> outside_events() const;

  private:
    kro_test::TempDir outer_{"kro-hostile"};
    std::unique_ptr<kro_test::BbsBoard> board_;
    int watch_fd_ = -1;
};

// A hostile board with one upload, C:\UP\GAME.ZIP, and the run on it.
class GameUploadTest : public ::testing::Test {
  protected:
    void SetUp() override { kro_test::write_file(hostile.upload_dir() + "/GAME.ZIP", "an upload"); }

    // `hang_up_after` >= 0: the caller drops the line after that many bytes.
    kro_test::RunResult run_game(long hang_up_after = -1) {
        return hostile.run({"C:\\UP\\GAME.ZIP"}, {}, 60, hang_up_after);
    }

    HostileBoard hostile;
    kro_test::BbsBoard& board = hostile.board();
};

// One recorded tool call: its name, its words, where its output went.
struct ToolCall {
    std::string tool;
    std::vector<std::string> words;
    std::string output; // what standard output was (a path or a pipe)
};
std::vector<ToolCall> read_word_record(const std::string& path);
// Failures for any call whose words are not the ones the tool table gives
// that row: the right count, no word with a space, quote or shell
// character, output redirected only where the row redirects it.
void expect_plain_calls(const std::vector<ToolCall>& calls, const std::string& work_host_dir);

// The entries of a host directory tree, relative, with what identifies
// their content and metadata, for a before/after comparison.
std::map<std::string, std::string> snapshot(const std::string& root);

// The same for a work directory, without its state directory (.kroscan:
// the upload's extraction notes and scan record), which the DOS directory
// search never lists and the next upload starts afresh.
std::vector<std::string> work_entries_listed(const std::string& work);

// Drops the state directory below `work` (relative to the snapshot's root)
// and everything in it from a snapshot.
void drop_state_directory(std::map<std::string, std::string>& seen, const std::string& work);

// Fails on a sanitizer report or a crash in a run's output.
void expect_no_crash(const kro_test::RunResult& result);

} // namespace hostile

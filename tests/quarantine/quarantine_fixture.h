#pragma once
// A board with a scanner's home and its quarantine, filled by hand as the
// events fill it: uploads under their quarantine names, each with its
// record beside it (or without one), and the upload directory they came
// from.

#include <cstdio>
#include <string>

#include "protocol/quarantine_record.h"
#include "tests/support/temp_dir.h"

namespace quarantine_test {

// What a command wrote on its two channels, and its result.
struct CommandRun {
    int result = -1;
    std::string out;
    std::string err;
};

class QuarantineBoard {
  public:
    QuarantineBoard();

    std::string root() const { return dir_.path(); }
    std::string home() const { return dir_ / "kroscan"; }
    std::string quarantine() const { return home() + "/quarantine"; }
    std::string uploads() const { return dir_ / "dloads/sysop"; }

    // A record as the WWIV 5 event writes it for `id`, an upload of `name`
    // and `size` bytes from the upload directory.
    protocol::QuarantineRecord record_for(const std::string& id, const std::string& name,
                                          unsigned long long size) const;
    // Puts `bytes` in the quarantine as `id`, with `record` beside it
    // (none when its file is empty).
    void hold(const std::string& id, const std::string& bytes,
              const protocol::QuarantineRecord& record) const;
    // The same, with the record for the bytes from record_for().
    void hold(const std::string& id, const std::string& name, const std::string& bytes) const;

  private:
    kro_test::TempDir dir_{"kro-quarantine"};
};

// Runs one of the commands with its output caught.
template <typename Command, typename... Args>
CommandRun run_command(Command command, Args... args) {
    CommandRun run;
    char* out_text = nullptr;
    char* err_text = nullptr;
    size_t out_size = 0;
    size_t err_size = 0;
    FILE* out = open_memstream(&out_text, &out_size);
    FILE* err = open_memstream(&err_text, &err_size);
    run.result = command(args..., out, err);
    std::fclose(out);
    std::fclose(err);
    run.out.assign(out_text, out_size);
    run.err.assign(err_text, err_size);
    std::free(out_text);
    std::free(err_text);
    return run;
}

} // namespace quarantine_test

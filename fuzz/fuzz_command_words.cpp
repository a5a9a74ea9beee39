// The child runner cuts every tool line into the words the child gets. The
// lines are built from upload names and board paths, so the split must
// never write or read past the copy or the vector, and the words must put
// the line back together exactly: no word gained, none lost.

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/child_runner.h"
#include "host/child_runner_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kro_fuzz::start_once();
    reset_child_runner();

    // The line ends at the first NUL, as a C string does.
    const void* nul = std::memchr(data, 0, size);
    const size_t length =
        nul == nullptr ? size : static_cast<size_t>(static_cast<const uint8_t*>(nul) - data);
    if (length >= command_copy_size) {
        return 0; // run_command refuses such a line before it splits
    }
    const std::string line(reinterpret_cast<const char*>(data), length);

    char copy[command_copy_size];
    std::memcpy(copy, line.c_str(), length + 1);
    char* argv[argument_slots];
    const int words = split_command_words(copy, length, argv);

    size_t spaces = 0;
    for (size_t i = 1; i < length; ++i) {
        spaces += line[i] == ' ' ? 1 : 0;
    }
    if (words < 0) {
        kro_fuzz::check(words == -1, "split result out of range");
        kro_fuzz::check(spaces + 1 > static_cast<size_t>(argument_slots - 1),
                        "a line that fits was refused");
        return 0;
    }
    kro_fuzz::check(words >= 1 && words < argument_slots, "word count out of range");
    kro_fuzz::check(static_cast<size_t>(words) == spaces + 1, "a word gained or lost");
    kro_fuzz::check(argv[words] == nullptr, "word vector not ended");
    std::string joined;
    for (int i = 0; i < words; ++i) {
        kro_fuzz::check(argv[i] >= copy && argv[i] <= copy + length, "a word outside the copy");
        if (i > 0) {
            joined += ' ';
            kro_fuzz::check(argv[i][0] != ' ', "a word begins with a space");
        }
        joined += argv[i];
    }
    kro_fuzz::check(joined == line, "the words do not give the line back");
    return 0;
}

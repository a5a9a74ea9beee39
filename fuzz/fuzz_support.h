#pragma once
// What every fuzzer shares: a virtual PC booted once with its console sent
// to /dev/null, and one temporary directory that the fuzzer makes, maps as
// drive C:, works in, and removes again when it ends normally.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kro_fuzz {

// Boots the machine, makes the temporary directory (with the subfolder
// "CWD", which becomes the current directory, so that relative names in the
// input stay inside it) and maps KROSCAN_DRIVE_C to it. Only the first call
// does anything; every target calls it at the top of each input.
void start_once();

// The host path of the temporary directory, and of a name below it.
const std::string& root();
std::string host(const std::string& name);

// Writes `size` bytes as the whole content of host file `path`.
void write_file(const std::string& path, const uint8_t* data, size_t size);
bool host_exists(const std::string& path);

// Removes everything below host directory `dir`, keeping `dir` itself.
void empty_directory(const std::string& dir);

// A property that does not hold: says which on standard error and aborts,
// so that libFuzzer keeps the input as a crash.
[[noreturn]] void fail(const char* what);
inline void check(bool holds, const char* what) {
    if (!holds) {
        fail(what);
    }
}

// True when `field` holds a NUL within its `size` bytes.
bool terminated(const char* field, size_t size);
template <size_t N>
bool terminated(const char (&field)[N]) {
    return terminated(field, N);
}

} // namespace kro_fuzz

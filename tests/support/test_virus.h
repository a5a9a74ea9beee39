#pragma once
// The standard anti-virus test file, and the shipped signature database
// that knows it (the scanner's tests use it in place of the system's).

#include <string>

namespace kro_test {

std::string eicar();

// Host path of tools/signatures/kro-test.hdb in the source tree.
std::string test_signatures();

} // namespace kro_test

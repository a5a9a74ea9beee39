#include "tests/support/test_virus.h"

namespace kro_test {

std::string eicar() {
    // Written in two halves so that this source file is no test virus itself.
    return std::string("X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR") +
           "-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
}

std::string test_signatures() {
    return std::string(KROSCAN_SOURCE_DIR) + "/tools/signatures/kro-test.hdb";
}

} // namespace kro_test

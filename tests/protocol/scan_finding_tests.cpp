// SCAN's line for a virus it found, as the event reads it out of the
// adapters' notes: the name comes back, and no other line of the notes,
// nor a file name, passes for a finding.

#include <gtest/gtest.h>

#include <string>

#include "protocol/scan_finding.h"

namespace {

TEST(ScanFinding, GivesBackTheNameWhateverTheFilesName) {
    const std::string line =
        protocol::scan_finding_line("Win.Test.EICAR_HDB-1", "/bbs/WORK/A in B\nSCAN: found X in Y");
    EXPECT_EQ(line, "SCAN: found Win.Test.EICAR_HDB-1 in /bbs/WORK/A in B\\x0ASCAN: found X in Y");
    std::string name;
    ASSERT_TRUE(protocol::read_scan_finding(line, name));
    EXPECT_EQ(name, "Win.Test.EICAR_HDB-1");
}

TEST(ScanFinding, NoOtherLineIsOne) {
    std::string name;
    for (const char* line :
         {"SCAN: no virus signatures at /x; set KROSCAN_CLAMAV_DB", "PKUNZIP: found nothing in x",
          "SCAN: found  in /x", "SCAN: found Two Words in /x", "SCAN: found Name"}) {
        EXPECT_FALSE(protocol::read_scan_finding(line, name)) << line;
    }
}

} // namespace

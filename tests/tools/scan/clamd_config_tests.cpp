// Which clamd SCAN may use, read from its configuration.

#include <gtest/gtest.h>

#include "tools/scan/clam_setup.h"

namespace {

TEST(ClamdConfig, DaemonOnlyWhenItAlertsLikeClamscan) {
    // Both options have to be on, and "true" counts as "yes".
    EXPECT_TRUE(tools::clamd_config_alerts("AlertEncrypted yes\nAlertExceedsMax true\n"));
    EXPECT_FALSE(tools::clamd_config_alerts("AlertEncrypted yes\n"));
    // The leading # leaves AlertEncrypted unset, so the other option alone does not suffice.
    EXPECT_FALSE(tools::clamd_config_alerts("#AlertEncrypted yes\nAlertExceedsMax yes\n"));
    // A "no" further down takes back the earlier "yes" for the same option.
    EXPECT_FALSE(tools::clamd_config_alerts("AlertEncrypted yes\nAlertExceedsMax yes\n"
                                            "AlertEncrypted no\n"));
    EXPECT_EQ(tools::clamd_socket("LocalSocket /run/clamav/clamd.ctl\n"), "/run/clamav/clamd.ctl");
    EXPECT_FALSE(tools::socket_reachable("/nonexistent/clamd.ctl"));
}

} // namespace

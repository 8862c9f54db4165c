/*
 * Checks the development site starts and reports a positive port.
 */
#include <gtest/gtest.h>

#include "support/SiteProcess.h"

TEST(Site, StartsAndPrintsItsAddress) {
    SiteProcess site;
    ASSERT_TRUE(site.Ok()) << site.Error();
    EXPECT_GT(site.Port(), 0);
}

// Versions of the update site and of a downloaded program are compared part by part as numbers of
// any length: two versions that differ in any digit never count as the same.
#include "upgrade/UpgradeConfig.h"

#include <gtest/gtest.h>

namespace {

TEST(UpgradeVersions, PartsCompareAsNumbersOfAnyLength) {
    const QString long1 = QString(200, QLatin1Char('9')), long2 = QString(199, QLatin1Char('9')) + QLatin1Char('8');
    const struct {
        QString a, b;
        int expected;
    } cases[] = {
        {"1.10", "1.9", 1},
        {"2.1", "2.1.0", 0}, // a missing part counts as 0
        {"2.01", "2.1", 0},  // leading zeros
        {"2b.3", "2.3", 0},  // a part's leading digits
        {"x.1", "0.1", 0},   // a part without digits
        {long1, long2, 1},   // differ in the last of 200 digits
        {"1." + long1, "1." + long2, 1},
        {"1.0000000000000" + long2, "1." + long2, 0},
        {"123456789012345", "123456789012346", -1},             // past the first 12 digits
        {"1234567890123456789012", "999999999999999999999", 1}, // past 64 bits
        {"", "0.0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.left(40).toStdString() + " vs " + c.b.left(40).toStdString());
        EXPECT_EQ(qm::CompareVersions(c.a, c.b), c.expected);
        EXPECT_EQ(qm::CompareVersions(c.b, c.a), -c.expected);
    }
}

} // namespace

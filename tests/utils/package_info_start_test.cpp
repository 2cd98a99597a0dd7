#include <gtest/gtest.h>

#include <QScopeGuard>

#include "library_statusManager/korv_device_provider.h"
#include "utils/app_entry.h"

// The start-up step stores the package information and takes its build
// number only when it is a decimal integer.
TEST(PackageInfoStart, BuildNumberFollowsThePackageWhenItParses) {
    auto& device = KORV_DEVICE_INSTANCE();
    const auto restore = qScopeGuard([&device, held = device.packageInfo(), build = device.buildNumber] {
        device.setPackageInfo(held);
        device.buildNumber = build;
    });
    device.buildNumber = KORV_DEVICE_PROVIDER::kDefaultBuildNumber;

    korv::takePackageInfo(PackageInfo{QStringLiteral("1.4.2"), QStringLiteral("build-x")});
    EXPECT_EQ(device.buildNumber, 730);
    ASSERT_TRUE(device.packageInfo());
    EXPECT_EQ(device.packageInfo()->buildNumber, QStringLiteral("build-x"));

    korv::takePackageInfo(PackageInfo{QStringLiteral("1.4.2"), QStringLiteral("57")});
    EXPECT_EQ(device.buildNumber, 57);
    korv::takePackageInfo(PackageInfo{QStringLiteral("1.4.3"), QString()});
    EXPECT_EQ(device.buildNumber, 57);
}

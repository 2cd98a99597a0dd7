// The socket service tells the network budget when the app leaves the
// foreground and when the operating system reports no network, so that such
// exchanges are not taken as evidence about the line.
#include <gtest/gtest.h>

#include "lib_data/network_budget/network_budget.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "platform/app_lifecycle_source.h"
#include "platform/connectivity.h"
#include "support/gtest_qt.h"
#include "support/task_runner.h"

TEST(SocketServiceBudget, LifecycleAndConnectivityReachTheBudget) {
    NetworkBudget::resetForTesting();
    auto& budget = NetworkBudget::instance();
    auto& connectivity = korv::Connectivity::instance();
    connectivity.setReport(true);

    AppLifecycleSource lifecycle;
    lifecycle.reportState(AppLifecycleState::hidden);  // already hidden when the service starts
    {
        KORV_SOCKETSERVICE_PROVIDER service({&lifecycle, &connectivity});
        EXPECT_FALSE(budget.foreground);
        EXPECT_EQ(budget.backgroundEpoch, 1);

        lifecycle.reportState(AppLifecycleState::resumed);
        EXPECT_TRUE(budget.foreground);
        lifecycle.reportState(AppLifecycleState::paused);
        EXPECT_FALSE(budget.foreground);
        EXPECT_EQ(budget.backgroundEpoch, 2);
        lifecycle.reportState(AppLifecycleState::inactive);

        connectivity.setReport(false);
        ASSERT_TRUE(korvtest::waitUntil([&] { return !budget.osNetworkUp; }));
    }
    connectivity.setReport(true);
    NetworkBudget::resetForTesting();
}

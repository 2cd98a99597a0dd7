// A screen's live view of its boxes: refreshed (debounced) when its own boxes
// change, not for other groups' boxes, and never after a logout.
#include <gtest/gtest.h>

#include "common/korv_time_text.h"
#include "lib_data/box_sync/box_fetch.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/user.h"
#include "support/task_runner.h"
#include "support/test_clock.h"
#include "views/desktop_main/box/models/box_live_observer.h"
#include "views/desktop_main/box/models/box_pools.h"

namespace {

BoxMain observedBox(const char* code, const char* group, const char* title) {
    return BoxMain::fromJson(korv::Json{{"boxcode", code}, {"groupcode", group}, {"usercode", "7"}, {"type", "BOXMESSAGE"},
                                        {"title", title}, {"insertdate", "2025-01-01T00:00:00Z"},
                                        {"moditydate", "2025-01-01T00:00:00Z"}});
}

}  // namespace

TEST(BoxLiveObserver, RefreshesOnceForItsOwnBoxesWhileTheSessionLasts) {
    korvtest::TestClock clock;
    User me;
    me.userCode = QStringLiteral("7");
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(me);
    BoxPools::instance().clear();
    BoxPools::instance().addUserBoxPool(observedBox("900", "100", "A"));
    int refreshes = 0;
    BoxLiveObserver observer(
        QStringLiteral("100"), [](std::exception_ptr) {},
        [&refreshes]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        },
        BoxLiveObserver::Options{});

    BoxPools::instance().addUserBoxPool(observedBox("901", "200", "other group"));
    BoxPools::instance().addUserBoxPool(observedBox("900", "100", "B"));
    BoxPools::instance().addUserBoxPool(observedBox("900", "100", "C"));
    clock.advance(std::chrono::milliseconds(399));
    EXPECT_EQ(refreshes, 0);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(korvtest::waitUntil([&] { return refreshes == 1; }));
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(refreshes, 1);

    korv::box_sync::bumpLocalDataEpoch();
    BoxPools::instance().addUserBoxPool(observedBox("900", "100", "D"));
    observer.appActivated(true);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(observer.isCurrent());
    BoxPools::instance().clear();
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(User());
}

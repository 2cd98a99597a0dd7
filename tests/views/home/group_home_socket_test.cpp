// A tab switch of the group home reaches the real-time server as a presence
// frame over the real link.
#include <gtest/gtest.h>

#include "library_communication/socket_fixture.h"
#include "library_statusManager/korv_group_provider.h"
#include "views/mobile_main/home/korv_group_home.h"
#include "views/mobile_main/screen_presence.h"

namespace {

class GroupHomeOverTheLink : public korvtest::SocketTest {
protected:
    void SetUp() override {
        SocketTest::SetUp();
        auto g = std::make_shared<GroupMain>(QStringLiteral("100"), QString(), QString(), QStringLiteral("Hanbit"));
        g->type = GroupType::SCH_HIGH;
        KORV_GROUP_PROVIDER::instance().setUserGroups({g});
        screen_presence::setSender([this](korv::Json signal, QString desc) -> QCoro::Task<bool> {
            co_return co_await service->sendSignal(std::move(signal), std::move(desc));
        });
        // Where the group list left the user.
        KORV_SOCKETSERVICE_PROVIDER::instance().presenceSignal = screen_presence::groupListExitSignal(QStringLiteral("GROUPLIST"));
    }
    void TearDown() override {
        screen_presence::setSender({});
        KORV_SOCKETSERVICE_PROVIDER::instance().presenceSignal = korv::Json::object();
        SocketTest::TearDown();
    }
};

TEST_F(GroupHomeOverTheLink, ATabSwitchSendsTheTabsPlace) {
    connect();
    auto home = std::make_unique<Korv_GroupHome>(true, *KORV_GROUP_PROVIDER::instance().userGroups().first(), 0);
    const QList<GroupHomeTab> tabs = home->computeTabs();
    const int board = static_cast<int>(tabs.indexOf(GroupHomeTab::productionBoard));
    korvtest::runTask(home->onTap(board, tabs));
    ASSERT_TRUE(korvtest::waitUntil([&] {
        for (const korv::Json& frame : server.framesWithCode(QStringLiteral("msc"))) {
            if (frame.value("roomcode", "") == "production_board" && frame.value("groupcode", "") == "100") return true;
        }
        return false;
    }));
    EXPECT_EQ(home->shownTab(), GroupHomeTab::productionBoard);
}

}  // namespace

// A box window's start-up request to the chat tab: the groups, that group's
// members, nothing for another method or a window this launch did not prove.
#include <gtest/gtest.h>

#include "library_statusManager/korv_group_provider.h"
#include "services/multi_window/multi_window_channel.h"
#include "support/session_fixture.h"
#include "views/desktop_main/box/models/box_pools.h"
#include "views/mobile_main/chat_list/chat_list_sub_window.h"

namespace {

class SubWindowDataTest : public korvtest::SessionTest {};

TEST_F(SubWindowDataTest, AnswersTheStartUpDataOnlyForGetInitDataFromAProvenWindow) {
    addGroup(QStringLiteral("100"));
    addGroup(QStringLiteral("200"));
    addPoolUser(QStringLiteral("100"), QStringLiteral("11"), QStringLiteral("Dana"));
    addPoolUser(QStringLiteral("200"), QStringLiteral("21"), QStringLiteral("Far"));
    auto pooledBox = [](const char* code, const char* group) {
        return BoxMain::fromJson(korv::Json{{"boxcode", code}, {"groupcode", group}, {"usercode", "7"}, {"type", "PRIVATE"},
                                            {"title", "T"}, {"insertdate", "2025-01-01T00:00:00Z"},
                                            {"moditydate", "2025-01-01T00:00:00Z"}});
    };
    BoxPools::instance().clear();
    BoxPools::instance().addUserBoxPool(QList<BoxMain>{pooledBox("900", "100"), pooledBox("901", "200")});
    WindowCaller caller;
    caller.windowId = 3;
    caller.authenticated = true;

    const std::optional<QString> text =
        chatListSubWindowData(caller, QStringLiteral("getInitData"), korv::Json{{"groupCode", "100"}});
    ASSERT_TRUE(text);
    const korv::Json data = korv::Json::parse(text->toStdString());
    EXPECT_EQ(data["userGroups"].size(), 2u);
    ASSERT_EQ(data["userPool"].size(), 1u);
    EXPECT_EQ(data["userPool"][0].value("usercode", ""), "11");
    ASSERT_EQ(data["userBoxPool"].size(), 1u);
    EXPECT_EQ(data["userBoxPool"][0]["boxcode"], "900");
    EXPECT_TRUE(data["userRCVBoxPool"].is_array());

    // Not a map: the groups, and nobody's members.
    const korv::Json any = korv::Json::parse(chatListSubWindowData(caller, QStringLiteral("getInitData"), korv::Json(3))->toStdString());
    EXPECT_EQ(any["userGroups"].size(), 2u);
    EXPECT_TRUE(any["userPool"].empty());

    EXPECT_FALSE(chatListSubWindowData(caller, QStringLiteral("other"), korv::Json::object()));
    caller.authenticated = false;
    EXPECT_FALSE(chatListSubWindowData(caller, QStringLiteral("getInitData"), korv::Json{{"groupCode", "100"}}));
    BoxPools::instance().clear();
}

}  // namespace

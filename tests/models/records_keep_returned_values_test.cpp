// Records that answer one of their own lists keep it.
#include <gtest/gtest.h>

#include "models/group_main.h"
#include "models/room_main.h"
#include "support/session_fixture.h"
#include "support/task_runner.h"

class RecordsKeepReturnedValues : public korvtest::SessionTest {};

TEST_F(RecordsKeepReturnedValues, MembersArticlesAndReadMarksStayAfterBeingAnswered) {
    auto group = addGroup(QStringLiteral("100"));
    addPoolUser(QStringLiteral("100"), QStringLiteral("8"), QStringLiteral("A"));
    const auto members = korvtest::runTask(group->getGroupMemberList(QStringLiteral("t")));
    EXPECT_EQ(members.size(), 1);
    EXPECT_EQ(group->groupMembers.size(), 1);

    rest.articles = [](const QString&) {
        return QList<korv::Json>{korv::Json{{"articlecode", "1"}, {"roomcode", "55"}, {"modifydate", "2024-01-01"}}};
    };
    RoomMain room = RoomMain::fromJson(korv::Json{{"roomcode", "55"}, {"roomtype", "1"}});
    EXPECT_EQ(korvtest::runTask(room.updateArticles()).size(), 1);
    EXPECT_EQ(room.notifications.size(), 1);
}

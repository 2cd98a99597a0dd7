// Project-room briefing operations over the general client and the loopback server.
#include <gtest/gtest.h>

#include "models/project_room_operations.h"
#include "models/room_main.h"
#include "support/rest_fixture.h"

using korv::Json;
using korvtest::Response;

namespace {
RoomMain projectRoom(const char* latest, const char* lastRead) {
    return RoomMain::fromJson(Json{{"roomcode", "55"}, {"roomtype", "2"}, {"private", "4"},
                                   {"briefing_latest", latest}, {"briefing_lastread", lastRead}});
}
}  // namespace

TEST(ProjectRoomCursor, NewBriefingAndCreator) {
    const struct {
        const char* latest;
        const char* lastRead;
        bool fresh;
    } cases[] = {
        {"2024-05-02", "2024-05-01", true}, {"2024-05-01", "2024-05-01", false},
        {"2024-05-01", "not a date", true}, {"", "2024-05-01", false},
    };
    for (const auto& c : cases) EXPECT_EQ(projectRoom(c.latest, c.lastRead).hasNewBriefing(), c.fresh) << c.latest << " " << c.lastRead;
    RoomMain room = projectRoom("", "");
    room.projectRole = QStringLiteral("creator");
    EXPECT_TRUE(room.isProjectCreator());
    room.private_ = QStringLiteral("3");
    EXPECT_FALSE(room.isProjectCreator());
}

class ProjectRoomOperations : public korvtest::RestTest {};

TEST_F(ProjectRoomOperations, MarkReadAlwaysAsksTheServerAndNotifiesOnce) {
    auto room = std::make_shared<RoomMain>(projectRoom("2024-05-02", "2024-05-01"));
    int notified = 0;
    QObject::connect(&KORV_INTERFACE_PROVIDER::instance(), &KORV_INTERFACE_PROVIDER::changed, [&] { ++notified; });
    EXPECT_TRUE(run(model_room::markProjectRoomBriefingReadAll(room)));
    EXPECT_FALSE(room->hasNewBriefing());
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(run(model_room::markProjectRoomBriefingReadAll(room)));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(rest.count(QStringLiteral("api/project-room/")), 2);
    QObject::disconnect(&KORV_INTERFACE_PROVIDER::instance(), &KORV_INTERFACE_PROVIDER::changed, nullptr, nullptr);
}

TEST_F(ProjectRoomOperations, BriefingsAndActivity) {
    rest.enqueue(QStringLiteral("api/project-room/"), Response::json(Json::object(), 401));
    const ProjectRoomBriefingsResult failed = run(model_room::fetchProjectRoomBriefingsResult(QStringLiteral("55")));
    EXPECT_TRUE(failed.briefings.isEmpty());
    EXPECT_EQ(failed.statusCode, 401);

    rest.enqueue(QStringLiteral("api/project-room/"), Response::json(Json{{"days", Json::array()}, {"max", 0}}));
    EXPECT_TRUE(run(model_room::fetchProjectRoomActivity(QStringLiteral("55"))).has_value());
    const auto call = rest.lastCall(QStringLiteral("api/project-room/"));
    EXPECT_EQ(call.pathParts, (QStringList{QStringLiteral("55"), QStringLiteral("activity")}));
    EXPECT_EQ(call.request.query.queryItemValue(QStringLiteral("days")), QStringLiteral("7"));
    EXPECT_FALSE(run(model_room::triggerProjectRoomBriefing(QStringLiteral("0"))).has_value());
}

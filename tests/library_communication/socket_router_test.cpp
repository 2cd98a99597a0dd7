// The task and chat routers, fed by the real-time loopback server.
#include "library_communication/socket_fixture.h"

#include "common/codes.h"
#include "common/debug_log.h"
#include "library_statusManager/korv_group_provider.h"

using namespace std::chrono_literals;
using korv::Json;

namespace korvtest {
namespace {

class SocketRouterTest : public SocketTest {
protected:
    void SetUp() override {
        SocketTest::SetUp();
        addGroup(QStringLiteral("100"));
        addGroup(QStringLiteral("200"));
        room = holdRoom(Json::parse(R"({"groupcode": "100", "roomcode": "R1", "roomtype": "1", "lastread": "40",
                                        "membercodes": ["7", "9"],
                                        "lastreadinfo": [{"members": [{"usercode": "9", "lastread": 10}]}]})"));
        addPoolUser(QStringLiteral("100"), QStringLiteral("9"), QStringLiteral("Kim"));
        addPoolUser(QStringLiteral("100"), QStringLiteral("7"), QStringLiteral("Me"));
        connect();
        // The link is up once its first heartbeat is out.
        ASSERT_TRUE(waitUntil([&] { return heartbeats().size() == 1; }));
    }

    static Json task(const char* code, Json data, Json extra = Json::object()) {
        Json frame = {{"connectionCode", "mts"}, {"taskcode", code}, {"groupcode", "100"}, {"usercode", "9"}};
        for (auto it = extra.begin(); it != extra.end(); ++it) frame[it.key()] = *it;
        frame["task"] = Json{{"taskcode", code}, {"data", std::move(data)}};
        return frame;
    }

    std::shared_ptr<ChatMessage> poolMessage(const QString& code, const QString& text, const QString& author = "9") {
        auto m = std::make_shared<ChatMessage>(std::nullopt, text, code, QString(), QString(), QStringLiteral("R1"),
                                               QString(), author);
        pools.pool << m;
        return m;
    }

    RoomMainPtr room;
};

TEST_F(SocketRouterTest, EveryTaskNameReachesItsHandler) {
    edr.document = QStringLiteral("D1");
    struct Case {
        Json frame;
        QString taskTrigger;
        QString chatTrigger;
        QStringList calls;
        std::function<bool()> also;
    };
    const QList<Case> cases = {
        {[] {
             Json f = task("EDR_TASK", Json::object());
             f["task"]["edrinfo"] = Json{{"edrcode", "D1"}, {"updatescope", "EDR_TAB"}};
             return f;
         }(),
         "TASK_EDR", "", {"edrTabs:D1"}, {}},
        {task("USER_ROOM_PREFERENCE_UPDATED",
              {{"usercode", "7"}, {"roomcode", "R1"}, {"originDeviceUuid", "phone"}, {"preference", {{"mute", true}}}}),
         "", "", {}, [this] { return room->mute; }},
        {task("UPDATE_GROUPINFO", {{"method", "UPATE"}, {"groupcode", "100"}}), "TASK_UPDATE_GROUPINFO", "",
         {"getGroup", "setGroups", "audience:100"},
         [this] { return service->groupInfoUpdates.value() && service->groupInfoUpdates.value()->usercode == "9"; }},
        {task("AUDIENCE_PROFILE", {{"method", "PROFILE_UPSERT"}, {"groupcode", "100"}}), "", "", {"audience:100"}, {}},
        {task("notice_registration", Json::object()), "TASK_NOTICE_REGSTRATION", "", {}, {}},
        {task("notice_disable", Json::object()), "TASK_NOTICE_DISABLE", "", {}, {}},
        {task("notice_delete", Json::object()), "TASK_NOTICE_DELETED", "", {}, {}},
        {task("USER_BLOCK", {{"method", "ADD"}, {"blocker_usercode", "9"}, {"blocked_usercode", "7"}}),
         "TASK_USER_BLOCK", "", {},
         [] { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().blockersUserCodes.contains("9"); }},
        {task("BOXMESSAGE", {{"method", "DEL_YN"}, {"boxcode", "B2"}, {"groupcode", "0"}}), "TASK_UPDATEBOXPOOL", "",
         {"removeBox:B2", "boxRefetch:all"}, {}},
        {task("EMOTION", {{"roomcode", "R1"}}), "TASK_UPDATE_EMOTION", "", {"emotions:R1"}, {}},
        {task("SCH_MEAL_UPDATE", {{"groupcode", "100"}, {"roomcode", "schoollife_1"}}), "", "", {},
         [] { return schoolMealUpdateNotifier().value().value("roomcode") == "schoollife_1"; }},
        {task("AI_ASSISTANT_SEARCH_DEBUG", Json::object()), "", "", {}, {}},
        {task("SCHEDULE", Json::object()), "TASK_UPDATE_SCHEDULE", "", {"schedules"}, {}},
        {task("BOARD_COMMENT",
              {{"action", "CREATE"}, {"articleId", "A1"}, {"boardId", "BD"}, {"comment", {{"userCode", "9"}, {"content", "hi"}}}}),
         "TASK_BOARD_COMMENT", "", {"notify:board_comment"}, {}},
        {task("PROJECT_BRIEFING_PUSH", {{"roomCode", "R1"}, {"groupCode", "100"}}), "", "", {"notify:PROJECT_BRIEFING"}, {}},
        {task("USER_ENTERING", {{"roomcode", "R1"}, {"usercode", "7"}, {"groupcode", "100"}}), "", "",
         {"markRead:R1", "closeNotes:R1", "unread"}, {}},
        {task("UPDATE_ROOMINFO", {{"roomcode", "R1"}}), "TASK_UPDATE_ROOMINFO", "", {"roomStructure", "viewerRoom"},
         [this] { return service->lastUpdatedRoomCode == QStringLiteral("R1"); }},
        {task("KICKED_FROM_ROOM", {{"roomcode", "R1"}, {"kickedUserCode", "7"}}), "TASK_KICKED_FROM_ROOM", "", {},
         [this] { return service->kickedRoomData.has_value(); }},
        {task("MESSAGE_EDITED", {{"msgcode", "51"}}), "", "MESSAGE_EDITED", {"viewerMessage"}, {}},
        {task("MESSAGE_DELETED", {{"msgcode", "51"}}), "", "MESSAGE_DELETED", {"viewerMessage"}, {}},
        {task("MESSAGE_PROTECTED", {{"msgcode", "51"}}), "", "MESSAGE_PROTECTED", {"viewerMessage", "mask:51"}, {}},
        {task("MESSAGE_REANALYZE_RESULT", {{"msgcode", "51"}, {"status", "rejected"}}), "", "MESSAGE_REANALYZE_RESULT",
         {"viewerMessage"}, {}},
        {task("MENTION_NOTIFICATION", {{"msgcode", "51"}}), "", "MENTION_NOTIFICATION", {"viewerMessage"}, {}},
        {task("MENTION_READ", {{"msgcode", "51"}}), "", "MENTION_READ", {"viewerMessage"}, {}},
        {task("CHAT_TRANSLATION_READY", {{"msgcode", "52"}, {"target_lang", "en"}, {"text", "Hello"}}), "", "",
         {"translation:52:en:안녕"}, {}},
        {task("CHAT_AUTOTRANS_STATE", {{"room_code", "R1"}, {"action", "on"}}), "", "", {}, {}},
        {task("INTEREST_GROUP", {{"groupCode", "200"}, {"action", "add"}}), "", "", {"interestLoad"}, {}},
        {task("UPDATE_USERINFO", {{"groupcode", "100"}, {"usertype", "1"}, {"usercode", "9"}}), "TASK_UPDATE_USERINFO",
         "", {"userInfo:9"}, [this] { return service->lastUpdatedUserCode == QStringLiteral("9"); }},
    };
    poolMessage(QStringLiteral("51"), QStringLiteral("hi"));
    poolMessage(QStringLiteral("52"), QStringLiteral("안녕"));
    for (const Case& c : cases) {
        const std::string name = c.frame["taskcode"].get<std::string>();
        SCOPED_TRACE(name);
        service->shouldExecFunction_Task_Trigger.clear();
        service->shouldExecFunction_ChatInterface_Trigger.clear();
        log.calls.clear();
        push(c.frame);
        const bool reached = waitUntil(
            [&] {
                for (const QString& call : c.calls) {
                    if (!log.has(call)) return false;
                }
                return service->shouldExecFunction_Task_Trigger == c.taskTrigger &&
                       service->shouldExecFunction_ChatInterface_Trigger == c.chatTrigger && (!c.also || c.also());
            },
            2s);
        EXPECT_TRUE(reached) << log.calls.join(QLatin1Char(' ')).toStdString() << " task="
                             << service->shouldExecFunction_Task_Trigger.toStdString()
                             << " chat=" << service->shouldExecFunction_ChatInterface_Trigger.toStdString();
    }
}

TEST_F(SocketRouterTest, MemberReadMarksRepaintOnceAfterTheBurst) {
    int notified = 0;
    QObject::connect(service.get(), &KORV_SOCKETSERVICE_PROVIDER::changed, [&] {
        if (service->shouldExecFunction_ChatInterface_Trigger == QLatin1String("MEMBER_READ_UPDATED")) ++notified;
    });
    for (int mark : {20, 21, 22}) {
        push(task("MEMBER_READ_UPDATED", {{"roomcode", "R1"}, {"usercode", "9"}, {"lastread", std::to_string(mark)}}));
        clock.advance(100ms);
    }
    // Marks that must change nothing: zero, not a number, the user's own.
    push(task("MEMBER_READ_UPDATED", {{"roomcode", "R1"}, {"usercode", "9"}, {"lastread", "0"}}));
    push(task("MEMBER_READ_UPDATED", {{"roomcode", "R1"}, {"usercode", "9"}, {"lastread", "abc"}}));
    push(task("MEMBER_READ_UPDATED", {{"roomcode", "R1"}, {"usercode", "7"}, {"lastread", "99"}}));
    EXPECT_EQ(notified, 0);
    clock.advance(350ms);
    EXPECT_EQ(notified, 1);
    const auto marks = room->memberLastReads();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks[0].mark, 22);
}

TEST_F(SocketRouterTest, SignalsAboutGroupsAndRoomsTheUserIsNotInAreDropped) {
    auto foreign = holdRoom(Json::parse(R"({"groupcode": "100", "roomcode": "R2", "roomtype": "1",
                                            "membercodes": ["9", "10"]})"));
    push(task("UPDATE_ROOMINFO", {{"roomcode", "R3"}}, {{"groupcode", "555"}}));
    push(task("MESSAGE_DELETED", {{"msgcode", "5"}}, {{"target_roomcodes", {"R2"}}}));
    push({{"connectionCode", "mcm"}, {"groupcode", "555"}, {"roomcode", "R9"}, {"usercode", "9"}, {"msgcode", "60"}});
    push({{"connectionCode", "mcm"}, {"groupcode", "100"}, {"roomcode", "R2"}, {"usercode", "9"}, {"msgcode", "60"},
          {"text", "x"}});
    EXPECT_TRUE(service->shouldExecFunction_Task_Trigger.isEmpty());
    EXPECT_TRUE(service->shouldExecFunction_ChatInterface_Trigger.isEmpty());
    EXPECT_TRUE(service->pendingRoomMessageBuffer.isEmpty());
    EXPECT_TRUE(providers.notifications.isEmpty());
    EXPECT_FALSE(log.has(QStringLiteral("roomStructure")));
}

TEST_F(SocketRouterTest, TheUsersOwnEntryIsTakenInAHeldRoomThatDoesNotListTheUserYet) {
    // Rooms held here whose member lists lack the user (7), each with a newest message.
    auto roomWithout = [&](const char* code) {
        auto r = holdRoom(Json{{"groupcode", "100"}, {"roomcode", code}, {"roomtype", "1"}, {"lastread", "3"},
                               {"membercodes", {"9", "10"}}});
        pools.pool << std::make_shared<ChatMessage>(std::nullopt, QStringLiteral("hi"), QStringLiteral("12"), QString(),
                                                    QString(), QString::fromLatin1(code), QString(), QStringLiteral("9"));
        return r;
    };
    auto entered = roomWithout("R2");
    roomWithout("R3");
    roomWithout("R4");
    roomWithout("R5");
    addPoolUser(QStringLiteral("100"), QStringLiteral("11"), QStringLiteral("Lee"));
    QStringList incoming;
    QObject::connect(service.get(), &KORV_SOCKETSERVICE_PROVIDER::changed, [&] {
        if (service->shouldExecFunction_ChatInterface_Trigger == QLatin1String("INCOMMING")) {
            incoming << QString::fromStdString(service->lastReceivedSignal.value("roomcode", std::string()));
        }
    });
    auto mic = [](const char* room, const char* user) {
        return Json{{"connectionCode", "mic"}, {"groupcode", "100"}, {"roomcode", room}, {"usercode", user}};
    };

    // Refused: someone else's entry, and an entry of the user told by someone else.
    push(mic("R3", "11"));
    push(task("USER_ENTERING", {{"roomcode", "R5"}, {"usercode", "7"}, {"groupcode", "100"}}));
    // Taken: the server's word, and the user's other device.
    push(task("USER_ENTERING", {{"roomcode", "R4"}, {"usercode", "7"}, {"groupcode", "100"}}, {{"usercode", "7"}}));
    push(mic("R2", "7"));
    ASSERT_TRUE(waitUntil([&] { return incoming.contains(QStringLiteral("R2")) && log.has(QStringLiteral("markRead:R4")); }));
    EXPECT_TRUE(entered->memberCodes.contains(QStringLiteral("7")));
    EXPECT_EQ(entered->lastRead, QStringLiteral("12"));

    EXPECT_EQ(incoming, QStringList{QStringLiteral("R2")});
    EXPECT_FALSE(log.has(QStringLiteral("markRead:R5")));
}

TEST_F(SocketRouterTest, NewMessagesNotifyUnlessTheUserLooksOrTheRoomIsMuted) {
    const Json msg = {{"connectionCode", "mcm"}, {"groupcode", "100"}, {"roomcode", "R1"}, {"usercode", "9"},
                      {"msgcode", "61"},           {"text", "hello"},    {"lastNo", "61"}};
    push(msg);
    ASSERT_TRUE(waitUntil([&] { return providers.notifications.size() == 1; }));
    EXPECT_EQ(service->shouldExecFunction_ChatInterface_Trigger, QStringLiteral("NEW_MESSAGE"));
    EXPECT_EQ(service->chatInterfaceTriggerRoomCode, QStringLiteral("R1"));
    EXPECT_EQ(providers.notifications[0].notification->body, QStringLiteral("hello"));
    EXPECT_EQ(providers.notifications[0].data["roomCode"], "R1");
    EXPECT_EQ(service->lastSignalMsgCodeByRoom.value("R1"), 61);
    EXPECT_TRUE(log.has(QStringLiteral("viewerArrived:R1")));

    Json again = msg;
    again["msgcode"] = "62";
    again["peerInRoom"] = true;
    push(again);
    again["msgcode"] = "63";
    again.erase("peerInRoom");
    service->presenceSignal["roomcode"] = "R1";
    push(again);
    service->presenceSignal["roomcode"] = "";
    room->mute = true;
    again["msgcode"] = "64";
    push(again);
    EXPECT_EQ(providers.notifications.size(), 1);
    EXPECT_EQ(service->newMessageSignals.size(), 4);
}

TEST_F(SocketRouterTest, ReadMarksOnlyMoveForward) {
    struct Case {
        Json signal;
        const char* lastread;
    } cases[] = {
        // Own message from another device: the mark moves to it, never back.
        {{{"taskcode", nullptr}, {"usercode", "7"}, {"msgcode", "45"}}, "45"},
        {{{"taskcode", nullptr}, {"usercode", "7"}, {"msgcode", "30"}}, "45"},
        {{{"taskcode", "chat_alreadyread"}, {"usercode", "9"}, {"msgcode", "44"}}, "45"},
        {{{"taskcode", "chat_alreadyread"}, {"usercode", "9"}, {"msgcode", "47"}}, "47"},
        {{{"taskcode", "DEVICE_SYNC_READ"}, {"usercode", "7"}, {"lastread", "46"}}, "47"},
        {{{"taskcode", "DEVICE_SYNC_READ"}, {"usercode", "7"}, {"lastread", "50"}}, "50"},
    };
    for (auto& c : cases) {
        Json s = {{"connectionCode", "mcm"}, {"groupcode", "100"}, {"roomcode", "R1"}};
        for (auto it = c.signal.begin(); it != c.signal.end(); ++it) {
            if (!it->is_null()) s[it.key()] = *it;
        }
        SCOPED_TRACE(s.dump());
        push(s);
        ASSERT_TRUE(waitUntil([&] { return room->lastRead == QLatin1String(c.lastread); }, 1s)) << room->lastRead.toStdString();
    }
    // The other device's read still reaches the open screens.
    EXPECT_TRUE(log.has(QStringLiteral("ownRead:R1:46")));
    EXPECT_TRUE(providers.notifications.isEmpty());
}

TEST_F(SocketRouterTest, ChatSignalsOfUnknownRoomsAreBufferedOncePerRoom) {
    const Json msg = {{"connectionCode", "mcm"}, {"groupcode", "100"}, {"roomcode", "NEW"}, {"usercode", "9"},
                      {"msgcode", "1"}};
    push(msg);
    Json second = msg;
    second["msgcode"] = "2";
    push(second);
    ASSERT_TRUE(waitUntil([&] { return log.count(QStringLiteral("messageUpdate")) == 2; }));
    EXPECT_EQ(service->shouldExecFunction_ChatInterface_Trigger, QStringLiteral("NEW_CHAT_ROOM"));
    ASSERT_EQ(service->pendingRoomMessageBuffer.size(), 1);
    EXPECT_EQ(service->pendingRoomMessageBuffer[0]["msgcode"], "1");
}

TEST_F(SocketRouterTest, ChatEventsChangeThePoolMessageAndAreRecorded) {
    auto m = poolMessage(QStringLiteral("70"), QStringLiteral("original"));
    push(task("MESSAGE_EDITED", {{"msgcode", "70"}, {"new_message", "edited"}, {"new_mentions", {"12", "x", -3, 7}}},
              {{"target_roomcodes", {"R1"}}}));
    EXPECT_TRUE(m->isEdited);
    EXPECT_EQ(m->rawMessage, QStringLiteral("edited"));
    EXPECT_EQ(m->mentions, (QList<qint64>{12, 7}));
    EXPECT_TRUE(log.has(QStringLiteral("event:E:70:R1")));
    EXPECT_TRUE(log.has(QStringLiteral("record:70")));

    // A second protection keeps the text captured by the first.
    push(task("MESSAGE_PROTECTED", {{"msgcode", "70"}, {"new_message", "hidden one"}}));
    push(task("MESSAGE_PROTECTED", {{"msgcode", "70"}, {"new_message", "hidden two"}}));
    EXPECT_TRUE(m->isProtected);
    EXPECT_EQ(m->rawMessage, QStringLiteral("hidden two"));
    EXPECT_EQ(m->originalBeforeProtection, QStringLiteral("edited"));
    EXPECT_EQ(m->containsPii, false);

    // An unknown code changes nothing but is still recorded for its room.
    log.calls.clear();
    push(task("MESSAGE_DELETED", {{"msgcode", "abc"}}, {{"target_roomcodes", {"R1"}}}));
    EXPECT_TRUE(log.has(QStringLiteral("event:D:abc:R1")));
    EXPECT_FALSE(m->isDeleted);
}

TEST_F(SocketRouterTest, ReanalyzeResultIsAnnouncedOnceToTheRequester) {
    auto m = poolMessage(QStringLiteral("80"), QStringLiteral("bad words"));
    auto sibling = poolMessage(QStringLiteral("81"), QStringLiteral("more"));
    const Json result = task("MESSAGE_REANALYZE_RESULT",
                             {{"msgcode", "80"},
                              {"status", "confirmed"},
                              {"trigger_type", "RECEIVER"},
                              {"requester_user_code", "7"},
                              {"new_message", "masked"},
                              {"quarantined_msgcodes", {"80", "", "81"}}},
                             {{"target_roomcodes", {"R1"}}});
    push(result);
    EXPECT_TRUE(m->isProtected);
    EXPECT_TRUE(m->isMyReport);
    EXPECT_EQ(m->protectionOrigin, QStringLiteral("receiver_report"));
    EXPECT_TRUE(sibling->isProtected);
    EXPECT_EQ(sibling->rawMessage, QStringLiteral("masked"));
    EXPECT_TRUE(log.has(QStringLiteral("event:P:80:R1")));
    ASSERT_TRUE(waitUntil([&] { return log.count(QStringLiteral("reanalyzeNote")) == 1; }));

    // The same result again: no second announcement. A pair that does not
    // belong together changes nothing.
    Json again = result;
    push(again);
    push(task("MESSAGE_REANALYZE_RESULT", {{"msgcode", "81"}, {"status", "cancelled"}, {"trigger_type", "RECEIVER"}}));
    EXPECT_EQ(log.count(QStringLiteral("reanalyzeNote")), 1);
    EXPECT_TRUE(sibling->isProtected);
}

TEST_F(SocketRouterTest, LogLinesCarryCodesAndLengthsButNoMessageText) {
    QStringList lines;
    setDebugConsoleSink([&](const QString& line) { lines << line; });
    setDebugAreaFlag(DebugArea::SOCKET, true);
    setDebugAreaFlag(DebugArea::MESSAGE, true);
    push({{"connectionCode", "mcm"}, {"groupcode", "100"}, {"roomcode", "R1"}, {"usercode", "9"}, {"msgcode", "90"},
          {"text", "Secretword 비밀"}});
    push(task("BOARD_COMMENT", {{"action", "CREATE"}, {"articleId", "A1"},
                                {"comment", {{"userCode", "9"}, {"USER_NAME", "Hongname"}, {"content", "Secretword"}}}}));
    server.sendRaw(server.lastConnection(), "Secretword 비밀 {\"text\":]");
    awaitInboundMarker();
    setDebugAreaFlag(DebugArea::SOCKET, false);
    setDebugAreaFlag(DebugArea::MESSAGE, false);
    setDebugConsoleSink({});
    ASSERT_FALSE(lines.isEmpty());
    bool sawCode = false;
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(QStringLiteral("Secretword")) || line.contains(QStringLiteral("비밀")) ||
                     line.contains(QStringLiteral("Hongname")))
            << line.toStdString();
        sawCode = sawCode || line.contains(QStringLiteral("R1"));
    }
    EXPECT_TRUE(sawCode);
}

}  // namespace
}  // namespace korvtest

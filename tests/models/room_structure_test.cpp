#include <gtest/gtest.h>

#include "common/korv_time_text.h"
#include "models/room_post_process.h"
#include "models/room_rows.h"
#include "support/chat_pool_fixture.h"
#include "support/test_clock.h"

namespace {

using korv::Json;
using korvtest::run;

RoomMainPtr room(const char* code, const char* type, const char* group = "100", const char* name = "r") {
    return std::make_shared<RoomMain>(RoomMain::fromJson(
        Json{{"roomcode", code}, {"roomtype", type}, {"groupcode", group}, {"roomname", name}}));
}

QStringList codes(const QList<RoomMainPtr>& list) {
    QStringList out;
    for (const auto& r : list) out << r->roomcode;
    return out;
}

// A server whose room answers the test scripts; a download can be held open.
class ScriptedRooms : public ChatRemote {
public:
    using Rooms = korv::rest::Result<QList<RoomMain>>;
    QCoro::Task<Rooms> getRoom3(QString, std::optional<korv::TimePoint> since, bool, QString) override {
        ++calls;
        sinces << since;
        if (gate) co_await gate->wait();
        co_return Rooms::success(answer);
    }
    QCoro::Task<Rooms> getUpdatedPublicRooms(QString, std::optional<korv::TimePoint>) override {
        co_return Rooms::success(answer);
    }
    void setDeletedRoomCodesOnResume(const QStringList& rooms) override { deleted << rooms; }
    bool lineIsLow() override { return low; }

    QList<RoomMain> answer;
    int calls = 0;
    QList<std::optional<korv::TimePoint>> sinces;
    korv::SignalPtr gate;
    QStringList deleted;
    bool low = false;
};

class RoomStructureTest : public korvtest::ChatPoolTest {
protected:
    void SetUp() override {
        ChatPoolTest::SetUp();
        ChatRemote::setInstance(&server);
    }
    RoomMainStructure& structure() { return provider().roomStructure(); }
    ScriptedRooms server;
};

TEST_F(RoomStructureTest, CombineUpdatesInPlaceAndMovesRoomsThatChangedType) {
    const RoomMainPtr kept = room("1", "1", "100", "old");
    const RoomMainPtr personal = room("2", "2");
    RoomMainStructure s({kept}, {personal, room("3", "2")});
    s.combine(RoomMainStructure({room("1", "1", "100", "new"), room("2", "1")}, {room("4", "2")}));
    EXPECT_EQ(codes(s.public_), (QStringList{"1", "2"}));
    EXPECT_EQ(codes(s.personal), (QStringList{"3", "4"}));
    EXPECT_EQ(s.public_.first(), kept);
    EXPECT_EQ(kept->roomname, QStringLiteral("new"));

    s.combine(RoomMainStructure());
    EXPECT_EQ(codes(s.getRoomList()), (QStringList{"1", "2", "3", "4"}));
    s.add(room("9", "3"));
    s.add(kept);
    EXPECT_EQ(s.getRoomList().size(), 4);
}

TEST_F(RoomStructureTest, RoomRowsRoundTripAndAKnownCodeDoesNotStopTheOthers) {
    run(model_room::recordRoomInfo({*room("10", "1"), *room("11", "2")}, QStringLiteral("t"), true));
    // Without update, a new chunk holding an already stored code still stores the rest.
    run(model_room::recordRoomInfo({*room("11", "2", "100", "dup"), *room("12", "2")}, QStringLiteral("t"), false));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_room")), 3);
    EXPECT_EQ(run(getRoomFromLocalDB(QStringLiteral("11")))->roomname, QStringLiteral("r"));

    // Rooms read at the last set-up are rewritten even without update.
    sql().exec(QStringLiteral("INSERT INTO korv_room VALUES (13, '2', '0', '{broken', 'N')"));
    sql().exec(QStringLiteral("INSERT INTO korv_room VALUES (14, '2', '0', '[]', 'N')"));
    run(_initTimeSetup(true, false));
    EXPECT_EQ(codes(storedRoomInfoList()).size(), 3);
    EXPECT_EQ(codes(structure().public_), QStringList{"10"});
    run(model_room::recordRoomInfo({*room("11", "2", "100", "renamed")}, QStringLiteral("t"), false));
    EXPECT_EQ(run(getRoomFromLocalDB(QStringLiteral("11")))->roomname, QStringLiteral("renamed"));

    EXPECT_FALSE(run(getRoomFromLocalDB(QStringLiteral("0"))));
    EXPECT_FALSE(run(getRoomFromLocalDB(QStringLiteral("13"))));
    RoomMainPtr gone = room("15", "2");
    gone->isDeleted = true;
    run(model_room::recordRoomInfo({*gone}, QStringLiteral("t"), true));
    EXPECT_FALSE(run(getRoomFromLocalDB(QStringLiteral("15"))));
}

TEST_F(RoomStructureTest, CallersDuringADownloadShareOneFollowUpAndAllGetItsRooms) {
    server.answer = {*room("1", "1")};
    server.gate = korv::Signal::create();
    auto first = korv::startDetached(getRoomStructure(QStringLiteral("7")));
    QList<std::shared_ptr<korv::Completer<RoomMainStructure>>> waiting;
    for (int i = 0; i < 3; ++i) waiting << korv::startDetached(getRoomStructure(QStringLiteral("7")));
    korvtest::processEvents();
    EXPECT_EQ(server.calls, 1);
    server.answer = {*room("1", "1"), *room("2", "2")};
    auto opened = server.gate;
    server.gate = korv::Signal::create();
    opened->complete(korv::Unit{});
    korvtest::processEvents();
    EXPECT_EQ(server.calls, 2);
    server.gate->complete(korv::Unit{});
    ASSERT_TRUE(korvtest::waitUntil([&] {
        for (const auto& w : waiting) {
            if (!w->isCompleted()) return false;
        }
        return first->isCompleted();
    }));
    EXPECT_EQ(server.calls, 2);
    for (const auto& w : waiting) EXPECT_EQ(std::get<1>(w->result()).getRoomList().size(), 2);
    EXPECT_EQ(codes(structure().getRoomList()), (QStringList{"1", "2"}));
}

TEST_F(RoomStructureTest, ThrottledDownloadWaitsTenMinutesOnALowLine) {
    korvtest::TestClock clock;
    server.low = true;
    run(getRoomStructureThrottled(QStringLiteral("7"), QStringLiteral("reconnect")));
    EXPECT_EQ(server.calls, 1);
    clock.advance(std::chrono::minutes(9));
    run(getRoomStructureThrottled(QStringLiteral("7"), QStringLiteral("reconnect")));
    EXPECT_EQ(server.calls, 1);
    clock.advance(std::chrono::minutes(2));
    run(getRoomStructureThrottled(QStringLiteral("7"), QStringLiteral("resume")));
    EXPECT_EQ(server.calls, 2);
    server.low = false;
    run(getRoomStructureThrottled(QStringLiteral("7"), QStringLiteral("resume")));
    EXPECT_EQ(server.calls, 3);
}

TEST_F(RoomStructureTest, DeletedRoomsLeaveTheDeviceAndContextsFollowTheStructure) {
    addGroup(QStringLiteral("100"));
    const auto moving = addChat(QStringLiteral("1"), QStringLiteral("2"));
    moving->messages << msg(50, QStringLiteral("1"));
    const auto leaving = addChat(QStringLiteral("2"), QStringLiteral("2"));
    const auto foreign = addChat(QStringLiteral("3"), QStringLiteral("2"), QStringLiteral("0"));
    run(recordMessege({msg(60, QStringLiteral("2")), msg(70, QStringLiteral("4"))}, QStringLiteral("t")));
    pool().append(msg(60, QStringLiteral("2")));

    RoomMainPtr deleted = room("2", "2");
    deleted->isDeleted = true;
    server.answer = {*room("1", "1", "100", "moved"), *deleted, *room("4", "2"), *room("5", "1", "999")};
    run(getRoomStructure(QStringLiteral("7")));
    EXPECT_EQ(codes(structure().public_), (QStringList{"1", "5"}));
    EXPECT_EQ(codes(structure().personal), (QStringList{"3", "4"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_messagepool WHERE roomcode = '2'")), 0);
    EXPECT_FALSE(pool().contains(QStringLiteral("60")));

    run(postProcessRoomStructure());
    ASSERT_EQ(provider().publicUserChatData().size(), 1);
    EXPECT_EQ(provider().publicUserChatData().first(), moving);  // same object, messages kept
    EXPECT_EQ(moving->roomType, QStringLiteral("1"));
    EXPECT_EQ(codesOf(moving->messages), QStringList{"50"});
    EXPECT_EQ(moving->getRoomInfo(), structure().public_.first());
    EXPECT_EQ(text(QStringLiteral("SELECT type FROM korv_room WHERE roomcode = 1")), QStringLiteral("1"));
    // A room of a group the user is not in gets no context; a group-less room keeps its own.
    QStringList personal;
    for (const auto& cd : provider().personalUserChatData()) personal << cd->getRoomInfo()->roomcode;
    EXPECT_EQ(personal, (QStringList{"3", "4"}));
    EXPECT_EQ(provider().personalUserChatData().first(), foreign);
    // The new room starts with its newest stored message.
    EXPECT_EQ(codesOf(provider().personalUserChatData().last()->messages), QStringList{"70"});
    EXPECT_TRUE(server.deleted.isEmpty());

    server.answer = {};
    structure().personal.removeIf([](const RoomMainPtr& r) { return r->roomcode == QLatin1String("4"); });
    run(postProcessRoomStructure());
    EXPECT_EQ(server.deleted, QStringList{"4"});
}

TEST_F(RoomStructureTest, ChatContextsRepointAndCountUnread) {
    const auto chat = addChat(QStringLiteral("5"), QStringLiteral("2"));
    const RoomMainPtr replacement = room("5", "2", "100", "fresh");
    structure().personal[0] = replacement;
    EXPECT_EQ(chat->getRoomInfo(), replacement);
    chat->setRoomInfo(room("5", "3"));
    EXPECT_EQ(chat->heldRoomInfo(), replacement);

    const struct {
        const char* name;
        QString lastRead;
        QList<std::pair<qint64, const char*>> messages;
        int serverUnreads;
        int want;
    } cases[] = {
        {"others after the mark", "100", {{98, "8"}, {101, "8"}, {102, "7"}, {103, "8"}}, 1, 2},
        {"server knows more", "100", {{98, "8"}, {101, "8"}, {102, "7"}, {103, "8"}}, 5, 5},
        {"own newest", "100", {{101, "8"}, {102, "7"}}, 5, 0},
        {"no mark", "0", {{101, "8"}}, 3, 3},
        // A mark left by the user's own send counts from the user's newest
        // message, never from a message of someone else.
        {"temporary mark", "temporary_code_1", {{5, "7"}, {6, "8"}, {7, "8"}}, 0, 2},
    };
    for (const auto& c : cases) {
        chat->messages.clear();
        for (const auto& [code, user] : c.messages) chat->messages << msg(code, QStringLiteral("5"), QString::fromLatin1(user));
        chat->getRoomInfo()->lastRead = c.lastRead;
        chat->serverUnreads = c.serverUnreads;
        EXPECT_EQ(chat->getUnReadCount(), c.want) << c.name;
    }
    chat->getRoomInfo()->private_ = QStringLiteral("1");
    chat->unreadCount = 9;
    EXPECT_EQ(chat->getUnReadCount(), 0);
    EXPECT_EQ(chat->unreadCount, 9);
}

TEST_F(RoomStructureTest, MessagesFromBeforeTheJoinLeave) {
    const auto chat = addChat(QStringLiteral("5"), QStringLiteral("2"));
    const korv::TimePoint joined = *korv::parseDateTime(std::string_view("2024-05-01T10:00:00Z"));
    chat->getRoomInfo()->joiningdate = joined;
    auto onTheEdge = msg(1, QStringLiteral("5"));
    onTheEdge->insertDate = joined - std::chrono::seconds(1);
    auto earlier = msg(2, QStringLiteral("5"));
    earlier->insertDate = joined - std::chrono::seconds(2);
    chat->messages = {onTheEdge, earlier};
    pool().append(onTheEdge);
    pool().append(earlier);
    run(recordMessege({onTheEdge, earlier}, QStringLiteral("t")));
    run(chat->removeMessagesBeforeJoin());
    EXPECT_EQ(codesOf(chat->messages), QStringList{"1"});
    EXPECT_EQ(codesOf(pool().list()), QStringList{"1"});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_messagepool")), 1);
}

}  // namespace

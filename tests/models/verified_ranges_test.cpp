#include <gtest/gtest.h>

#include "models/room_hole.h"
#include "support/chat_pool_fixture.h"

namespace {

using korv::Json;
using korvtest::run;

struct MissingAsk {
    QString oldest;
    QString newest;
    int count = 0;
};

class ScriptedMissing : public ChatRemote {
public:
    ScriptedMissing() { answer.status = korv::rest::Status::ok(); }
    QCoro::Task<MissingMessagesCheck> checkMissingMessages(QString, QString, QString oldest, QString newest,
                                                           int count) override {
        asks << MissingAsk{oldest, newest, count};
        co_return MissingMessagesCheck(answer);
    }
    QList<MissingAsk> asks;
    MissingMessagesCheck answer;
};

class VerifiedRangesTest : public korvtest::ChatPoolTest {
protected:
    void SetUp() override {
        ChatPoolTest::SetUp();
        ChatRemote::setInstance(&server);
    }
    // A room whose shown list holds the codes from..to.
    KorvChatDataPtr roomWith(const QString& room, qint64 from, qint64 to) {
        const auto chat = addChat(room);
        for (qint64 c = from; c <= to; ++c) {
            const auto m = msg(c, room);
            chat->messages << m;
            pool().append(m);
        }
        return chat;
    }
    QList<ChatMessagePtr> check(const QString& room, bool bypass = true) {
        return run(checkAndSyncMissingMessages(QStringLiteral("100"), room, QStringLiteral("7"), bypass));
    }
    std::optional<VerifiedRange> range(const QString& room) {
        return run(loadVerifiedMessageRange(QStringLiteral("100"), room));
    }
    ScriptedMissing server;
};

TEST_F(VerifiedRangesTest, RangesMergeOnlyWhenTheyOverlapOrTouch) {
    roomWith(QStringLiteral("5"), 101, 150);
    const struct {
        std::optional<VerifiedRange> stored;
        std::optional<VerifiedRange> after;
    } cases[] = {
        {std::nullopt, VerifiedRange{101, 150}},
        {VerifiedRange{90, 120}, VerifiedRange{90, 150}},
        {VerifiedRange{151, 170}, VerifiedRange{101, 170}},  // touching
        // Codes 60..100 were never checked: the older range is not joined across them.
        {VerifiedRange{40, 60}, VerifiedRange{101, 150}},
    };
    for (const auto& c : cases) {
        clearVerifiedMessageRange(QStringLiteral("100"), QStringLiteral("5"));
        if (c.stored) run(saveVerifiedMessageRange(QStringLiteral("100"), QStringLiteral("5"), c.stored->oldest, c.stored->newest));
        EXPECT_TRUE(check(QStringLiteral("5")).isEmpty());
        EXPECT_EQ(range(QStringLiteral("5")), c.after);
    }
    // A tail inside a confirmed range is not asked about again; the stored
    // range survives the memory copy.
    server.asks.clear();
    clearVerifiedRangesInMemory();
    EXPECT_EQ(range(QStringLiteral("5")), (VerifiedRange{101, 150}));
    check(QStringLiteral("5"));
    EXPECT_TRUE(server.asks.isEmpty());
}

TEST_F(VerifiedRangesTest, RequestBoundsFollowTheTailTheHoleAndTheAdvisory) {
    roomWith(QStringLiteral("5"), 101, 150);
    const auto tiny = addChat(QStringLiteral("6"));
    tiny->messages << msg(3, QStringLiteral("6"));
    check(QStringLiteral("6"));
    EXPECT_TRUE(server.asks.isEmpty());

    const ChatSyncScope s = *run(currentChatSyncScope());
    roomHoleStore().bookFor(s).record(QStringLiteral("5"), {100, 140});
    ChatRemote::instance().raiseRoomLatestNo(QStringLiteral("5"), 160);
    server.answer.roomLatestNo = Json("170");
    server.answer.status = korv::rest::Status::refused(500);  // the advisory is raised even so
    check(QStringLiteral("5"), false);
    ASSERT_EQ(server.asks.size(), 1);
    EXPECT_EQ(server.asks[0].oldest, QStringLiteral("140"));
    EXPECT_EQ(server.asks[0].newest, QStringLiteral("160"));
    EXPECT_EQ(server.asks[0].count, 11);
    EXPECT_EQ(ChatRemote::instance().roomLatestNo(QStringLiteral("5")), 170);
    EXPECT_FALSE(range(QStringLiteral("5")));
}

TEST_F(VerifiedRangesTest, MissingMessagesAreStoredOnceAndSorted) {
    const auto chat = roomWith(QStringLiteral("5"), 101, 103);
    chat->messages << msg(110, QStringLiteral("5"));
    const auto elsewhere = msg(105, QStringLiteral("5"));
    pool().append(elsewhere);
    server.answer.hasMissing = true;
    server.answer.data = {msg(102, QStringLiteral("5")), msg(104, QStringLiteral("5")), msg(105, QStringLiteral("5"))};
    int heard = 0;
    provider().missingMessagesListener = [&](const QString&, const QList<ChatMessagePtr>& missing) {
        heard = static_cast<int>(missing.size());
    };
    const QList<ChatMessagePtr> missing = check(QStringLiteral("5"));
    EXPECT_EQ(codesOf(missing), (QStringList{"104", "105"}));
    EXPECT_EQ(heard, 2);
    // 105 was pooled by another path: not appended again anywhere.
    EXPECT_EQ(codesOf(chat->messages), (QStringList{"101", "102", "103", "104", "110"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_messagepool WHERE msgcode IN (104, 105)")), 2);
    EXPECT_EQ(range(QStringLiteral("5")), (VerifiedRange{101, 110}));
}

TEST_F(VerifiedRangesTest, CountCheckClosesOrFillsTheHole) {
    const ChatSyncScope s = *run(currentChatSyncScope());
    auto& book = roomHoleStore().bookFor(s);
    book.record(QStringLiteral("1"), {100, 101});
    EXPECT_TRUE(run(verifyRoomHoleByCount(QStringLiteral("1"), nullptr)));
    EXPECT_FALSE(roomHoleOf(QStringLiteral("1")));

    book.record(QStringLiteral("2"), {100, 400});
    EXPECT_FALSE(run(verifyRoomHoleByCount(QStringLiteral("2"), nullptr)));
    EXPECT_TRUE(server.asks.isEmpty());

    const auto chat = roomWith(QStringLiteral("3"), 101, 149);
    chat->messages.removeAt(10);  // 111 shown nowhere but pooled
    roomHoleStore().bookFor(s).record(QStringLiteral("3"), {100, 150});
    server.answer.hasMissing = true;
    server.answer.data = {msg(120, QStringLiteral("3")), msg(999, QStringLiteral("other"))};
    EXPECT_TRUE(run(verifyRoomHoleByCount(QStringLiteral("3"), &chat->messages)));
    ASSERT_EQ(server.asks.size(), 1);
    EXPECT_EQ(server.asks[0].oldest, QStringLiteral("101"));
    EXPECT_EQ(server.asks[0].newest, QStringLiteral("149"));
    EXPECT_EQ(server.asks[0].count, 49);
    EXPECT_FALSE(roomHoleOf(QStringLiteral("3")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_messagepool WHERE roomcode = 'other'")), 0);

    server.answer.status = korv::rest::Status::refused(500);
    roomHoleStore().bookFor(s).record(QStringLiteral("3"), {100, 150});
    EXPECT_FALSE(run(verifyRoomHoleByCount(QStringLiteral("3"), &chat->messages)));
    EXPECT_TRUE(roomHoleOf(QStringLiteral("3")));
}

}  // namespace

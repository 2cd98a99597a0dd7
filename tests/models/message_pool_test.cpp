#include <gtest/gtest.h>

#include "lib_data/chat_sync/room_paging.h"
#include "models/pii_backfill.h"
#include "support/chat_pool_fixture.h"

namespace {

using korv::Json;
using korvtest::run;

class MessagePoolTest : public korvtest::ChatPoolTest {
protected:
    qint64 rows() { return count(QStringLiteral("SELECT COUNT(*) FROM korv_messagepool")); }
    QString storedText(qint64 code) {
        const QString data = text(QStringLiteral("SELECT data FROM korv_messagepool WHERE msgcode = ") + QString::number(code));
        return data.isEmpty() ? QString() : ChatMessage::fromJson(Json::parse(data.toStdString())).message();
    }
};

TEST_F(MessagePoolTest, RecordedRowsLoadBackIntoASortedPoolWithoutBlockedOrTemporaryMessages) {
    const auto chat = addChat(QStringLiteral("5"));
    auto blockedOther = msg(104, QStringLiteral("5"), QStringLiteral("8"), QStringLiteral("x"), true);
    auto blockedMine = msg(105, QStringLiteral("5"), QStringLiteral("7"), QStringLiteral("mine"), true);
    pool().append(blockedOther);
    chat->messages << blockedOther;
    QList<ChatMessagePtr> list{msg(102, QStringLiteral("5")), msg(100, QStringLiteral("6")), blockedOther,
                               blockedMine, tempMsg(QStringLiteral("temporary_code_1"), QStringLiteral("5")),
                               msg(101, QStringLiteral("5"))};
    EXPECT_TRUE(run(recordMessegeInPlace(list, QStringLiteral("test"))));
    // The blocked message of another user left the caller's list, the pool and its room.
    EXPECT_EQ(codesOf(list), (QStringList{"102", "100", "105", "temporary_code_1", "101"}));
    EXPECT_FALSE(pool().contains(QStringLiteral("104")));
    EXPECT_TRUE(chat->messages.isEmpty());
    EXPECT_EQ(rows(), 4);

    pool().clear();
    EXPECT_EQ(run(loadChatMessagesFromLocalDB(1)), QStringLiteral("102"));
    EXPECT_EQ(codesOf(pool().list()), (QStringList{"100", "101", "102", "105"}));
}

TEST_F(MessagePoolTest, RecordingTwiceKeepsOneRowWithTheLastText) {
    ASSERT_TRUE(run(recordMessege({msg(200, QStringLiteral("5"), QStringLiteral("8"), QStringLiteral("first"))},
                                  QStringLiteral("a"))));
    pool().append(msg(200, QStringLiteral("5")));
    ASSERT_TRUE(run(recordMessege({msg(200, QStringLiteral("5"), QStringLiteral("8"), QStringLiteral("second"))},
                                  QStringLiteral("b"))));
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(storedText(200), QStringLiteral("second"));
}

TEST_F(MessagePoolTest, CorruptRowsAreSkippedAndTheRestLoad) {
    ASSERT_TRUE(run(recordMessege({msg(10, QStringLiteral("5")), msg(12, QStringLiteral("5"))}, QStringLiteral("t"))));
    sql().exec(QStringLiteral("INSERT INTO korv_messagepool VALUES (11, '5', 'TEXT', '[1, 2]')"));
    sql().exec(QStringLiteral("INSERT INTO korv_messagepool VALUES (13, '5', 'TEXT', 42)"));
    sql().exec(QStringLiteral("INSERT INTO korv_messagepool VALUES (14, '5', 'TEXT', '{not json')"));
    EXPECT_EQ(run(loadChatMessagesFromLocalDB(0)), QStringLiteral("12"));
    EXPECT_EQ(codesOf(pool().list()), (QStringList{"10", "12"}));
}

TEST_F(MessagePoolTest, LoadingAFilledPoolReadsNothingAndDerivesTheCursor) {
    for (qint64 c : {100, 101, 102}) pool().append(msg(c, QStringLiteral("5")));
    pool().append(tempMsg(QStringLiteral("temporary_code_9"), QStringLiteral("5")));
    ASSERT_TRUE(run(recordMessege({msg(500, QStringLiteral("5"))}, QStringLiteral("t"))));
    const struct {
        int gap;
        const char* cursor;
    } cases[] = {{0, "102"}, {1, "101"}, {5, "100"}, {-3, "102"}};
    for (const auto& c : cases) EXPECT_EQ(run(loadChatMessagesFromLocalDB(c.gap)), QString::fromLatin1(c.cursor)) << c.gap;
    EXPECT_FALSE(pool().contains(QStringLiteral("500")));
    pool().clear();
    sql().exec(QStringLiteral("DELETE FROM korv_messagepool"));
    EXPECT_EQ(run(loadChatMessagesFromLocalDB(0)), QStringLiteral("0"));
}

TEST_F(MessagePoolTest, SubWindowWritesNothing) {
    provider().setSubWindow(true);
    QList<ChatMessagePtr> list{msg(1, QStringLiteral("5"), QStringLiteral("8"), QStringLiteral("x"), true)};
    EXPECT_FALSE(run(recordMessegeInPlace(list, QStringLiteral("t"))));
    EXPECT_EQ(list.size(), 1);
    provider().setSubWindow(false);
    EXPECT_EQ(rows(), 0);
}

TEST_F(MessagePoolTest, TransferAddsNewCodesToPoolAndRoomAndUpdatesKnownOnesInPlace) {
    const auto chat = addChat(QStringLiteral("5"));
    const auto known = msg(1, QStringLiteral("5"), QStringLiteral("8"), QStringLiteral("old"));
    pool().append(known);
    chat->messages << known;
    const auto fresh = msg(2, QStringLiteral("5"));
    messagePoolTransfer({msg(1, QStringLiteral("5"), QStringLiteral("8"), QStringLiteral("new")), fresh, fresh});
    EXPECT_EQ(codesOf(pool().list()), (QStringList{"1", "2"}));
    EXPECT_EQ(codesOf(chat->messages), (QStringList{"1", "2"}));
    EXPECT_EQ(known->message(), QStringLiteral("new"));
    EXPECT_EQ(chat->messages.last(), pool().find(QStringLiteral("2")));
}

TEST_F(MessagePoolTest, SortedInsertionPutsTemporaryEntriesFirstAndKeepsOneEntryPerCode) {
    for (qint64 c : {1, 4, 6}) pool().append(msg(c, QStringLiteral("5")));
    pool().insertSorted({msg(5, QStringLiteral("5")), tempMsg(QStringLiteral("temporary_code_x"), QStringLiteral("5")),
                         msg(3, QStringLiteral("9")), msg(4, QStringLiteral("5"))});
    EXPECT_EQ(codesOf(pool().list()), (QStringList{"temporary_code_x", "1", "3", "4", "5", "6"}));
    EXPECT_EQ(pool().newestConfirmedCode(QStringLiteral("5")), 6);
    EXPECT_EQ(pool().removeRoom(QStringLiteral("5")), 5);
    EXPECT_EQ(codesOf(pool().list()), QStringList{"3"});
    EXPECT_FALSE(pool().hasConfirmedMessage(QStringLiteral("5")));
}

TEST_F(MessagePoolTest, GroupingKeepsRoomsInOrderOfFirstAppearance) {
    const auto groups = chatMessageGroupByRoomCode(
        {msg(1, QStringLiteral("b")), msg(2, QStringLiteral("a")), msg(3, QStringLiteral("b"))});
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(codesOf(groups[0]), (QStringList{"1", "3"}));
    EXPECT_EQ(codesOf(groups[1]), QStringList{"2"});
}

TEST_F(MessagePoolTest, BackfillWritesOutdatedMessagesInBatchesOfOneHundred) {
    QList<int> batches;
    message_pool_detail::setRecorder([&](QList<ChatMessagePtr> list, QString tag, bool) -> QCoro::Task<bool> {
        EXPECT_EQ(tag, QStringLiteral("pii_backfill"));
        batches << static_cast<int>(list.size());
        co_return true;
    });
    QList<ChatMessagePtr> list;
    for (int i = 0; i < 260; ++i) {
        auto m = msg(i + 1, QStringLiteral("5"));
        m->piiVersion = i < 10 ? std::optional<qint64>(ChatMessage::kCurrentPiiVersion) : std::nullopt;
        list << m;
    }
    korvtest::TestClock clock;
    auto done = korv::startDetached([](QList<ChatMessagePtr> l) -> QCoro::Task<korv::Unit> {
        co_await piiBackfillMessages(l, QStringLiteral("catch-up room 5"));
        co_return korv::Unit{};
    }(list));
    for (int i = 0; i < 10 && !done->isCompleted(); ++i) {
        clock.advance(std::chrono::milliseconds(16));
        korvtest::processEvents();
    }
    ASSERT_TRUE(done->isCompleted());
    EXPECT_EQ(batches, (QList<int>{100, 100, 50}));
    EXPECT_EQ(list.last()->piiVersion, ChatMessage::kCurrentPiiVersion);
}

TEST_F(MessagePoolTest, BackfillStopsWithoutWritingWhenTheUserChanges) {
    int written = 0;
    message_pool_detail::setRecorder([&](QList<ChatMessagePtr> list, QString, bool) -> QCoro::Task<bool> {
        written += static_cast<int>(list.size());
        co_return true;
    });
    QList<ChatMessagePtr> list;
    for (int i = 0; i < 150; ++i) list << msg(i + 1, QStringLiteral("5"));
    korvtest::TestClock clock;
    auto done = korv::startDetached([](QList<ChatMessagePtr> l) -> QCoro::Task<korv::Unit> {
        co_await piiBackfillMessages(l, QString());
        co_return korv::Unit{};
    }(list));
    korvtest::processEvents();
    EXPECT_EQ(written, 100);
    signIn(QStringLiteral("9"), QStringLiteral("100"), QStringLiteral("1"));
    clock.advance(std::chrono::milliseconds(16));
    korvtest::processEvents();
    ASSERT_TRUE(done->isCompleted());
    EXPECT_EQ(written, 100);
}

TEST_F(MessagePoolTest, MessagesStampedCurrentWithScoreZeroAreScoredAgainOnce) {
    QStringList written;
    message_pool_detail::setRecorder([&](QList<ChatMessagePtr> list, QString, bool) -> QCoro::Task<bool> {
        for (const auto& m : list) written << m->msgcode;
        co_return true;
    });
    auto stamped = [](qint64 code, const char* text) {
        auto m = msg(code, QStringLiteral("5"), QStringLiteral("8"), QString::fromUtf8(text));
        m->piiVersion = ChatMessage::kCurrentPiiVersion;
        m->piiScore = 0;
        m->containsPii = false;
        return m;
    };
    auto phone = stamped(1, "연락처 010-1234-5678");
    auto plain = stamped(2, "내일 봐요 ok");
    auto scored = stamped(3, "연락처 010-1234-5678");
    scored->piiScore = 40;
    auto isProtected = stamped(4, "010-1234-5678");
    isProtected->isProtected = true;
    korvtest::TestClock clock;
    auto backfill = [&](QList<ChatMessagePtr> list) {
        auto done = korv::startDetached([](QList<ChatMessagePtr> l) -> QCoro::Task<korv::Unit> {
            co_await piiBackfillMessages(l, QString());
            co_return korv::Unit{};
        }(list));
        for (int i = 0; i < 20 && !done->isCompleted(); ++i) {
            clock.advance(std::chrono::milliseconds(16));
            korvtest::processEvents();
        }
        ASSERT_TRUE(done->isCompleted());
    };
    backfill({phone, plain, scored, isProtected});
    EXPECT_EQ(written, (QStringList{"1", "2"}));
    EXPECT_EQ(phone->piiScore, 100);
    EXPECT_EQ(phone->containsPii, true);
    EXPECT_EQ(phone->piiVersion, ChatMessage::kCurrentPiiVersion);
    EXPECT_EQ(scored->piiScore, 40);
    EXPECT_EQ(isProtected->piiScore, 0);

    // Once only: a later run leaves such messages as they are.
    written.clear();
    auto later = stamped(6, "연락처 010-9999-8888");
    backfill({later});
    EXPECT_TRUE(written.isEmpty());
    EXPECT_EQ(later->piiScore, 0);
}

}  // namespace

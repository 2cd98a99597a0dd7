#include <gtest/gtest.h>

#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/chat_sync/message_sync_cursor.h"
#include "support/chat_pool_fixture.h"

namespace {

using korvtest::run;

class MessagePoolLoadTest : public korvtest::ChatPoolTest {};

TEST_F(MessagePoolLoadTest, RowsOfATransactionStillOpenOnTheMainConnectionLoad) {
    ASSERT_TRUE(run(recordMessege({msg(10, QStringLiteral("5")), msg(12, QStringLiteral("5"))}, QStringLiteral("t"))));
    korv::sqlite::Transaction open(sql());
    ASSERT_TRUE(run(recordMessege({msg(11, QStringLiteral("6"))}, QStringLiteral("t"))));
    EXPECT_EQ(run(loadChatMessagesFromLocalDB(0)), QStringLiteral("12"));
    EXPECT_EQ(codesOf(pool().list()), (QStringList{"10", "11", "12"}));
    open.commit();
}

TEST_F(MessagePoolLoadTest, ManyRowsLoadInCodeOrderWithTheirRooms) {
    QList<ChatMessagePtr> stored;
    for (int i = 5000; i >= 1; --i) stored << msg(i, QString::number(i % 7));
    ASSERT_TRUE(run(recordMessege(stored, QStringLiteral("t"))));
    EXPECT_EQ(run(loadChatMessagesFromLocalDB(2)), QStringLiteral("4998"));
    ASSERT_EQ(pool().size(), 5000);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(pool().list()[i]->msgcode, QString::number(i + 1));
    EXPECT_EQ(pool().roomMessages(QStringLiteral("3")).size(), 714);
    EXPECT_EQ(pool().find(QStringLiteral("4321"))->roomcode, QStringLiteral("2"));
}

TEST_F(MessagePoolLoadTest, ALogoutWhileTheRowsAreReadDropsThem) {
    ASSERT_TRUE(run(recordMessege({msg(10, QStringLiteral("5")), msg(11, QStringLiteral("5"))}, QStringLiteral("t"))));
    auto loading = korv::startDetached(loadChatMessagesFromLocalDB(0));
    ASSERT_FALSE(loading->isCompleted());  // the rows are read on a worker
    bumpLocalDataEpoch();
    ASSERT_TRUE(korvtest::waitUntil([&] { return loading->isCompleted(); }));
    EXPECT_TRUE(pool().isEmpty());
}

TEST_F(MessagePoolLoadTest, SortedInsertionMovesTemporaryEntriesAppendedAnywhereToTheFront) {
    pool().append(msg(1, QStringLiteral("5")));
    pool().append(tempMsg(QStringLiteral("temporary_code_a"), QStringLiteral("5")));
    const auto sent = tempMsg(QStringLiteral("temporary_code_b"), QStringLiteral("5"));
    pool().append(sent);
    sent->msgcode = QStringLiteral("7");
    pool().rekey(sent, QStringLiteral("temporary_code_b"));
    pool().insertSorted({msg(3, QStringLiteral("5"))});
    EXPECT_EQ(codesOf(pool().list()), (QStringList{"temporary_code_a", "1", "3", "7"}));
    pool().insertSorted({msg(9, QStringLiteral("5"))});
    EXPECT_EQ(codesOf(pool().list()), (QStringList{"temporary_code_a", "1", "3", "7", "9"}));
}

// The cursor codes are kept step by step: after any mix of changes, and
// whether or not they were asked for in between, they are the pool's own.
TEST_F(MessagePoolLoadTest, CursorCodesFollowEveryChangeOfThePool) {
    MessagePool p;
    const auto check = [&](const char* step) {
        const auto fromList = sortedSyncCursorCodes(p.list(), [](const ChatMessagePtr& m) -> const QString& { return m->msgcode; });
        EXPECT_EQ(p.syncCursorCodes(), fromList) << step;
    };
    for (qint64 c : {30, 10, 20}) p.append(msg(c, QStringLiteral("5")));
    p.append(tempMsg(QStringLiteral("temporary_code_a"), QStringLiteral("5")));
    p.append(tempMsg(QStringLiteral("0"), QStringLiteral("5")));
    check("appended");
    p.insertSorted({msg(15, QStringLiteral("6")), msg(40, QStringLiteral("6")), msg(10, QStringLiteral("6"))});
    p.removeCodes({QStringLiteral("20"), QStringLiteral("15")});
    // Gone and back before anyone asked.
    p.append(msg(20, QStringLiteral("7")));
    check("inserted, removed, added again");
    const auto sent = p.find(QStringLiteral("temporary_code_a"));
    sent->msgcode = QStringLiteral("50");
    p.rekey(sent, QStringLiteral("temporary_code_a"));
    check("confirmed");
    p.removeRoom(QStringLiteral("6"));
    check("room removed");

    MessagePool built;
    for (qint64 c : {3, 1, 2}) built.append(msg(c, QStringLiteral("8")));
    built.syncCursorCodes();
    built.append(msg(4, QStringLiteral("8")));
    p.swapIn(built);
    check("swapped in");
    EXPECT_EQ(syncCursorAtGap(p.syncCursorCodes(), 1), QStringLiteral("3"));
    p.clear();
    check("cleared");
}

}  // namespace

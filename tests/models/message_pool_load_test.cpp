#include <gtest/gtest.h>

#include "lib_data/box_sync/local_data_epoch.h"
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

}  // namespace

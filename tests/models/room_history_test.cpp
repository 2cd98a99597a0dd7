#include <gtest/gtest.h>

#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/chat_sync/room_paging.h"
#include "models/room_hole.h"
#include "models/room_pages.h"
#include "support/chat_pool_fixture.h"

namespace {

using korv::Json;
using korvtest::run;

class RoomHistoryTest : public korvtest::ChatPoolTest {
protected:
    ChatSyncScope scope() { return *run(currentChatSyncScope()); }
};

TEST(RoomHoleBookTest, HolesWidenShrinkAndClose) {
    RoomHoleBook book;
    book.record(QStringLiteral("r"), {100, 105});
    book.record(QStringLiteral("r"), {90, 103});
    EXPECT_EQ(book.holeOf(QStringLiteral("r")), (RoomHole{90, 105}));

    book.record(QStringLiteral("s"), {100, 200});
    const struct {
        QStringList page;
        bool hasMore;
        bool filled;
        std::optional<RoomHole> after;
    } steps[] = {
        {{}, true, false, RoomHole{100, 200}},
        {{"200", "250"}, true, false, RoomHole{100, 200}},
        {{"199", "150", "x"}, true, false, RoomHole{100, 150}},
        {{"149", "95"}, true, true, std::nullopt},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(book.afterOlderPage(QStringLiteral("s"), s.page, s.hasMore), s.filled) << s.page.join(',').toStdString();
        EXPECT_EQ(book.holeOf(QStringLiteral("s")), s.after);
    }
    book.record(QStringLiteral("s"), {100, 200});
    book.forgetLower(QStringLiteral("s"));
    EXPECT_EQ(book.holeOf(QStringLiteral("s")), (RoomHole{0, 200}));
    EXPECT_TRUE(book.afterOlderPage(QStringLiteral("s"), {QStringLiteral("150")}, false));

    const RoomHoleBook read = RoomHoleBook::fromJson(
        Json::parse(R"({"a": [1, 9], "b": [100], "c": ["100", "200"], "d": [3, 4, 5], "e": [7, 8]})"));
    EXPECT_EQ(read.toJson().dump(), R"({"a":[1,9],"e":[7,8]})");
}

TEST_F(RoomHistoryTest, HolesPersistPerUserAndDatabase) {
    const ChatSyncScope s = scope();
    roomHoleStore().bookFor(s).record(QStringLiteral("r"), {10, 20});
    EXPECT_TRUE(run(roomHoleStore().save(s, s)));
    ChatSyncScope stale = s;
    stale.epoch -= 1;
    EXPECT_FALSE(run(roomHoleStore().save(stale, s)));

    // A new process reads the book back; another user or database reads nothing.
    chat_sync_detail::resetForTesting();
    EXPECT_EQ(roomHoleStore().bookFor(s).holeOf(QStringLiteral("r")), (RoomHole{10, 20}));
    ChatSyncScope other = s;
    other.user = QStringLiteral("9");
    EXPECT_TRUE(roomHoleStore().bookFor(other).isEmpty());
    other = s;
    other.db = QStringLiteral("another-db");
    EXPECT_TRUE(roomHoleStore().bookFor(other).isEmpty());
}

TEST_F(RoomHistoryTest, NewestPageAboveTheKnownHistoryNotesAHole) {
    const struct {
        qint64 known;
        bool hasMore;
        std::optional<RoomHole> hole;
    } cases[] = {{100, true, RoomHole{100, 105}}, {0, true, std::nullopt}, {100, false, std::nullopt},
                 {110, true, std::nullopt}};
    for (const auto& c : cases) {
        chat_sync_detail::resetForTesting();
        run(noteRoomHoleAfterNewestPage(QStringLiteral("r"), std::nullopt, c.hasMore, {"120", "105", "110"}, c.known,
                                        QStringLiteral("t")));
        EXPECT_EQ(roomHoleOf(QStringLiteral("r")), c.hole) << c.known << c.hasMore;
        run(roomHoleStore().clear());
    }
}

TEST_F(RoomHistoryTest, SavingAPageSkipsBlockedSendersAndCountsWhatWasNew) {
    const auto chat = addChat(QStringLiteral("5"));
    const auto pooled = msg(10, QStringLiteral("5"));
    pool().append(pooled);
    QList<ChatMessagePtr> page{msg(12, QStringLiteral("5")), pooled,
                               msg(11, QStringLiteral("5"), QStringLiteral("8"), QStringLiteral("x"), true),
                               msg(13, QStringLiteral("5"), QStringLiteral("7"), QStringLiteral("mine"), true)};
    const SavedRoomPage saved = run(saveRoomPage(QStringLiteral("5"), page, &chat->messages, QStringLiteral("t")));
    EXPECT_TRUE(saved.saved);
    EXPECT_EQ(saved.addedPool, 2);
    EXPECT_EQ(saved.addedDriver, 3);
    EXPECT_EQ(codesOf(pool().list()), (QStringList{"10", "12", "13"}));
    EXPECT_EQ(codesOf(chat->messages), (QStringList{"10", "12", "13"}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_messagepool")), 3);

    const SavedRoomPage empty = run(saveRoomPage(QStringLiteral("5"), {}, &chat->messages, QStringLiteral("t")));
    EXPECT_EQ(empty.addedPool + empty.addedDriver, 0);
    EXPECT_TRUE(empty.saved);
}

TEST_F(RoomHistoryTest, NewestPageMarksCompleteOrNotesItsHole) {
    const auto chat = addChat(QStringLiteral("5"));
    pool().append(msg(100, QStringLiteral("5")));
    run(mergeNewestRoomPage(QStringLiteral("5"), {msg(150, QStringLiteral("5")), msg(160, QStringLiteral("5"))},
                            &chat->messages, QStringLiteral("100"), true, QStringLiteral("t")));
    EXPECT_EQ(roomHoleOf(QStringLiteral("5")), (RoomHole{100, 150}));
    EXPECT_FALSE(roomKnownComplete(QStringLiteral("5")));

    run(mergeNewestRoomPage(QStringLiteral("6"), {msg(7, QStringLiteral("6"))}, nullptr, std::nullopt, false,
                            QStringLiteral("t")));
    EXPECT_TRUE(roomKnownComplete(QStringLiteral("6")));
    EXPECT_FALSE(roomHoleOf(QStringLiteral("6")));

    // Local rows below the join date went: the hole reaches down to the
    // start of the history and the room is no longer complete.
    run(onRoomLocalRowsRemoved(QStringLiteral("6"), QStringLiteral("2024-05-01T00:00:00Z")));
    EXPECT_FALSE(roomKnownComplete(QStringLiteral("6")));
    run(onRoomLocalRowsRemoved(QStringLiteral("5"), QStringLiteral("2024-05-01T00:00:00Z")));
    EXPECT_EQ(roomHoleOf(QStringLiteral("5")), (RoomHole{0, 150}));
    EXPECT_FALSE(run(joinBoundaryBook().noteBoundary(scope(), QStringLiteral("5"), QStringLiteral("2024-05-01T00:00:00Z"))));
}

TEST_F(RoomHistoryTest, ContinuationChainStopsAfterFourPasses) {
    SyncContinuationBudget budget;
    QList<bool> taken;
    taken << budget.take(false);
    for (int i = 0; i < 4; ++i) taken << budget.take(true);
    EXPECT_EQ(taken, (QList<bool>{true, true, true, true, false}));
    EXPECT_TRUE(budget.take(false));
}

}  // namespace

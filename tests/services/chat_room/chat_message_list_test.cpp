// The open room's message list: its rebuild, the row model, older pages and
// jumps, the newest page, read marks and socket triggers, over a real
// database file and the loopback REST server.
#include <QSignalSpy>

#include "common/korv_time_text.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "library_communication/chat_screen_triggers.h"
#include "models/room_hole.h"
#include "services/chat_room/chat_message_list_controller.h"
#include "services/chat_room/chat_message_list_model.h"
#include "support/pools_over_rest_fixture.h"
#include "support/started_task.h"

using korv::Json;

struct ChatMessageListController::Probe {
    static QCoro::Task<void> roomFirst(ChatMessageListController& c) { return c._fetchRoomFirstIfNeeded(); }
    static QCoro::Task<void> tail(ChatMessageListController& c) { return c._recoverTailByLastRead(); }
    static void trigger(ChatMessageListController& c, const QString& name) { c._handleTrigger(name, {}, {}); }
    static void listen(ChatMessageListController& c) { c._listenToSocket(); }
    static QCoro::Task<void> deepSync(ChatMessageListController& c, const QString& reason) { return c._deepSync(reason); }
    static void setEntry(ChatMessageListController& c, const QString& lastRead, int unread) {
        c._entryLastRead = lastRead;
        c._entryUnreadCount = unread;
    }
    static void marker(ChatMessageListController& c) { c._computeLastReadMarker(); }
    static bool serverPageFailed(const ChatMessageListController& c) { return c._serverPageFailed; }
    static bool unreadRunning(const ChatMessageListController& c) { return c._unreadRunning; }
    static bool unreadPending(const ChatMessageListController& c) { return c._unreadPending; }
    // One rebuild as _rebuildFromDriver makes it; answers whether the appended rows were merged.
    static bool rebuild(ChatMessageListController& c) {
        const auto filters = c._rebuildFilters();
        if (c._rebuildAppended(filters)) return true;
        c._rebuildFull(filters);
        return false;
    }
    static void fullRebuild(ChatMessageListController& c) { c._rebuildFull(c._rebuildFilters()); }
};
using Probe = ChatMessageListController::Probe;

namespace korvtest {
namespace {

const QString kRoom = QStringLiteral("55");


class ChatMessageListTest : public ChatPoolOverRestTest {
protected:
    void SetUp() override {
        ChatPoolOverRestTest::SetUp();
        // Session memories (newest page fetched, history loaded) start empty.
        bumpLocalDataEpoch();
        chat = addChat(kRoom, QStringLiteral("1"));
        chat->getRoomInfo()->joiningdate = korv::TimePoint{};
    }
    void TearDown() override {
        // Leaving reports the read mark without waiting; nothing is left to report after the test.
        chat->getRoomInfo()->lastRead = QStringLiteral("9223372036854775807");
        controllers.clear();
        ChatPoolOverRestTest::TearDown();
    }

    ChatMessageListController& controller(bool isNew = false) {
        controllers.push_back(std::make_unique<ChatMessageListController>(chat, isNew));
        return *controllers.back();
    }
    // A message of the room held by both the room and the pool.
    ChatMessagePtr held(qint64 code, const QString& user = QStringLiteral("8")) {
        auto m = msg(code, kRoom, user);
        chat->messages << m;
        pool().append(m);
        return m;
    }
    void holdRange(qint64 from, qint64 to) {
        for (qint64 c = from; c <= to; ++c) held(c);
    }
    static Json rows(qint64 from, qint64 to) {
        Json out = Json::array();
        for (qint64 c = to; c >= from; --c) out.push_back(messageRow(c, "55"));
        return out;
    }
    void serveOlder(qint64 from, qint64 to, bool hasMore) {
        routes.enqueue(QStringLiteral("api/chat/fetch-older"),
                       Response::json(page(rows(from, to), Json{{"hasMore", hasMore}})));
    }
    int olderRequests() { return routes.count(QStringLiteral("api/chat/fetch-older")); }
    static QStringList codes(const QList<ChatMessagePtr>& list) { return codesOf(list); }

    KorvChatDataPtr chat;
    std::vector<std::unique_ptr<ChatMessageListController>> controllers;
};

// ---------------------------------------------------------------- rebuild

TEST_F(ChatMessageListTest, RebuildShowsWhatTheUserMaySeeOnceNewestFirst) {
    auto room = chat->getRoomInfo();
    room->joiningdate = *korv::parseDateTime(QStringView(u"2024-05-01T10:00:00Z"));
    auto at = [&](qint64 code, const char* time, const QString& user = QStringLiteral("8")) {
        auto m = held(code, user);
        m->utctime = QString::fromLatin1(time);
        return m;
    };
    at(10, "2024-05-01T09:59:58Z");  // more than 1 s before joining: hidden
    at(11, "2024-05-01T09:59:59Z");  // exactly 1 s before: shown
    at(12, "2024-05-01T11:00:00Z")->isBlocked = true;               // another user's blocked message
    at(13, "2024-05-01T11:00:00Z", QStringLiteral("7"))->isBlocked = true;  // the user's own: shown
    // The pool's copy of a held code is not shown twice; the room's instance wins.
    auto twin = msg(11, kRoom);
    pool().removeCodes({QStringLiteral("11")});
    pool().append(twin);
    // Only in the pool: shown too.
    auto pooled = msg(14, kRoom);
    pooled->utctime = QStringLiteral("2024-05-01T11:00:00Z");
    pool().append(pooled);

    auto& c = controller();
    c.syncFromDriver();
    EXPECT_EQ(codes(c.messages()), (QStringList{"14", "13", "11"}));
    EXPECT_EQ(c.messages().last(), chat->messages[1]);

    // A confirmed message naming a bubble's temporary code hides the bubble at once.
    auto bubble = tempMsg(QStringLiteral("temporary_code_1"), kRoom);
    bubble->utctime = QStringLiteral("2030-01-01T00:00:00Z");
    c.addOptimistic(bubble);
    EXPECT_EQ(c.messages().first(), bubble);  // its time sorts it after every numeric code
    auto confirmed = held(15);
    confirmed->optimisticTempCode = QStringLiteral("temporary_code_1");
    c.syncFromDriver();
    EXPECT_EQ(codes(c.messages()).first(), QStringLiteral("15"));
    EXPECT_FALSE(c.messages().contains(bubble));

    // Removing a code no bubble carries still rebuilds and notifies.
    QSignalSpy changed(&c, &ChatMessageListController::changed);
    c.removeOptimistic(QStringLiteral("temporary_code_none"));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ChatMessageListTest, NewRoomShowsTheUsersOwnUnfiledMessages) {
    auto mine = msg(0, QString(), QStringLiteral("7"));
    mine->msgcode = QStringLiteral("temporary_code_a");
    auto other = msg(0, QStringLiteral("0"), QStringLiteral("8"));
    other->msgcode = QStringLiteral("temporary_code_b");
    pool().append(mine);
    pool().append(other);
    auto& fresh = controller(true);
    fresh.syncFromDriver();
    EXPECT_EQ(codes(fresh.messages()), QStringList{"temporary_code_a"});
    auto& existing = controller(false);
    existing.syncFromDriver();
    EXPECT_TRUE(existing.messages().isEmpty());
}

TEST_F(ChatMessageListTest, WindowKeepsEveryVisibleRowWhenNewMessagesArrive) {
    holdRange(1, 150);
    auto& c = controller();
    c.syncFromDriver();
    ASSERT_EQ(c.messages().size(), 100);
    EXPECT_EQ(c.messages().last()->msgcode, QStringLiteral("51"));
    holdRange(151, 170);
    c.syncFromDriver();
    EXPECT_EQ(c.windowLimit(), 120);
    EXPECT_EQ(c.messages().size(), 120);
    EXPECT_EQ(c.messages().last()->msgcode, QStringLiteral("51"));
}

// Rows appended at the newest end are merged into the window; every other
// change takes the full pass. Either way the list is the full pass's.
TEST_F(ChatMessageListTest, AppendedRowsAreMergedAndTheListIsAlwaysTheFullPasss) {
    struct Case {
        const char* name;
        qint64 held;  // codes 1..held are in the room before the change
        std::function<void(ChatMessageListController&)> change;
        bool merged;
        const char* repliedTo = nullptr;  // a shown row whose reply count the change raises to 1
    };
    const auto reply = [this](qint64 code, const char* parent) { held(code)->parent = QString::fromLatin1(parent); };
    const QList<Case> cases{
        {"one newer message", 150, [&](auto&) { held(151); }, true},
        {"a burst out of order", 150, [&](auto&) { for (qint64 code : {160, 152, 155}) held(code); }, true},
        {"a blocked sender's message", 150, [&](auto&) { chat->messages << msg(151, kRoom, "8", "x", true); }, true},
        {"a message only the pool holds", 150, [&](auto&) { pool().append(msg(151, kRoom)); }, true},
        {"a reply to a shown row", 150, [&](auto&) { reply(151, "120"); }, true, "120"},
        {"the first rows of an empty room, past the window", 0, [&](auto&) { holdRange(1, 130); }, true},
        {"nothing new", 150, [&](auto&) {}, false},
        {"a reply to a row not shown", 150, [&](auto&) { reply(151, "10"); }, false},
        {"a new row older than the window", 150, [&](auto&) { chat->messages << msg(0, kRoom); }, false},
        {"a code listed twice", 150, [&](auto&) { chat->messages << msg(150, kRoom); }, false},
        {"a shown row hidden in place", 150,
         [&](auto& c) {
             c.messages()[3]->isBlocked = true;
             held(151);
         },
         false},
        {"a shown row's code changed in place", 150,
         [&](auto& c) {
             c.messages()[3]->msgcode = QStringLiteral("999");
             held(151);
         },
         false},
        {"an entry removed", 150,
         [&](auto&) {
             chat->messages.remove(3);
             held(151);
         },
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        controllers.clear();
        chat->messages.clear();
        pool().clear();
        holdRange(1, k.held);
        auto& merging = controller();
        auto& reference = controller();
        merging.syncFromDriver();
        reference.syncFromDriver();

        k.change(merging);
        EXPECT_EQ(Probe::rebuild(merging), k.merged);
        if (k.repliedTo) EXPECT_EQ(pool().find(QString::fromLatin1(k.repliedTo))->replyCount, std::optional<qint64>(1));
        Probe::fullRebuild(reference);
        EXPECT_EQ(codes(merging.messages()), codes(reference.messages()));
        EXPECT_EQ(merging.windowLimit(), reference.windowLimit());
        // A later arrival merges again onto a merged list.
        if (k.merged) {
            held(400);
            EXPECT_TRUE(Probe::rebuild(merging));
            Probe::fullRebuild(reference);
            EXPECT_EQ(codes(merging.messages()), codes(reference.messages()));
        }
    }
}

TEST_F(ChatMessageListTest, BundleExpansionTogglesAndIgnoresAnEmptyKey) {
    auto& c = controller();
    QSignalSpy changed(&c, &ChatMessageListController::changed);
    c.toggleBundleExpanded(QString());
    EXPECT_EQ(changed.count(), 0);
    c.toggleBundleExpanded(QStringLiteral("5"));
    EXPECT_TRUE(c.isBundleExpanded(QStringLiteral("5")));
    c.toggleBundleExpanded(QStringLiteral("5"));
    EXPECT_FALSE(c.isBundleExpanded(QStringLiteral("5")));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(ChatMessageListTest, DisposedControllerChangesNothingAndIsNoLongerCurrent) {
    auto& c = controller();
    c.makeCurrent();
    EXPECT_EQ(ChatMessageListController::current(), &c);
    c.dispose();
    EXPECT_EQ(ChatMessageListController::current(), nullptr);
    c.addOptimistic(tempMsg(QStringLiteral("temporary_code_x"), kRoom));
    EXPECT_TRUE(c.optimisticMessages().isEmpty());
    EXPECT_FALSE(run(c.loadOlder()));
}

// ---------------------------------------------------------------- row model

TEST_F(ChatMessageListTest, ModelTurnsALiveMessageAndAnOlderPageIntoRowInsertsNotResets) {
    holdRange(1, 150);
    auto& c = controller();
    c.syncFromDriver();
    ChatMessageListModel model(&c);
    model.setOnScreenRows(0, 9);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    held(151);
    c.syncFromDriver();
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 0);
    EXPECT_EQ(model.data(model.index(0), ChatMessageListModel::CodeRole).toString(), QStringLiteral("151"));
    EXPECT_EQ(model.data(model.index(0), ChatMessageListModel::MessageRole).value<ChatMessagePtr>(),
              chat->messages.last());
    EXPECT_EQ(model.onScreenCodes().first(), QStringLiteral("151"));

    // Growing the window appends rows at the old end (the top of the view).
    EXPECT_TRUE(run(c.loadOlder()));
    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted[1][1].toInt(), 101);
    EXPECT_EQ(model.rowCount(), 151);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(olderRequests(), 0);

    // A jump to a held message answers its row.
    EXPECT_EQ(run(model.jumpTo(QStringLiteral("3"), 0)), std::optional<int>(148));
    EXPECT_EQ(model.messageAt(148)->msgcode, QStringLiteral("3"));
}

// ---------------------------------------------------------------- older pages

TEST_F(ChatMessageListTest, OlderLoadsAreSingleFlightAndBackOffAfterAFailure) {
    holdRange(101, 120);
    auto& c = controller();
    c.syncFromDriver();
    serveOlder(90, 100, true);
    auto first = korv::startDetached(c.loadOlder());
    // A second caller does not queue another load; a waiting one shares it.
    EXPECT_FALSE(run(c.loadOlder()));
    auto shared = korv::startDetached(c.loadOlder(false, true));
    ASSERT_TRUE(waitUntil([&] { return first->isCompleted() && shared->isCompleted(); }));
    EXPECT_TRUE(std::get<1>(first->result()));
    EXPECT_TRUE(std::get<1>(shared->result()));
    EXPECT_EQ(olderRequests(), 1);
    const RestCall call = routes.lastCall(QStringLiteral("api/chat/fetch-older"));
    EXPECT_EQ(call.text("beforeChatCode"), QStringLiteral("101"));
    EXPECT_EQ(call.field("limit"), Json(50));
    EXPECT_EQ(c.messages().size(), 31);
    EXPECT_EQ(c.lastOlderAdded(), 11);

    // A failed page is no empty page: the room keeps what it has and still has older messages.
    routes.enqueue(QStringLiteral("api/chat/fetch-older"), Response::json(Json::object(), 500));
    EXPECT_FALSE(run(c.loadOlder()));
    EXPECT_TRUE(c.hasMoreOlder());
    EXPECT_EQ(chat->messages.size(), 31);
    const int afterFailure = olderRequests();
    EXPECT_FALSE(run(c.loadOlder()));  // backing off
    EXPECT_EQ(olderRequests(), afterFailure);
    serveOlder(80, 89, false);
    EXPECT_TRUE(run(c.loadOlder(false, true)));  // a waiting caller is not held back
    EXPECT_FALSE(c.hasMoreOlder());
}

TEST_F(ChatMessageListTest, OlderPageAnsweredAfterALogoutWritesNothing) {
    holdRange(101, 120);
    auto& c = controller();
    c.syncFromDriver();
    serveOlder(90, 100, true);
    auto load = korv::startDetached(c.loadOlder());
    ASSERT_FALSE(load->isCompleted());
    bumpLocalDataEpoch();  // the local data was flushed while the page was on its way
    ASSERT_TRUE(waitUntil([&] { return load->isCompleted(); }));
    EXPECT_FALSE(std::get<1>(load->result()));
    EXPECT_EQ(chat->messages.size(), 20);
    EXPECT_EQ(pool().roomMessages(kRoom).size(), 20);
    EXPECT_EQ(c.windowLimit(), 100);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_messagepool WHERE msgcode < 101")), 0);
}

TEST_F(ChatMessageListTest, FullHistoryIsRememberedPerUserAndLocalDataEpoch) {
    holdRange(101, 110);
    serveOlder(1, 100, false);
    auto& first = controller();
    first.syncFromDriver();
    run(first.loadAllForSearch());
    EXPECT_EQ(olderRequests(), 1);
    EXPECT_EQ(first.messages().size(), 110);
    EXPECT_GE(first.windowLimit(), qint64(1) << 30);

    // The same session does not load the room again.
    auto& again = controller();
    run(again.loadAllForSearch());
    EXPECT_EQ(olderRequests(), 1);
    EXPECT_FALSE(again.hasMoreOlder());

    // After a flush (a new session) the history is fetched again.
    bumpLocalDataEpoch();
    serveOlder(1, 100, false);
    auto& fresh = controller();
    fresh.syncFromDriver();
    run(fresh.loadAllForSearch());
    EXPECT_EQ(olderRequests(), 2);

    // So it is for another user signed in on the same epoch.
    signInOverRest(routes, QStringLiteral("9"), QStringLiteral("100"));
    serveOlder(1, 100, false);
    auto& other = controller();
    other.syncFromDriver();
    run(other.loadAllForSearch());
    EXPECT_EQ(olderRequests(), 3);
}

TEST_F(ChatMessageListTest, JumpFindsAMessageInTheLocalDatabaseBeforeAskingTheServer) {
    // Stored rows 1..60; the room holds 50..60 in memory.
    QList<ChatMessagePtr> stored;
    for (qint64 code = 1; code <= 60; ++code) stored << msg(code, kRoom);
    ASSERT_TRUE(run(recordMessege(stored, QStringLiteral("test"))));
    holdRange(50, 60);
    auto& c = controller();
    c.syncFromDriver();

    const auto index = run(c.ensureLoadedAndIndexOf(QStringLiteral("20"), 0));
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(c.messages()[*index]->msgcode, QStringLiteral("20"));
    // The merge covers the target up to the oldest loaded message above it.
    EXPECT_EQ(chat->messages.first()->msgcode, QStringLiteral("20"));
    EXPECT_EQ(chat->messages.size(), 41);
    EXPECT_EQ(olderRequests(), 0);

    // No server pages allowed and nothing stored: none, without a request.
    EXPECT_FALSE(run(c.ensureLoadedAndIndexOf(QStringLiteral("5000"), 0)).has_value());
    EXPECT_EQ(olderRequests(), 0);
}

// ---------------------------------------------------------------- newest page and tail

TEST_F(ChatMessageListTest, NewestPageAsksBelowTheLargestCodeOncePerSession) {
    auto& c = controller();
    routes.enqueue(QStringLiteral("api/chat/fetch-older"),
                   Response::json(page(rows(1000000001, 1000000010), Json{{"hasMore", true}})));
    run(Probe::roomFirst(c));
    ASSERT_EQ(olderRequests(), 1);
    RestCall call = routes.lastCall(QStringLiteral("api/chat/fetch-older"));
    // Codes beyond 999999999 exist: the newest page asks below the largest code.
    EXPECT_EQ(call.text("beforeChatCode"), QStringLiteral("9223372036854775807"));
    EXPECT_EQ(call.field("limit"), Json(20));
    EXPECT_EQ(codes(c.messages()).first(), QStringLiteral("1000000010"));

    // Saved once in this session: a second entry does not fetch again.
    auto& second = controller();
    run(Probe::roomFirst(second));
    EXPECT_EQ(olderRequests(), 1);

    // A new session with a few local messages asks for one more than a page.
    bumpLocalDataEpoch();
    auto& third = controller();
    run(Probe::roomFirst(third));
    EXPECT_EQ(routes.lastCall(QStringLiteral("api/chat/fetch-older")).field("limit"), Json(21));

    // Twenty visible local messages: no newest-page fetch at all.
    bumpLocalDataEpoch();
    holdRange(2000000001, 2000000020);
    const int before = olderRequests();
    auto& full = controller();
    run(Probe::roomFirst(full));
    EXPECT_EQ(olderRequests(), before);
}

TEST_F(ChatMessageListTest, FailedNewestPageShowsTheLoadFailedStateAndKeepsHistory) {
    auto& c = controller();
    routes.enqueue(QStringLiteral("api/chat/fetch-older"), Response::json(Json::object(), 503));
    run(Probe::roomFirst(c));
    EXPECT_TRUE(Probe::serverPageFailed(c));
    EXPECT_TRUE(c.loadingView().loadFailed);
    EXPECT_TRUE(c.hasMoreOlder());
    // Not remembered as fetched: the next entry tries again.
    run(Probe::roomFirst(controller()));
    EXPECT_EQ(olderRequests(), 2);
}

TEST_F(ChatMessageListTest, TailIsRecoveredWhenTheLastReadMarkIsAheadOfTheLocalCopy) {
    holdRange(1, 5);
    auto& c = controller();
    chat->getRoomInfo()->lastRead = QStringLiteral("5");
    run(Probe::tail(c));
    EXPECT_EQ(olderRequests(), 0);  // equal codes: nothing to recover

    chat->getRoomInfo()->lastRead = QStringLiteral("9");
    serveOlder(6, 9, false);
    run(Probe::tail(c));
    ASSERT_EQ(olderRequests(), 1);
    const RestCall call = routes.lastCall(QStringLiteral("api/chat/fetch-older"));
    EXPECT_EQ(call.field("limit"), Json(51));
    EXPECT_EQ(call.text("beforeChatCode"), QStringLiteral("9223372036854775807"));
    EXPECT_EQ(codes(c.messages()).first(), QStringLiteral("9"));
}

TEST_F(ChatMessageListTest, OnlyUserDrivenDeepSyncsReportTheReadMark) {
    holdRange(1, 25);
    auto& c = controller();
    c.syncFromDriver();
    c.makeCurrent();
    const QString reports = QStringLiteral("chat/last-read/update");
    run(Probe::deepSync(c, QStringLiteral("pull-to-refresh")));
    ASSERT_TRUE(waitUntil([&] { return routes.count(reports) == 1; }));

    // A deep sync asked while one runs is dropped at once.
    auto running = started(Probe::deepSync(c, QStringLiteral("timer")));
    auto dropped = started(Probe::deepSync(c, QStringLiteral("reconnect")));
    EXPECT_TRUE(dropped->isCompleted());
    ASSERT_TRUE(waitUntil([&] { return running->isCompleted(); }));
    // The timer's run reported nothing: the next report is the second one.
    run(Probe::deepSync(c, QStringLiteral("reconnect")));
    ASSERT_TRUE(waitUntil([&] { return routes.count(reports) >= 2; }));
    EXPECT_EQ(routes.count(reports), 2);
    EXPECT_EQ(routes.count(QStringLiteral("api/chat/fetch-older")), 0);  // 25 local messages: no newest page
}

// ---------------------------------------------------------------- reads

TEST_F(ChatMessageListTest, UnreadRecomputesCollapseIntoOneFollowUp) {
    holdRange(1, 3);
    auto& c = controller();
    // Not the room on top: reporting requests are ignored, read-only ones run.
    run(c.recomputeUnreadCounts(QStringLiteral("t")));
    EXPECT_EQ(routes.count(QStringLiteral("chat/last-read/update")), 0);
    c.makeCurrent();

    struct Case {
        QList<bool> during;  // readOnly of the requests made while a reporting run goes on
        int reports;
        int readOnlyFetches;
    };
    for (const Case& k : {Case{{false, false, true}, 2, 0}, Case{{true, true, true}, 1, 1}}) {
        routes.clearCalls();
        auto running = started(c.recomputeUnreadCounts(QStringLiteral("entry")));
        for (bool readOnly : k.during) korv::runDetached(c.recomputeUnreadCounts(QStringLiteral("s"), readOnly), "t");
        EXPECT_TRUE(Probe::unreadRunning(c));
        EXPECT_TRUE(Probe::unreadPending(c));
        ASSERT_TRUE(waitUntil([&] {
            return running->isCompleted() && !Probe::unreadRunning(c) &&
                   routes.count(QStringLiteral("chat/last-read/update")) +
                           routes.count(QStringLiteral("getlastreadsfromroomcode")) ==
                       k.reports + k.readOnlyFetches;
        }));
        EXPECT_EQ(routes.count(QStringLiteral("chat/last-read/update")), k.reports);
        EXPECT_EQ(routes.count(QStringLiteral("getlastreadsfromroomcode")), k.readOnlyFetches);
        EXPECT_EQ(routes.lastCall(QStringLiteral("chat/last-read/update")).text("lastread"), QStringLiteral("3"));
    }
}

TEST_F(ChatMessageListTest, LastReadMarkerNeedsFiveUnreadAndTheMessageLoaded) {
    holdRange(1, 3);
    struct Case {
        QString lastRead;
        int unread;
        std::optional<QString> marker;
    };
    for (const Case& k : {Case{"2", 4, std::nullopt}, Case{"2", 5, QStringLiteral("2")}, Case{"0", 9, std::nullopt}}) {
        auto& c = controller();
        Probe::setEntry(c, k.lastRead, k.unread);
        Probe::marker(c);
        EXPECT_EQ(c.lastReadMarkerCode(), k.marker) << k.lastRead.toStdString() << " " << k.unread;
    }
    // Not loaded yet: settled later, once the message is there.
    auto& later = controller();
    Probe::setEntry(later, QStringLiteral("77"), 6);
    Probe::marker(later);
    EXPECT_FALSE(later.lastReadMarkerCode());
    held(77);
    later.syncFromDriver();
    EXPECT_EQ(later.lastReadMarkerCode(), std::optional<QString>(QStringLiteral("77")));
}

TEST_F(ChatMessageListTest, OwnReadMarkFromElsewhereIsMergedUnlessNegative) {
    auto room = chat->getRoomInfo();
    auto& c = controller();
    c.makeCurrent();
    Probe::listen(c);
    QSignalSpy changed(&c, &ChatMessageListController::changed);
    provider().applyOwnReadToCurrentCIF(kRoom, -1);
    provider().applyOwnReadToCurrentCIF(QStringLiteral("other"), 5);
    EXPECT_EQ(changed.count(), 0);
    provider().applyOwnReadToCurrentCIF(kRoom, 0);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_FALSE(room->memberLastReads().isEmpty());
    EXPECT_EQ(room->memberLastReads().first().userCode, QStringLiteral("7"));
    EXPECT_EQ(room->memberLastReads().first().mark, 0);
}

TEST_F(ChatMessageListTest, SearchMatchesEveryTokenByTextOrInitials) {
    auto text = [&](qint64 code, const QString& body) {
        auto m = held(code);
        m->rawMessage = body;
        m->searching_table = body;
        return m;
    };
    text(1, QStringLiteral("한글 공부"));
    text(2, QStringLiteral("영어 공부"));
    text(3, QStringLiteral("한글 숙제"))->isDeleted = true;
    auto& c = controller();
    c.syncFromDriver();
    const struct {
        QString query;
        QStringList matches;
    } cases[] = {{QStringLiteral("ㅎㄱ"), {"1"}},
                 {QStringLiteral("공부 한글"), {"1"}},
                 {QStringLiteral("공부"), {"2", "1"}},
                 {QStringLiteral("   "), {}}};
    for (const auto& k : cases) {
        c.setSearchQuery(k.query);
        EXPECT_EQ(c.searchMatches(), k.matches) << k.query.toStdString();
    }
}

// ---------------------------------------------------------------- socket triggers

TEST_F(ChatMessageListTest, EveryOpenScreenGetsEachTriggerInItsOwnQueue) {
    auto& hub = ChatScreenTriggers::instance();
    // Another screen (the chat list) hears first and takes what it is given,
    // as it empties the link's single trigger field.
    auto chatList = hub.subscribe();
    QObject guard;
    QObject::connect(&hub, &ChatScreenTriggers::pending, &guard, [chatList] { chatList->takeAll(); });
    auto& c = controller();
    c.syncFromDriver();
    c.makeCurrent();
    Probe::listen(c);
    QSignalSpy changed(&c, &ChatMessageListController::changed);
    hub.publish({QStringLiteral("MEMBER_READ_UPDATED"), kRoom, kRoom});
    hub.publish({QStringLiteral("MEMBER_READ_UPDATED"), kRoom, kRoom});
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 2; }));
    EXPECT_EQ(chatList->size(), 0);

    // A controller that is not on top ignores read updates.
    changed.clear();
    auto& below = controller();
    below.syncFromDriver();
    QSignalSpy belowChanged(&below, &ChatMessageListController::changed);
    Probe::trigger(below, QStringLiteral("MEMBER_READ_UPDATED"));
    EXPECT_EQ(belowChanged.count(), 0);
}

}  // namespace
}  // namespace korvtest

// Local data that a REST answer overwrites or deletes, against the loopback
// server and real database files: a request that fails (a refusal, a dropped
// connection, a body that does not read) leaves rows and pools as they were;
// a real empty answer empties what its caller's rule says.
#include <vector>

#include <gtest/gtest.h>

#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/korv_group_provider.h"
#include "models/message_pool_sync.h"
#include "models/room_rows.h"
#include "models/user_groups.h"
#include "support/pools_over_rest_fixture.h"

namespace {

using korv::Json;
using korvtest::Response;
using korvtest::run;

struct Failure {
    const char* label;
    Response answer;
};

std::vector<Failure> failures() {
    Response dropped;
    dropped.closeBeforeHead = true;
    return {{"server error", Response::json(Json{{"error", "x"}}, 500)},
            {"dropped connection", dropped},
            {"body that does not read", Response::text("<html>", 200, "text/html")}};
}

Json group(const char* code) {
    return Json{{"groupcode", code}, {"groupname", std::string("G") + code}, {"modifydate", "2024-01-01T00:00:00Z"}};
}

Json member(const char* code) { return Json{{"usercode", code}, {"groupcode", "100"}, {"username", code}}; }

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

class LocalDataOnFailure : public korvtest::ChatPoolOverRestTest {
protected:
    // Every attempt at the route fails alike (the sync routes retry a transport failure).
    void failWith(const QString& route, const Response& answer) {
        routes.setAnswer(route, [answer](const korvtest::RestCall&) { return answer; });
    }

    static QStringList heldGroups() {
        QStringList out;
        for (const auto& g : KORV_GROUP_PROVIDER::instance().userGroups()) out << g->groupCode;
        return sorted(out);
    }
    static QStringList storedGroups() {
        QStringList out;
        for (const Json& row : run(KorvDatabaseHelper::instance().loadAllGroups())) {
            out << QString::fromStdString(row.value("groupcode", std::string()));
        }
        return sorted(out);
    }
    // A later pool update; the one retry of a transport failure waits a second on the test clock.
    void updatePool(const QString& description) {
        korvtest::LogCapture log({DebugArea::MESSAGE});
        auto pending = korv::startDetached(
            updateChatMessagePool(QStringLiteral("7"), PoolUpdateOptions{.description = description}));
        ASSERT_TRUE(korvtest::waitUntil(
            [&] { return pending->isCompleted() || log.has(QStringLiteral("[재시도] syncMessages 1/2")); }));
        if (!pending->isCompleted()) clock.advance(std::chrono::seconds(1));
        ASSERT_TRUE(korvtest::waitUntil([&] { return pending->isCompleted(); }));
        ASSERT_FALSE(pending->hasError());
    }
    static QStringList userCodes(const QList<User>& users) {
        QStringList out;
        for (const User& u : users) out << u.userCode;
        return out;
    }
};

TEST_F(LocalDataOnFailure, GroupsStayOnAFailedDownloadAndGoWhenTheFullListNoLongerHasThem) {
    const QString route = QStringLiteral("getgroup3Gzip");
    routes.setJson(route, Json::array({group("100"), group("101")}));
    run(model_user::getGroup(QStringLiteral("7"), true));
    const QStringList both{QStringLiteral("100"), QStringLiteral("101")};
    ASSERT_EQ(heldGroups(), both);
    const QStringList stored = storedGroups();
    ASSERT_TRUE(stored.contains(QStringLiteral("100")) && stored.contains(QStringLiteral("101")));

    for (const Failure& f : failures()) {
        SCOPED_TRACE(f.label);
        failWith(route, f.answer);
        // The callers hand the answer on as the user's groups: it is the groups held.
        QStringList answered;
        for (const GroupMain& g : run(model_user::getGroup(QStringLiteral("7"), true))) answered << g.groupCode;
        EXPECT_EQ(sorted(answered), both);
        EXPECT_EQ(heldGroups(), both);
        EXPECT_EQ(storedGroups(), stored);
    }
    // Without a signed-in code nothing is asked, and nothing goes either.
    routes.clearCalls();
    run(model_user::getGroup(QStringLiteral("0"), true));
    EXPECT_EQ(routes.count(route), 0);
    EXPECT_EQ(heldGroups(), both);
    EXPECT_EQ(storedGroups(), stored);

    // A full list that is really empty: the user is in no group any more.
    routes.setJson(route, Json::array());
    run(model_user::getGroup(QStringLiteral("7"), true));
    EXPECT_TRUE(heldGroups().isEmpty());
    EXPECT_FALSE(storedGroups().contains(QStringLiteral("100")));
    EXPECT_FALSE(storedGroups().contains(QStringLiteral("101")));
}

TEST_F(LocalDataOnFailure, UserListsStayOnAFailedFetchAndEmptyOnAnEmptyAnswer) {
    const struct {
        const char* route;
        std::function<QCoro::Task<QList<User>>()> fetch;
        QList<User>& (*list)();
    } lists[] = {
        {"getuserbygroupcode",
         [] { return model_user::getUserListByGroupCode(QStringLiteral("100"), QStringLiteral("8"), true); },
         model_user::userListSelect},
        {"getgroupuserbulkGzip", [] { return model_user::getGroupUserList2(QStringLiteral("100")); },
         model_user::userListDownload},
        {"getgroupusertempGzip", [] { return model_user::getGroupUserListTemp2(QStringLiteral("100")); },
         model_user::userListGroupTemp},
    };
    const QStringList two{QStringLiteral("8"), QStringLiteral("9")};
    for (const auto& l : lists) {
        SCOPED_TRACE(l.route);
        const QString route = QString::fromLatin1(l.route);
        routes.setJson(route, Json::array({member("8"), member("9")}));
        run(l.fetch());
        ASSERT_EQ(userCodes(l.list()), two);
        for (const Failure& f : failures()) {
            SCOPED_TRACE(f.label);
            failWith(route, f.answer);
            EXPECT_TRUE(run(l.fetch()).isEmpty());
            EXPECT_EQ(userCodes(l.list()), two);
        }
        routes.setJson(route, Json::array());
        run(l.fetch());
        EXPECT_TRUE(l.list().isEmpty());
    }
}

TEST_F(LocalDataOnFailure, RoomsStayOnAFailedStructureDownload) {
    const QString route = QStringLiteral("getroom3Gzip");
    routes.setJson(route, Json::array({Json{{"roomcode", "55"}, {"roomtype", "1"}, {"groupcode", "100"}},
                                       Json{{"roomcode", "56"}, {"roomtype", "2"}, {"groupcode", "100"}}}));
    run(getRoomStructure(QStringLiteral("7")));
    const auto rows = [this] { return count(QStringLiteral("SELECT COUNT(*) FROM korv_room")); };
    ASSERT_TRUE(korvtest::waitUntil([&] { return rows() == 2; }));
    for (const Failure& f : failures()) {
        SCOPED_TRACE(f.label);
        failWith(route, f.answer);
        EXPECT_TRUE(run(getRoomStructure(QStringLiteral("7"))).getRoomList().isEmpty());
        EXPECT_EQ(provider().roomStructure().getRoomList().size(), 2);
        EXPECT_EQ(rows(), 2);
    }
    // An answer that marks a room deleted removes it.
    routes.setJson(route, Json::array({Json{{"roomcode", "56"}, {"roomtype", "2"}, {"groupcode", "100"}, {"del_yn", "Y"}}}));
    run(getRoomStructure(QStringLiteral("7")));
    ASSERT_EQ(provider().roomStructure().getRoomList().size(), 1);
    EXPECT_EQ(provider().roomStructure().getRoomList().first()->roomcode, QStringLiteral("55"));
}

TEST_F(LocalDataOnFailure, ReadMarksStayWhenTheReportFails) {
    const QString route = QStringLiteral("chat/last-read/update");
    RoomMain room = RoomMain::fromJson(Json::parse(R"({"roomcode": "4242", "roomtype": "1", "membercodes": ["7"],
        "lastread": "40", "lastreadinfo": [{"members": [{"usercode": "7", "lastread": 40}, {"usercode": "9", "lastread": 3}]}]})"));
    run(room.record());
    const Json marks = room.lastreadinfo();
    const auto storedRow = [this] { return run(db->loadRoom(QStringLiteral("4242"))); };
    const auto before = storedRow();
    ASSERT_TRUE(before.has_value());
    for (const Failure& f : failures()) {
        SCOPED_TRACE(f.label);
        failWith(route, f.answer);
        EXPECT_EQ(run(room.getAndSetChatLastRead(QStringLiteral("50"))), marks);
        EXPECT_EQ(room.lastreadinfo(), marks);
        EXPECT_EQ(room.lastRead, QStringLiteral("40"));
        EXPECT_EQ(storedRow(), before);
    }
    // The server's marks: the user's own moves on and those of people who left go.
    routes.setJson(route, Json::array({Json{{"members", Json::array({Json{{"usercode", "7"}, {"lastread", 50}},
                                                                     Json{{"usercode", "9"}, {"lastread", 3}}})}}}));
    EXPECT_EQ(run(room.getAndSetChatLastRead(QStringLiteral("50"))),
              Json::parse(R"([{"members": [{"usercode": "7", "lastread": 50}]}])"));
    EXPECT_EQ(room.lastRead, QStringLiteral("50"));
    EXPECT_EQ((*storedRow())["lastread"], "50");
}

TEST_F(LocalDataOnFailure, NoticesStayWhenTheFullListFailsAndGoWhenItIsEmpty) {
    const QString route = QStringLiteral("getarticles");
    RoomMain room = RoomMain::fromJson(Json::parse(R"({"roomcode": "55"})"));
    // An unreadable date sends the refresh to the full list, which decides what is gone.
    const QList<Json> held{Json::parse(R"({"articlecode": "9", "modifydate": "bad"})")};
    for (const Failure& f : failures()) {
        SCOPED_TRACE(f.label);
        failWith(route, f.answer);
        room.notifications = held;
        run(room.updateArticles());
        EXPECT_EQ(room.notifications, held);
    }
    routes.setJson(route, Json{{"roomcode", "55"}, {"articles", Json::array()}});
    run(room.updateArticles());
    EXPECT_TRUE(room.notifications.isEmpty());
}

TEST_F(LocalDataOnFailure, MessagesStayOnAFailedSyncPageAndTheNextSyncAsksFromTheSamePlace) {
    const QString init = QStringLiteral("api/chat/init-messages-by-room2");
    const QString sync = QStringLiteral("api/chat/sync-messages");
    routes.setJson(init, page(Json::array({messageRow(10100, "55"), messageRow(10101, "56")}), Json{{"roomCount", 2}}));
    run(updateChatMessagePool(QStringLiteral("7"), PoolUpdateOptions{.description = QStringLiteral("login"),
                                                                     .isLoginTime = true}));
    const auto rows = [this] { return count(QStringLiteral("SELECT COUNT(*) FROM korv_messagepool")); };
    ASSERT_EQ(pool().list().size(), 2);
    ASSERT_EQ(rows(), 2);

    QStringList asked;
    for (const Failure& f : failures()) {
        SCOPED_TRACE(f.label);
        failWith(sync, f.answer);
        clock.advance(std::chrono::minutes(1));
        updatePool(QString::fromLatin1(f.label));
        ASSERT_GT(routes.count(sync), 0);
        asked << QString::fromStdString(routes.lastCall(sync).body.value("chatcode", std::string()));
        EXPECT_EQ(pool().list().size(), 2);
        EXPECT_EQ(rows(), 2);
    }
    routes.setJson(sync, page(Json::array({messageRow(10102, "55")}), Json{{"hasMore", false}, {"lastChatCode", "10102"}}));
    clock.advance(std::chrono::minutes(1));
    updatePool(QStringLiteral("recovered"));
    asked << QString::fromStdString(routes.lastCall(sync).body.value("chatcode", std::string()));
    // No failed page moved the cursor.
    EXPECT_EQ(asked.count(asked.first()), asked.size()) << asked.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(pool().list().size(), 3);
    EXPECT_EQ(rows(), 3);
}

}  // namespace

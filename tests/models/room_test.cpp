#include <gtest/gtest.h>

#include "common/korv_time_text.h"
#include "lib_data/korv_sqlite_db.h"
#include "models/json_read.h"
#include "models/member_sort.h"
#include "models/room_main.h"
#include "support/gtest_qt.h"
#include "support/json_test_helpers.h"
#include "support/session_fixture.h"
#include "support/task_runner.h"
#include "support/test_clock.h"

namespace {

using korv::Json;

class RoomTest : public korvtest::SessionTest {};

const char* kOrigin = "https://api.test:22319/getimage?type=";

QString roomUrl(const char* code) { return QString::fromLatin1(kOrigin) + QStringLiteral("room&code=") + QString::fromUtf8(code); }
QString thumbUrl(const char* code) {
    return QString::fromLatin1(kOrigin) + QStringLiteral("roomthumb&code=") + QString::fromUtf8(code);
}


TEST_F(RoomTest, ServerMapRoundTripsInTheStoredKeyOrder) {
    addPoolUser(QStringLiteral("100"), QStringLiteral("5"), QStringLiteral("Five"));
    const Json server = Json::parse(R"({
        "groupcode": 100, "roomcode": 900, "roomname": "Class 2-3", "roomtype": "2", "private": "3",
        "private_information": {"roomcode": 900, "usercode1": "7", "usercode2": "5", "extra": "x"},
        "roomimage": " r9.png ", "overrideroomimage": "o1", "allowchat": 2, "lastread": 55,
        "briefing_mood": null, "roomcolor": "4", "notification": "n",
        "notifications": "[{\"articlecode\": 3, \"msgcode\": 12, \"override_images\": [1], \"state\": \"Y\", \"modifydate\": \"2024-01-01\"}]",
        "lastreadinfo": [{"members": [{"usercode": "7", "lastread": 50}]}, "{\"x\": 1}"],
        "favorite": 1, "pined": true, "mute": "0", "tags": ["a", " ", 3], "membercodes": ["5", 5, "0"],
        "insertdate": "2024-01-01 09:00:00", "del_yn": "n", "unknown": true})");
    const RoomMain room = RoomMain::fromJson(server);
    EXPECT_EQ(room.groupcode, QStringLiteral("100"));
    EXPECT_EQ(room.displayRoomName, QStringLiteral("Class 2-3"));
    EXPECT_TRUE(room.isAllowedChat);
    EXPECT_EQ(room.private_information.size(), 7u);
    EXPECT_EQ(room.private_information["roomcode"], "900");
    EXPECT_EQ(room.roomimage, roomUrl("r9.png"));
    EXPECT_EQ(room.displayRoomImage, roomUrl("o1"));  // a personal room shows its override
    EXPECT_EQ(room.roomimagethumb, thumbUrl("o1"));
    EXPECT_EQ(room.briefingMood, QStringLiteral("clear"));
    EXPECT_EQ(room.projectColorIndex, 4);
    EXPECT_EQ(room.notifications.size(), 1);
    EXPECT_EQ(room.notifications[0]["articlecode"], "3");
    EXPECT_EQ(room.lastreadinfo().size(), 2u);
    EXPECT_TRUE(room.favorite && room.pined && !room.mute);
    EXPECT_EQ(room.tags, (QStringList{QStringLiteral("a"), QStringLiteral("3")}));
    EXPECT_EQ(room.memberCodes.size(), 3);
    EXPECT_EQ(room.joiningdate, room.insertdate);
    EXPECT_FALSE(room.isDeleted);

    const Json stored = room.toJson();
    EXPECT_EQ(korvtest::keyNames(stored),
              (std::vector<std::string>{"groupcode", "roomcode", "roommain_title", "roomname", "overrideroomname",
                                        "displayroomname", "roomtype", "allowchat", "private", "private_information",
                                        "roomimage", "overrideroomimage", "roomimagethumb", "displayroomimage",
                                        "lastread", "briefing_latest", "briefing_lastread", "briefing_date",
                                        "briefing_headline", "briefing_excerpt", "briefing_mood", "roomcolor",
                                        "project_role", "creator_user_code", "notification", "notifications",
                                        "lastreadinfo", "favorite", "pined", "mute", "tags", "membercodes", "usercnt",
                                        "insertdate", "joiningdate", "modifydate", "del_yn"}));
    EXPECT_EQ(stored["roomimage"], "r9.png");
    EXPECT_EQ(stored["allowchat"], 1);
    EXPECT_EQ(stored["usercnt"], 3);
    EXPECT_EQ(stored["insertdate"], korv::formatUtcText(room.insertdate).toStdString());
    EXPECT_EQ(RoomMain::fromJson(stored).toJson(), stored);
}

TEST_F(RoomTest, MissingCodesStayEmpty) {
    // A room map without its group is a room of no group, never of group "null".
    const RoomMain room = RoomMain::fromJson(Json::parse(R"({"roomcode": "12"})"));
    EXPECT_EQ(room.groupcode, QString());
    EXPECT_EQ(room.roomname, QString());
    EXPECT_EQ(room.private_, QStringLiteral("0"));
    EXPECT_EQ(room.lastRead, QStringLiteral("0"));
    EXPECT_EQ(room.toJson()["groupcode"], "");
}

TEST_F(RoomTest, ImageAndNameRules) {
    struct Case {
        const char* json;
        QString display;
        QString thumb;
    };
    const Case cases[] = {
        {R"({"roomcode": "12", "roomtype": "2"})", roomUrl("12"), thumbUrl("12")},
        {R"({"roomcode": "12", "roomimage": "  "})", roomUrl("12"), thumbUrl("12")},
        {R"({"roomcode": "12", "roomtype": "2", "private": "4", "roomimage": "r", "overrideroomimage": "o"})",
         roomUrl("r"), thumbUrl("r")},
        {R"({"roomcode": "12", "roomtype": "1", "roomimage": "r", "overrideroomimage": "o"})", roomUrl("r"),
         thumbUrl("r")},
        {R"({"roomcode": "12", "roomimage": "ico:star", "displayroomimage": "tpl:a"})", QStringLiteral("tpl:a"),
         QStringLiteral("tpl:a")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        const RoomMain room = RoomMain::fromJson(Json::parse(c.json));
        EXPECT_EQ(room.displayRoomImage, c.display);
        EXPECT_EQ(room.roomimagethumb, c.thumb);
    }
    const RoomMain personal = RoomMain::fromJson(Json::parse(R"({"roomtype": "2", "overrideroomimage": "o"})"));
    EXPECT_EQ(personal.displayOverrideRoomImage(), roomUrl("o"));
    EXPECT_EQ(RoomMain::thumbUrlFromRoomImageUrl(roomUrl("x")), thumbUrl("x"));
    EXPECT_EQ(RoomMain::thumbUrlFromRoomImageUrl(QStringLiteral("ico:a")), QStringLiteral("ico:a"));

    EXPECT_EQ(RoomMain::fromJson(Json::parse(R"({"roomname": "n", "displayroomname": ""})")).displayRoomName,
              QString());
    EXPECT_EQ(RoomMain::fromJson(Json::parse(R"({"roomname": "n", "overrideroomname": "o"})")).displayRoomName,
              QStringLiteral("o"));
    EXPECT_EQ(RoomMain::fromJson(Json::parse(R"({"roomname": "n", "overrideroomname": ""})")).displayRoomName,
              QStringLiteral("n"));
    EXPECT_FALSE(RoomMain::fromJson(Json::parse(R"({"private": "0", "private_information": {"usercode1": "1"}})"))
                     .private_information.contains("usercode1"));
}

TEST_F(RoomTest, FlagsDatesAndWrongKinds) {
    const std::pair<const char*, bool> allow[] = {
        {R"({})", true}, {R"({"allowchat": null})", true}, {R"({"allowchat": 0})", false}, {R"({"allowchat": 2})", true}};
    for (const auto& [json, expected] : allow) EXPECT_EQ(RoomMain::fromJson(Json::parse(json)).isAllowedChat, expected) << json;

    korvtest::TestClock clock;
    const RoomMain noDates = RoomMain::fromJson(Json::parse(R"({"insertdate": "soon"})"));
    EXPECT_EQ(noDates.insertdate, clock.now());
    EXPECT_EQ(noDates.modifydate, clock.now());
    const RoomMain withInsert =
        RoomMain::fromJson(Json::parse(R"({"insertdate": "2024-01-01T00:00:00Z", "joiningdate": ""})"));
    EXPECT_EQ(withInsert.joiningdate, withInsert.insertdate);
    EXPECT_EQ(withInsert.modifydate, withInsert.insertdate);

    for (const char* bad : {R"({"favorite": [1]})", R"({"notification": 5})", R"({"tags": "a"})",
                            R"({"membercodes": {}})", R"({"allowchat": {}})"}) {
        EXPECT_THROW(RoomMain::fromJson(Json::parse(bad)), korv::RecordParseError) << bad;
    }
}

TEST_F(RoomTest, RefreshInPlaceKeepsIdentityCodeAndTags) {
    korvtest::TestClock clock;
    RoomMain held = RoomMain::fromJson(Json::parse(
        R"({"roomcode": "12", "roomtype": "2", "tags": ["t"], "allowchat": 1, "roomimage": "a",
            "insertdate": "2020-01-01T00:00:00Z", "lastreadinfo": [{"members": [{"usercode": "9", "lastread": 40}]}]})"));
    Json update = RoomMain::fromJson(Json::parse(
        R"({"roomcode": "99", "roomtype": "2", "tags": ["other"], "allowchat": 2, "roomimage": "b", "overrideroomimage": "c",
            "roomname": "New", "lastreadinfo": [{"members": [{"usercode": "9", "lastread": 30}, {"usercode": "8", "lastread": 5}]}]})"))
                      .toJson();
    update.erase("insertdate");
    update.erase("joiningdate");
    update.erase("modifydate");
    update["allowchat"] = 2;  // only 1 or "1" allow in a refresh
    update["displayroomimage"] = "";
    held.setFromMap(update);
    EXPECT_EQ(held.roomcode, QStringLiteral("12"));
    EXPECT_EQ(held.tags, QStringList{QStringLiteral("t")});
    EXPECT_EQ(held.roomname, QStringLiteral("New"));
    EXPECT_FALSE(held.isAllowedChat);
    EXPECT_EQ(held.insertdate, clock.now());
    EXPECT_EQ(held.displayRoomImage, roomUrl("c"));
    EXPECT_EQ(held.roomimagethumb, thumbUrl("c"));
    // Marks merge, the higher one of each member winning.
    EXPECT_EQ(held.lastreadinfo(),
              Json::parse(R"([{"members": [{"usercode": "9", "lastread": 40}, {"usercode": "8", "lastread": 5}]}])"));

    Json bad = Json::object();
    bad["roomname"] = "Applied";
    bad["usercnt"] = "3";
    EXPECT_THROW(held.setFromMap(bad), korv::RecordParseError);
    EXPECT_EQ(held.roomname, QStringLiteral("Applied"));
}

TEST_F(RoomTest, MembersFromCodes) {
    addPoolUser(QStringLiteral("100"), QStringLiteral("5"), QStringLiteral("Five"));
    RoomMain room = RoomMain::fromJson(Json::parse(R"({"groupcode": "100", "roomcode": "1"})"));
    room.memberCodes = {QStringLiteral("5"), QStringLiteral("5"), QStringLiteral("0")};
    room.memberSetupCompletion();
    EXPECT_EQ(room.memberCodes, (QStringList{QStringLiteral("5"), QStringLiteral("0")}));
    ASSERT_EQ(room.members.size(), 1);
    EXPECT_EQ(room.members[0]->userName, QStringLiteral("Five"));
    room.memberCodes = {QStringLiteral(" 5"), QStringLiteral("5"), QString(), QStringLiteral("0")};
    EXPECT_EQ(room.visibleMemberCount(), 1);

    room.private_ = QStringLiteral("3");
    room.private_information = Json{{"usercode2", "5"}};
    room.setMemberByUserList({});
    EXPECT_EQ(room.memberCodes, (QStringList{QStringLiteral("7"), QStringLiteral("5")}));

    for (const char* code : {"", "0"}) {
        RoomMain pending = room;
        pending.roomcode = QString::fromLatin1(code);
        EXPECT_TRUE(pending.isPendingServerRoom());
    }
    EXPECT_FALSE(room.isPendingServerRoom());
}

TEST_F(RoomTest, ReadMarkMerge) {
    struct Case {
        const char* a;
        const char* b;
        const char* merged;
    };
    const Case cases[] = {
        {R"([{"members": [{"usercode": "7", "lastread": "120"}]}])",
         R"([{"members": [{"usercode": "7", "lastread": 118}, {"usercode": "9", "lastread": 5}]}])",
         R"([{"members": [{"usercode": "7", "lastread": 120}, {"usercode": "9", "lastread": 5}]}])"},
        {"[]", "[]", "[]"},
        {R"([{"members": [{"usercode": "7", "lastread": "abc"}, {"usercode": "null"}, {"usercode": ""}, 4]}])", "[]",
         R"([{"members": [{"usercode": "7", "lastread": 0}]}])"},
        {R"([{"members": "x"}])", R"([{"members": [{"usercode": 3, "lastread": 2}], "other": 1}, {}])",
         R"([{"members": [{"usercode": "3", "lastread": 2}]}])"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoomMain::mergeLastReadInfo(Json::parse(c.a), Json::parse(c.b)), Json::parse(c.merged)) << c.a;
    }
    EXPECT_EQ(RoomMain::normalizeLastReadInfo(Json::parse(R"([5])")), Json::array());
    EXPECT_EQ(RoomMain::normalizeLastReadInfo(Json::parse(R"(["{\"members\": []}"])")),
              Json::parse(R"([{"members": []}])"));
}

TEST_F(RoomTest, UnreadCountsUseServerAndOptimisticMarks) {
    signIn(QStringLiteral("me"), QStringLiteral("100"), QStringLiteral("1"));
    RoomMain room = RoomMain::fromJson(Json::parse(R"({"roomcode": "1", "lastreadinfo": [{"members": [
        {"usercode": "sender", "lastread": 90}, {"usercode": "me", "lastread": 50}, {"usercode": "A", "lastread": 99},
        {"usercode": "B", "lastread": 100}, {"usercode": "C", "lastread": 150}]}]})"));
    const QString sender = QStringLiteral("sender");
    EXPECT_EQ(room.unreadCountForMessage(QStringLiteral("100"), sender), 1);
    EXPECT_EQ(room.unreadersForMessage(QStringLiteral("100"), sender), QStringList{QStringLiteral("A")});
    EXPECT_EQ(room.unreadCountForMessage(QStringLiteral("temporary_code_1"), sender), 0);

    for (const char* code : {"0", "-5", "abc"}) room.applyOptimisticReads({QStringLiteral("A")}, QString::fromLatin1(code));
    EXPECT_EQ(room.unreadCountForMessage(QStringLiteral("100"), sender), 1);
    room.applyOptimisticReads({QStringLiteral("A"), QStringLiteral("null")}, QStringLiteral("100"));
    EXPECT_EQ(room.unreadCountForMessage(QStringLiteral("100"), sender), 0);
    EXPECT_EQ(room.unreadCountForMessage(QStringLiteral("101"), sender), 2);  // A (optimistic 100) and B

    // Once the server catches up the optimistic mark goes; a later server
    // mark below it would count again.
    room.ingestMemberReads({Json{{"usercode", "A"}, {"lastread", 100}}});
    EXPECT_EQ(room.unreadCountForMessage(QStringLiteral("100"), sender), 0);
    room.setLastreadinfo(Json::parse(R"([{"members": [{"usercode": "A", "lastread": 10}]}])"));
    EXPECT_EQ(room.unreadCountForMessage(QStringLiteral("100"), sender), 1);

    RoomMain unmarked = RoomMain::fromJson(Json::parse(R"({"roomcode": "2"})"));
    unmarked.applyOptimisticReads({QStringLiteral("A")}, QStringLiteral("5"));
    EXPECT_EQ(unmarked.unreadCountForMessage(QStringLiteral("10"), sender), 0);
}

TEST_F(RoomTest, OwnReadMarkReportMergesTheAnswerAndStoresTheRoom) {
    signIn(QStringLiteral("7"), QStringLiteral("100"), QStringLiteral("1"));
    RoomMain room = RoomMain::fromJson(Json::parse(R"({"roomcode": "4242", "roomtype": "1", "membercodes": ["7", "8"],
        "lastreadinfo": [{"members": [{"usercode": "9", "lastread": 3}]}]})"));
    // An empty answer keeps marks of people who left.
    const Json first = korvtest::runTask(room.getAndSetChatLastRead(QStringLiteral("50")));
    EXPECT_EQ(first, room.lastreadinfo());
    EXPECT_EQ(room.memberLastReads().size(), 1);
    EXPECT_EQ(room.lastRead, QStringLiteral("0"));

    rest.lastReadAnswer = {Json::parse(R"({"members": [{"usercode": "7", "lastread": "50"}, {"usercode": "8", "lastread": 20}]})")};
    const Json marks = korvtest::runTask(room.getAndSetChatLastRead(QStringLiteral("50")));
    EXPECT_EQ(marks, Json::parse(R"([{"members": [{"usercode": "7", "lastread": 50}, {"usercode": "8", "lastread": 20}]}])"));
    EXPECT_EQ(room.lastRead, QStringLiteral("50"));
    EXPECT_EQ(rest.lastReadCalls, 2);

    korvtest::runTask(room.getAndSetChatLastRead(QStringLiteral("temporary_code_9")));
    EXPECT_EQ(rest.lastReadCalls, 2);  // nothing is sent for a temporary code

    const auto row = korvtest::runTask(KorvDatabaseHelper::instance().loadRoom(QStringLiteral("4242")));
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ((*row)["lastread"], "50");
    EXPECT_EQ(RoomMain::fromJson(Json::parse((*row)["data"].get<std::string>())).toJson(), room.toJson());
}

TEST_F(RoomTest, NoticeArticlesFullThenIncremental) {
    RoomMain room = RoomMain::fromJson(Json::parse(R"({"roomcode": "5"})"));
    rest.articles = [](const QString& since) -> QList<Json> {
        if (since.isEmpty()) {
            return {Json::parse(R"({"articlecode": "1", "state": "Y", "modifydate": "2024-01-02 00:00:00.000Z"})"),
                    Json::parse(R"({"articlecode": "2", "state": "D", "modifydate": "2024-01-01 00:00:00.000Z"})")};
        }
        return {Json::parse(R"({"articlecode": "3", "state": "Y", "modifydate": "2024-01-03 00:00:00.000Z"})"),
                Json::parse(R"({"articlecode": "1", "state": "Y", "override": "x", "modifydate": "2024-01-03 00:00:00.000Z"})")};
    };
    auto codes = [&room] {
        QStringList out;
        for (const Json& n : room.notifications) out << QString::fromStdString(n["articlecode"].get<std::string>());
        return out;
    };
    korvtest::runTask(room.updateArticles());
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));  // the first fetch keeps "D"
    korvtest::runTask(room.updateArticles());
    EXPECT_EQ(rest.articleDates.last(), QStringLiteral("2024-01-02 00:00:00.000Z"));
    EXPECT_EQ(codes(), (QStringList{QStringLiteral("3"), QStringLiteral("1")}));
    EXPECT_EQ(room.notifications[1]["override"], "x");

    // An unreadable date falls back to a full fetch that also prunes.
    room.notifications = {Json::parse(R"({"articlecode": "9", "modifydate": "bad"})")};
    korvtest::runTask(room.updateArticles());
    EXPECT_EQ(rest.articleDates.last(), QString());
    EXPECT_EQ(codes(), QStringList{QStringLiteral("1")});
}

// ---- member ordering

UserPtr person(const char* type, const char* grade, const char* cls, const char* number, const char* name,
               const char* subject = "", const char* groupCode = "100", const char* code = "1") {
    auto u = std::make_shared<User>();
    u->userType = QString::fromLatin1(type);
    u->userGrade = QString::fromLatin1(grade);
    u->userClass = QString::fromLatin1(cls);
    u->userNumber = QString::fromLatin1(number);
    u->userName = QString::fromUtf8(name);
    u->userSubject = QString::fromUtf8(subject);
    u->groupCode = QString::fromLatin1(groupCode);
    u->userCode = QString::fromLatin1(code);
    return u;
}

QStringList namesOf(const QList<UserPtr>& users) {
    QStringList out;
    for (const auto& u : users) out << u->userName;
    return out;
}

TEST(MemberSort, SchoolOrder) {
    const QList<UserPtr> users = {
        person("3", "", "", "", "guardian"),      person("0", "", "", "", "bot"),
        person("1", "", "", "", "teacher"),       person("2", "1", "2", "12", "s12"),
        person("2", "1", "2", "3", "s3"),         person("2", "1", "2", "", "sNoNumber"),
        person("2", "A", "1", "1", "gradeA"),     person("2", "6", "1", "1", "grade6"),
        person("", "", "", "", "noType"),
    };
    EXPECT_EQ(namesOf(sortListByUser<UserPtr>(users, [](const UserPtr& u) -> const User& { return *u; })),
              (QStringList{QStringLiteral("s3"), QStringLiteral("s12"), QStringLiteral("sNoNumber"),
                           QStringLiteral("grade6"), QStringLiteral("gradeA"), QStringLiteral("teacher"),
                           QStringLiteral("guardian"), QStringLiteral("bot"), QStringLiteral("noType")}));
}

TEST(MemberSort, NineKinds) {
    const QList<UserPtr> users = {
        person("1", "", "", "", "Tb", "math", "200", "10"), person("2", "2", "1", "7", "Sa", "", "100", "9"),
        person("1", "", "", "", "Ta", "art", "100", "11"),  person("2", "1", "3", "2", "Sb", "", "100", "2"),
        person("3", "", "", "", "G", "", "100", "100"),
    };
    struct Case {
        UserSortType type;
        QStringList names;
    };
    const Case cases[] = {
        {UserSortType::group, {"Sb", "Sa", "Ta", "G", "Tb"}},
        {UserSortType::defaultType, {"Sb", "Sa", "Ta", "Tb", "G"}},
        {UserSortType::name, {"G", "Sa", "Sb", "Ta", "Tb"}},
        {UserSortType::grade, {"Sb", "Sa", "Tb", "Ta", "G"}},
        {UserSortType::classroom, {"Sa", "Sb", "Tb", "Ta", "G"}},
        {UserSortType::number, {"Sb", "Sa", "Tb", "Ta", "G"}},
        {UserSortType::students, {"Sa", "Sb"}},
        {UserSortType::teachersByName, {"Ta", "Tb"}},
        {UserSortType::teachersBySubject, {"Ta", "Tb"}},
    };
    for (const auto& c : cases) EXPECT_EQ(namesOf(sortUsersByType(users, c.type)), c.names) << toString(c.type).toStdString();
}

TEST_F(RoomTest, MemberSortRebuildsOnlyWhenAsked) {
    addPoolUser(QStringLiteral("100"), QStringLiteral("1"), QStringLiteral("Teacher"), QStringLiteral("1"));
    addPoolUser(QStringLiteral("100"), QStringLiteral("2"), QStringLiteral("Student"), QStringLiteral("2"));
    RoomMain room = RoomMain::fromJson(Json::parse(R"({"groupcode": "100", "membercodes": ["1", "2"]})"));
    room.members = {person("1", "", "", "", "Other teacher")};
    room.memberSort(false);
    EXPECT_EQ(namesOf(room.members), QStringList{QStringLiteral("Other teacher")});
    room.memberSort();
    EXPECT_EQ(namesOf(room.members), (QStringList{QStringLiteral("Student"), QStringLiteral("Teacher")}));
}

}  // namespace

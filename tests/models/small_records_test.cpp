#include <gtest/gtest.h>

#include "common/debug_log.h"
#include "common/korv_time_text.h"
#include "lib_data/localization/korv_localization.h"
#include "models/chat_event.h"
#include "models/invite_code.h"
#include "models/json_read.h"
#include "models/korv_enums.h"
#include "models/korv_list_card_model.h"
#include "models/project_room.h"
#include "models/server_results.h"
#include "services/chat_message/content_compatibility.h"
#include "support/gtest_qt.h"
#include "support/scoped_time_zone.h"
#include "support/session_fixture.h"
#include "support/task_runner.h"
#include "support/test_clock.h"

namespace {

using korv::Json;

class SmallRecordsTest : public korvtest::SessionTest {};

TEST_F(SmallRecordsTest, InviteCodeFallbacksAndWrittenForm) {
    const InviteCode empty = InviteCode::fromJson(Json::object());
    EXPECT_EQ(empty.istempuser, QStringLiteral("0"));
    EXPECT_EQ(empty.usertype, QStringLiteral("3"));
    EXPECT_TRUE(empty.groupadmin.isEmpty());
    EXPECT_FALSE(empty.tempcleanupfailed || empty.legacyusercodezero || empty.roomassignmentmissing);

    const InviteCode c = InviteCode::fromJson(Json::parse(
        R"({"resultcode": 0, "groupadmin": "a,b", "insertdate": "2024", "roomassignmentmissing": true,
            "tempcleanupfailed": "true", "use_yn": "N"})"));
    EXPECT_EQ(c.resultcode, QStringLiteral("0"));
    EXPECT_EQ(c.groupadmin, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_TRUE(c.roomassignmentmissing);
    EXPECT_FALSE(c.tempcleanupfailed);
    const Json j = c.toJson();
    EXPECT_EQ(j.size(), 19u);
    EXPECT_EQ(j.begin().key(), "resultcode");
    EXPECT_EQ(j["groupadmin"], "a,b");
    EXPECT_FALSE(j.contains("insertdate"));
    EXPECT_EQ(j["use_yn"], "N");
    EXPECT_THROW(InviteCode::fromJson(Json::parse(R"({"groupname": 5})")), korv::RecordParseError);

    EXPECT_EQ(appendInviteJoinNotice(QStringLiteral("ok"), empty), QStringLiteral("ok"));
    EXPECT_EQ(appendInviteJoinNotice(QStringLiteral("ok"), c),
              QStringLiteral("ok\n\n") +
                  korv_localization::getLocalizedLabel(QStringLiteral("invite_join_room_assignment_pending")));

    QStringList console;
    setDebugPrintFlag(true);
    setDebugConsoleSink([&console](const QString& line) { console << line; });
    InviteCode flagged = c;
    flagged.legacyusercodezero = true;
    flagged.groupcode = QStringLiteral("g");
    flagged.usercode = QStringLiteral("u");
    logInviteJoinServerFlags(flagged);
    logInviteJoinServerFlags(empty);
    setDebugConsoleSink({});
    setDebugPrintFlag(false);
    EXPECT_EQ(console, QStringList{QStringLiteral("[DEBUG] [INVITE] 서버 플래그 legacyusercodezero,roomassignmentmissing — group=g user=u")});
}

TEST_F(SmallRecordsTest, InvitationsKeepOnlyResultCodeZero) {
    rest.invitations = {Json::parse(R"({"resultcode": 0, "n": 1})"), Json::parse(R"({"resultcode": "1"})"),
                        Json::parse(R"({"n": 3})"), Json::parse(R"({"resultcode": "0", "n": 4})")};
    const auto kept = korvtest::runTask(getInvitationsForUser(QStringLiteral("1"), QStringLiteral("2")));
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0]["n"], 1);
    EXPECT_EQ(kept[1]["n"], 4);
}

TEST(ServerResults, RecordsAndErrors) {
    const Registration empty = Registration::fromJson(Json::object());
    EXPECT_FALSE(empty.result);
    EXPECT_EQ(empty.authkey, QStringLiteral("0"));
    EXPECT_FALSE(empty.hasError());
    EXPECT_EQ(Registration::fromJson(Json::parse(R"({"authkey": 1234})")).authkey, QStringLiteral("1234"));
    EXPECT_FALSE(Registration::fromJson(Json::parse(R"({"errorCode": "E", "errorMessage": ""})")).hasError());
    EXPECT_FALSE(Registration::fromJson(Json::parse(R"({"errorCode": "E"})")).hasError());
    EXPECT_TRUE(Registration::fromJson(Json::parse(R"({"errorCode": "E", "errorMessage": "m"})")).hasError());
    EXPECT_THROW(Registration::fromJson(Json::parse(R"({"mail": 5})")), korv::RecordParseError);
    EXPECT_THROW(Registration::fromJson(Json::parse(R"({"result": "true"})")), korv::RecordParseError);

    const Result r = Result::fromJson(Json::parse(R"({"resultcode": 1, "email": "e", "message": "m"})"));
    EXPECT_EQ(r.resultcode, QStringLiteral("1"));
    EXPECT_FALSE(r.usercode.has_value());
    EXPECT_THROW(Result::fromJson(Json::parse(R"({"resultcode": 1, "email": "e"})")), korv::RecordParseError);

    EXPECT_EQ(Token::fromJson(Json::parse(R"({"usercode": 3, "token": "t"})")).ver, QString());
    EXPECT_THROW(Token::fromJson(Json::parse(R"({"uuid": 3})")), korv::RecordParseError);
}

TEST(ListCardModel, StatesAndNotifications) {
    KorvListCardModel model;
    int notified = 0;
    QObject::connect(&model, &KorvListCardModel::changed, [&notified] { ++notified; });
    EXPECT_FALSE(model.getCheckState(QStringLiteral("never")));
    model.updateCheckState(QStringLiteral("a"), true);
    EXPECT_EQ(notified, 1);
    model.initCheckState(QStringLiteral("a"));
    EXPECT_FALSE(model.getCheckState(QStringLiteral("a")));
    EXPECT_EQ(notified, 1);

    model.updateCheckState(QStringLiteral("b"), true);
    model.updateCheckStateBatch({{QStringLiteral("b"), std::nullopt}, {QStringLiteral("c"), true}});
    EXPECT_TRUE(model.getCheckState(QStringLiteral("b")));
    EXPECT_TRUE(model.getCheckState(QStringLiteral("c")));
    model.updateCheckStateBatch({});
    EXPECT_EQ(notified, 4);

    try {
        model.updateCheckStatesByKeysAndValues({QStringLiteral("b"), QStringLiteral("c")}, {false});
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "keys와 values의 길이가 같아야 합니다.");
    }
    EXPECT_TRUE(model.getCheckState(QStringLiteral("b")));
    model.updateCheckStatesByKeysAndValues({QStringLiteral("b"), QStringLiteral("b")}, {true, false});
    EXPECT_FALSE(model.getCheckState(QStringLiteral("b")));
    EXPECT_EQ(notified, 5);
}


TEST(ChatEvents, RowsReadAndWriteBackAsTheyCame) {
    korvtest::ScopedTimeZone tz("KST-9");
    const ChatEvent local = ChatEvent::fromJson(Json::parse(
        R"({"NO": "12", "CHAT_NO": 1001, "ROOM_CODE": "5", "EVENT_TYPE": "E", "NEW_MESSAGE": "x",
            "USER_CODE": 7, "INSERT_DATE": "2024-05-01 10:00:00"})"));
    EXPECT_EQ(local.no, 12);
    EXPECT_EQ(local.chatNo, QStringLiteral("1001"));
    EXPECT_EQ(local.toJson().dump(),
              R"({"NO":12,"CHAT_NO":"1001","ROOM_CODE":"5","EVENT_TYPE":"E","NEW_MESSAGE":"x","NEW_MENTIONS":null,"USER_CODE":"7","INSERT_DATE":"2024-05-01T10:00:00.000"})");
    EXPECT_EQ(local.toString(),
              QStringLiteral("ChatEvent{no: 12, chatNo: 1001, roomCode: 5, eventType: E, userCode: 7, "
                             "insertDate: 2024-05-01 10:00:00.000}"));

    const ChatEvent utc =
        ChatEvent::fromJson(Json::parse(R"({"NO": "x", "EVENT_TYPE": "D", "INSERT_DATE": "2024-05-01T01:00:00Z"})"));
    EXPECT_FALSE(utc.no.has_value());
    EXPECT_EQ(utc.chatNo, QStringLiteral("null"));
    EXPECT_FALSE(utc.newMessage.has_value());
    const Json written = utc.toJson();
    EXPECT_FALSE(written.contains("NO"));
    EXPECT_EQ(written["INSERT_DATE"], "2024-05-01T01:00:00.000Z");
    EXPECT_TRUE(written["NEW_MESSAGE"].is_null());
    EXPECT_EQ(ChatEvent::fromJson(written).insertDate, utc.insertDate);

    for (const char* bad : {R"({"CHAT_NO": "1"})", R"({"INSERT_DATE": "soon"})"}) {
        EXPECT_THROW(ChatEvent::fromJson(Json::parse(bad)), korv::RecordParseError) << bad;
    }
}

TEST(Emotions, DatesDeletionAndGroups) {
    korvtest::TestClock clock;
    const Emotion fresh = Emotion::fromJson(Json::parse(R"({"emotionCode": 1, "emotioninfo": [], "insertdate": "bad"})"));
    EXPECT_EQ(fresh.insertdate, clock.now());
    EXPECT_EQ(fresh.modifydate, clock.now());
    EXPECT_EQ(fresh.delYn, QStringLiteral("N"));
    EXPECT_FALSE(fresh.isDeleted());

    const Emotion e = Emotion::fromJson(Json::parse(
        R"({"emotioncode": 3, "usercode": "7", "parenttype": "MSG", "parentcode": 1001, "origincode": "5",
            "emotioninfo": [{"expression": "👍"}], "insertdate": "2024-05-01 10:00:00+09:00", "modifydate": "x",
            "del_yn": "Y"})"));
    EXPECT_TRUE(e.isDeleted());
    EXPECT_EQ(e.modifydate, e.insertdate);
    EXPECT_EQ(e.toJson().dump(),
              R"({"emotioncode":"3","usercode":"7","parenttype":"MSG","parentcode":"1001","origincode":"5","emotioninfo":[{"expression":"👍"}],"insertdate":"2024-05-01 01:00:00.000Z","modifydate":"2024-05-01 01:00:00.000Z","del_yn":"Y"})");
    Emotion held;
    held.setValue(e);
    EXPECT_EQ(held.toJson(), e.toJson());

    for (const char* bad : {R"({"emotioninfo": [{"expression": 1}]})", R"({"emotioninfo": "x"})",
                            R"({"insertdate": 5})", R"({"parenttype": 1})"}) {
        EXPECT_THROW(Emotion::fromJson(Json::parse(bad)), korv::RecordParseError) << bad;
    }

    EmotionGroup group;
    group.expression = QStringLiteral("👍");
    group.usercodes = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    EXPECT_EQ(group.toJson().dump(), R"({"expression":"👍","count":3,"emotioncodes":[],"usercodes":["1","2","3"]})");
}

TEST(ProjectRoom, BriefingDecoding) {
    const ProjectRoomBriefing b = ProjectRoomBriefing::fromMap(Json::parse(R"({
        "date": "2024-05-01", "messageCount": 12.9, "isRead": 1,
        "participation": {"spoke": ["a", "b"], "read": ["c"], "other": ["x"]},
        "summary": "```json\n{\"headline\": \"H\", \"summary\": \"S\", \"risks\": [\" a \", \"\", null, 5], \"concerns\": \" c \",\n \"activity_readout\": {\"trend\": \"up\"}, \"topics\": [\"t1\"], \"teacher_custom\": [{\"title\": \"T\", \"content\": \"C\"}, {\"content\": \"D\"}, {\"title\": \"E\", \"content\": \" \"}]}\n```",
        "counselor": {"overall_climate": " ", "peer_dynamics": [{"type": "pair"}], "concerns": ["late", {"description": "d"}],
            "teacher_recommendations": ["now"], "longitudinal": {"days_with_history": 3.7}}})"));
    EXPECT_EQ(b.messageCount, 12);
    EXPECT_FALSE(b.isRead);
    EXPECT_EQ(b.spokeCount(), 2);
    EXPECT_EQ(b.readCount(), 1);
    EXPECT_EQ(b.unreadCount(), 0);
    EXPECT_EQ(b.headline, QStringLiteral("H"));
    EXPECT_EQ(b.summary, QStringLiteral("S"));
    EXPECT_EQ(b.risks, (QStringList{QStringLiteral("a"), QStringLiteral("5")}));
    EXPECT_EQ(b.concerns, QStringList{QStringLiteral("c")});
    EXPECT_EQ(b.trend, QStringLiteral("up"));
    EXPECT_EQ(b.topics, QStringList{QStringLiteral("t1")});
    EXPECT_EQ(b.customMarkdown, QStringLiteral("## T\nC\n\nD"));
    ASSERT_TRUE(b.counselor.has_value());
    EXPECT_TRUE(b.counselor->concerns.size() == 2 && b.counselor->concerns[0].text == QStringLiteral("late") &&
                b.counselor->concerns[1].text == QStringLiteral("d"));
    EXPECT_EQ(b.counselor->immediate, QStringList{QStringLiteral("now")});
    EXPECT_EQ(b.counselor->daysWithHistory, 3);
    EXPECT_FALSE(b.counselor->isEmpty());  // concerns present

    CounselorOpinion quiet = CounselorOpinion::fromMap(Json::parse(R"({"peer_dynamics": [{}], "positive": ["p"]})"));
    EXPECT_TRUE(quiet.isEmpty());

    const ProjectRoomBriefing byMember = ProjectRoomBriefing::fromMap(
        Json::parse(R"({"participation": {"u1": "spoke", "u2": "unread", "u3": "left"}, "summary": "plain prose"})"));
    EXPECT_EQ(byMember.statusMembers(QStringLiteral("spoke")), QStringList{QStringLiteral("u1")});
    EXPECT_EQ(byMember.statusMembers(QStringLiteral("unread")), QStringList{QStringLiteral("u2")});
    EXPECT_EQ(byMember.summary, QStringLiteral("plain prose"));
    EXPECT_TRUE(byMember.headline.isEmpty());
    EXPECT_EQ(ProjectRoomBriefing::fromMap(Json::parse(R"({"summary": "[1, 2]"})")).summary, QStringLiteral("[1, 2]"));

    for (const char* bad : {R"({"messageCount": "3"})", R"({"counselor": {"longitudinal": {"days_with_history": "x"}}})"}) {
        EXPECT_THROW(ProjectRoomBriefing::fromMap(Json::parse(bad)), korv::RecordParseError) << bad;
    }
}

TEST(ProjectRoom, ActivityAndMeta) {
    Json counts30 = Json::array();
    for (int i = 0; i < 30; ++i) counts30.push_back(1);
    Json map = Json::object();
    map["days"] = Json::array({Json{{"date", "d1"}, {"counts", counts30}},
                               Json{{"date", "d2"}, {"counts", {1, 2, nullptr, 4, 5}}, {"total", 0}}, "skip"});
    const ProjectRoomActivity a = ProjectRoomActivity::fromMap(map);
    ASSERT_EQ(a.days.size(), 2);
    EXPECT_EQ(a.days[0].total, 24);
    EXPECT_EQ(a.days[1].total, 0);
    EXPECT_EQ(a.days[1].counts[23], 0);
    EXPECT_TRUE(a.hasAny());
    EXPECT_EQ(a.hourlyTotals()[1], 3);
    EXPECT_EQ(a.max, 0);
    EXPECT_FALSE(ProjectRoomActivity::fromMap(Json::parse(R"({"days": [{"counts": [5], "total": 0}]})")).hasAny());
    EXPECT_EQ(ProjectRoomActivity::fromMap(Json::object()).hourlyTotals(), (std::array<qint64, 24>{}));
    EXPECT_THROW(ProjectRoomActivity::fromMap(Json::parse(R"({"days": [{"counts": ["1"]}]})")), korv::RecordParseError);
    EXPECT_THROW(ProjectRoomActivity::fromMap(Json::parse(R"({"max": "9"})")), korv::RecordParseError);

    EXPECT_TRUE(ProjectRoomMeta::fromMap(Json::object()).creatorOnlyInvite());
    EXPECT_FALSE(ProjectRoomMeta::fromMap(Json::parse(R"({"invitePolicy": "members"})")).creatorOnlyInvite());
    EXPECT_TRUE(ProjectRoomMeta::fromMap(Json::parse(R"({"invitePolicy": "anyone"})")).creatorOnlyInvite());
    EXPECT_FALSE(ProjectRoomMeta::fromMap(Json::parse(R"({"isCreator": "true"})")).isCreator);
}

TEST(SmallEnums, TextFormsAndPayloadVersions) {
    EXPECT_EQ(toString(KORVROOMTYPE::public_), QStringLiteral("KORVROOMTYPE.public"));
    EXPECT_EQ(toString(UserType::PRIMARY), QStringLiteral("UserType.PRIMARY"));
    EXPECT_EQ(toString(TabKind::shopping), QStringLiteral("TabKind.shopping"));
    EXPECT_EQ(toString(UserSortType::name), QStringLiteral("UserSortType.name"));

    const std::pair<const char*, qint64> versions[] = {
        {R"({})", 0},
        {R"({"msg_version": null})", 0},
        {R"({"msgversion": "12"})", 12},
        {R"({"msg_version": -3})", -1},
        {R"({"msg_version": "1a"})", -1},
        {R"({"msg_version": 2, "msgversion": "2"})", 2},
        {R"({"msg_version": 2, "msgversion": 3})", -1},
        {R"({"msg_version": 1.5})", -1},
    };
    for (const auto& [json, v] : versions) {
        EXPECT_EQ(ContentCompatibility::parseChatPayloadVersion(Json::parse(json)), v) << json;
    }
}

}  // namespace

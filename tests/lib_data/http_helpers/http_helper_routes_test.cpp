// The general client's routes against the loopback server: for each route the
// request it sends (verb, path, body kind, key order, bearer) and its neutral
// value and failure line when the server answers 500.
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "lib_data/http_helpers/http_helper.h"
#include "services/groups/audience_profile_write_result.h"
#include "support/json_test_helpers.h"
#include "support/rest_fixture.h"

using korv::Json;
using korvtest::LogCapture;
using korvtest::Response;

namespace {

enum class RouteKind { form, json, gzip, get, bare };

struct RouteCase {
    const char* label;
    const char* route;   // the route's entry in the server's table
    const char* method;
    const char* path;    // the request path
    RouteKind kind;
    std::vector<const char*> keys;  // body keys in order (query keys for GET); empty: not checked
    std::function<QCoro::Task<bool>(HttpHelper&)> neutralCall;  // true when the result is the neutral value
    const char* failureLine;  // "" when the route logs nothing
};

const QString k7 = QStringLiteral("7");
const QString k8 = QStringLiteral("8");
const QString k55 = QStringLiteral("55");
const QString k100 = QStringLiteral("100");
const QString kText = QStringLiteral("x");
const QString kEmptyList = QStringLiteral("[]");
const QString kEmptyMap = QStringLiteral("{}");
const QStringList kGroups{QStringLiteral("100")};
const korv::rest::FormFields kUserFields{{QStringLiteral("usercode"), QStringLiteral("7")},
                                         {QStringLiteral("username"), QStringLiteral("x")}};
const korv::rest::FormFields kRoomFields{{QStringLiteral("roomcode"), QStringLiteral("55")}};

#define CALL(expr) [](HttpHelper& h) -> QCoro::Task<bool> { co_return expr; }

// A result route's failure: the server's refusal, never an ok empty answer.
template <class T>
bool refused500(const korv::rest::Result<T>& r) {
    return r.status == korv::rest::Status::refused(500);
}

std::vector<RouteCase> generalRoutes() {
    return {
        {"getPrivateRoom", "getprivateroom", "POST", "/getprivateroom", RouteKind::form, {"groupcode", "usercode", "otherusercode"},
         CALL((co_await h.getPrivateRoom(k7, k100, k8)).isEmpty()),
         "ERROR: HttpHelp.getPrivateRoom() [500] requestBody: {groupcode: 100, usercode: 7, otherusercode: 8} "
         "response.body: {\"error\":\"x\"}"},
        {"getUser", "getuser", "POST", "/getuser", RouteKind::form, {"sendercode", "usercode"},
         CALL(refused500(co_await h.getUser(k8))), "ERROR: HttpHelp.getUser() [500] requestBody: {sendercode: 7"},
        {"getUserByGroupCode", "getuserbygroupcode", "POST", "/getuserbygroupcode", RouteKind::form,
         {"sendercode", "groupcode", "usercode", "withretired"}, CALL(refused500(co_await h.getUserByGroupCode(k100, k8))),
         "ERROR: HttpHelp.getUserByGroupCode() [500]"},
        {"getGroupUsersBulk", "getgroupuserbulkGzip", "POST", "/getgroupuserbulkGzip", RouteKind::gzip,
         {"groupcodes", "usercode", "modifydate", "desc"}, CALL((co_await h.getGroupUsersBulk(kGroups, kText)).isEmpty()),
         "ERROR: getGroupUsersBulk() [500] requestBody: {groupcodes: [100], usercode: 7, modifydate: , desc: x}"},
        {"getGroupMemberSummary", "api/group-sync/member-summary", "POST", "/api/group-sync/member-summary", RouteKind::json,
         {"usercode", "groupcodes"}, CALL((co_await h.getGroupMemberSummary(kGroups)).isEmpty()), ""},
        {"getGroup", "getgroup3Gzip", "POST", "/getgroup3Gzip", RouteKind::gzip, {"usercode", "modifydate", "meta_modifydate"},
         CALL(refused500(co_await h.getGroup(k7, QList<qint64>(), std::nullopt, std::nullopt))), "ERROR: HttpHelp.getGroup() [500]"},
        {"updateUserInfomation", "updateuserinformation", "POST", "/updateuserinformation", RouteKind::form, {"usercode", "username"},
         CALL(!(co_await h.updateUserInfomation(kUserFields))),
         "ERROR: updateUserInfomation() [500]"},
        {"searchGroup", "api/interest-group/search", "POST", "/api/interest-group/search", RouteKind::json, {"keyword", "userCode"},
         CALL((co_await h.searchGroup(kText, k7)).isEmpty()), "ERROR: HttpHelp.searchGroup() [500]"},
        {"getProjectRoomMeta", "api/project-room/", "GET", "/api/project-room/55", RouteKind::get, {"userCode"},
         CALL(!(co_await h.getProjectRoomMeta(k55, k7))), "ERROR: HttpHelp.getProjectRoomMeta() [500] body: {\"error\":\"x\"}"},
        {"getMealArticles", "get_meal_articles_v2", "POST", "/get_meal_articles_v2", RouteKind::form,
         {"sendercode", "usercode", "groupcode", "datetime", "modifydate"},
         CALL((co_await h.getMealArticles(k7, k100, kText, QString(), QString())).isEmpty()),
         "ERROR: HttpHelp.getMealArticles() [500]"},
        {"getTimetablesByClassInfo", "get_timetablesbyclassinfo", "POST", "/get_timetablesbyclassinfo", RouteKind::form,
         {"sendercode", "groupcode", "user_type", "user_grade", "user_class", "modifydate"},
         CALL((co_await h.getTimetablesByClassInfo(k100, k8, k7, k8)).isEmpty()),
         "ERROR: HttpHelp.getTimetablesByClassInfo() [500]"},
        // accounts and users
        {"loginUser", "loginuser", "POST", "/loginuser", RouteKind::form, {"email", "pass"},
         CALL((co_await h.loginUser(kText, kText)).isEmpty()),
         "ERROR: HttpHelp.loginUser() [500] response.body: {\"error\":\"x\"}"},
        {"set_Request_DeviceInformation", "set_deviceinformation", "POST", "/set_deviceinformation", RouteKind::form,
         {"sendercode", "usercode", "uuid", "ver", "platform", "token", "apn_token", "voip_token"},
         CALL((co_await h.set_Request_DeviceInformation(k7, kText)).isEmpty()),
         "ERROR: HttpHelp.set_Request_DeviceInformation() [500] requestBody:"},
        {"regUser", "reguser", "POST", "/reguser", RouteKind::form, {"email", "pass", "usercode", "authcode"},
         CALL((co_await h.regUser(kText, kText, kText, k7)).isEmpty()), "ERROR: HttpHelp.regUser() [500] response.body:"},
        {"passReset", "passreset", "POST", "/passreset", RouteKind::form, {"email", "pass", "authcode"},
         CALL((co_await h.passReset(kText, kText, kText)).isEmpty()), "ERROR: HttpHelp.passReset() [500] response.body:"},
        {"delUser", "deluser", "POST", "/deluser", RouteKind::form, {"email", "usercode"},
         CALL((co_await h.delUser(kText, k7)).isEmpty()), "ERROR: HttpHelp.delUser() [500] response.body:"},
        {"setUserBlock", "setuserblock", "POST", "/setuserblock", RouteKind::form, {"method", "groupcode", "usercode", "othercode"},
         CALL((co_await h.setUserBlock(kText, k100, k7, k8)).isEmpty()), "ERROR: HttpHelp.setUserBlock() [500] requestBody:"},
        {"getBlockDelta", "getblockdelta", "POST", "/getblockdelta", RouteKind::form, {"usercode", "since"},
         CALL(refused500(co_await h.getBlockDelta(k7, kText))), "ERROR: HttpHelp.getBlockDelta() [500]"},
        {"updateRelationUsers", "updaterelationusers", "POST", "/updaterelationusers", RouteKind::form,
         {"method", "groupcode", "usercode", "othercode"}, CALL((co_await h.updateRelationUsers(k100, k7, k8)).isEmpty()),
         "ERROR: HttpHelp.updateRelationUsers() [500]"},
        {"getInvitationsForUser", "getinvitationsforuser", "POST", "/getinvitationsforuser", RouteKind::form,
         {"groupcode", "usercode"}, CALL((co_await h.getInvitationsForUser(k100, k7)).isEmpty()),
         "ERROR: HttpHelp.getInvitationsForUser() [500]"},
        {"setInviteCodeForRelationUser", "setinvitecodeforrelationuser", "POST", "/setinvitecodeforrelationuser",
         RouteKind::json, {}, CALL((co_await h.setInviteCodeForRelationUser(kEmptyList)).isEmpty()),
         "ERROR: HttpHelp.setInviteCodeForRelationUser() [500] requestBody: []"},
        {"admin_updateUserInfomations", "updateuserinformations", "POST", "/updateuserinformations", RouteKind::json, {},
         CALL(!(co_await h.admin_updateUserInfomations(kEmptyMap))), "ERROR: HttpHelp.admin_updateUserInfomations() [500]"},
        {"getGroupUsers", "getgroupuserGzip", "POST", "/getgroupuserGzip", RouteKind::gzip,
         {"groupcode", "usercode", "modifydate", "desc"}, CALL(refused500(co_await h.getGroupUsers(k100, kText, QString()))),
         "ERROR: getGroupUsers() [500] requestBody:"},
        {"getGroupTempUsers", "getgroupusertempGzip", "POST", "/getgroupusertempGzip", RouteKind::gzip, {"groupcode", "usercode"},
         CALL(refused500(co_await h.getGroupTempUsers(k100))), "ERROR: HttpHelp.getGroupTempUsers() [500]"},
        {"getCodesOfRoomMembers", "getcodelistofroommember", "POST", "/getcodelistofroommember", RouteKind::form,
         {"roomcode", "usercode"}, CALL(refused500(co_await h.getCodesOfRoomMembers(k55))),
         "ERROR: getCodesOfRoomMembers() [500] requestBody: {roomcode: 55, usercode: 7}"},
        // groups, organisations, invitations
        {"getInterestGroups", "api/interest-group/list", "POST", "/api/interest-group/list", RouteKind::json, {"userCode"},
         CALL((co_await h.getInterestGroups(k7)).isEmpty()), "ERROR: HttpHelp.getInterestGroups() [500] response.body:"},
        {"addInterestGroup", "api/interest-group/add", "POST", "/api/interest-group/add", RouteKind::json, {"userCode", "groupCode"},
         CALL(!(co_await h.addInterestGroup(k7, k100, std::nullopt))), "ERROR: HttpHelp.addInterestGroup() [500]"},
        {"removeInterestGroup", "api/interest-group/remove", "POST", "/api/interest-group/remove", RouteKind::json,
         {"userCode", "groupCode"}, CALL(!(co_await h.removeInterestGroup(k7, k100, std::nullopt))),
         "ERROR: HttpHelp.removeInterestGroup() [500]"},
        {"ckInviteCode", "ckinvitecode", "POST", "/ckinvitecode", RouteKind::form, {"usercode", "invitecode"},
         CALL((co_await h.ckInviteCode(k7, kText)).isEmpty()), "ERROR: HttpHelp.ckInviteCode() [500] requestBody:"},
        {"setInviteCode", "setinvitecode", "POST", "/setinvitecode", RouteKind::json, {},
         CALL((co_await h.setInviteCode(kEmptyList)).isEmpty()), "ERROR: setInviteCode() [500] requestBody: []"},
        {"getUserRoomAllGroup", "getuserroomallgroup", "POST", "/getuserroomallgroup", RouteKind::form, {"groupcode", "roomtype"},
         CALL((co_await h.getUserRoomAllGroup(k100)).isEmpty()), "ERROR: HttpHelp.getUserRoomAllGroup() [500]"},
        {"getRoomGroup", "getroomgroup", "POST", "/getroomgroup", RouteKind::form, {"groupcode"},
         CALL((co_await h.getRoomGroup(k100)).isEmpty()), "ERROR: HttpHelp.getRoomGroup() [500]"},
        // rooms
        {"getRoom3", "getroom3Gzip", "POST", "/getroom3Gzip", RouteKind::gzip, {"usercode", "groupcode", "modifydate"},
         CALL(refused500(co_await h.getRoom3(k7, std::nullopt, false, k100))), "ERROR: HttpHelp.getRoom3() [500]"},
        {"getRoomByRoomCode", "getroombyroomcode", "POST", "/getroombyroomcode", RouteKind::form, {"usercode", "roomcode"},
         CALL((co_await h.getRoomByRoomCode(k7, k55, kText)).isEmpty()), "ERROR: HttpHelp.getRoomByRoomCode() [500]"},
        {"getUpdatedPublicRooms", "getupdatedpublicrooms", "POST", "/getupdatedpublicrooms", RouteKind::form,
         {"groupcode", "modifydate"}, CALL(refused500(co_await h.getUpdatedPublicRooms(k100, std::nullopt))),
         "ERROR: HttpHelp.getUpdatedPublicRooms() [500]"},
        {"makeChatRoom2", "makechatroom2", "POST", "/makechatroom2", RouteKind::form,
         {"groupcode", "roomname", "roomtype", "private", "feedbacktype", "interlocutors"},
         CALL((co_await h.makeChatRoom2(k100, kText, Json::array())).isEmpty()), "ERROR: HttpHelp.makeChatRoom2() [500]"},
        {"updateRoomInformation", "updateroominfo", "POST", "/updateroominfo", RouteKind::form, {"roomcode"},
         CALL(!(co_await h.updateRoomInformation(kRoomFields))),
         "ERROR: HttpHelp.updateRoomInformation() [500]"},
        {"updateUserRoomInformation", "updateuserroominformation", "POST", "/updateuserroominformation", RouteKind::json, {},
         CALL(!(co_await h.updateUserRoomInformation(kEmptyMap))), "ERROR: HttpHelp.updateUserRoomInformation() [500]"},
        {"clearChatRoomImage", "api/chat-room/", "DELETE", "/api/chat-room/55/image", RouteKind::bare, {},
         CALL(!(co_await h.clearChatRoomImage(k55))), "ERROR: HttpHelp.clearChatRoomImage() [500] body:"},
        {"switchChatRoomType", "api/chat-room/", "POST", "/api/chat-room/55/room-type", RouteKind::json, {"roomtype", "roomname"},
         CALL(!(co_await h.switchChatRoomType(k55, k8, std::nullopt, kText))), "ERROR: HttpHelp.switchChatRoomType() [500] body:"},
        {"convertRoomToProjectRoom", "api/project-room/", "POST", "/api/project-room/55/convert", RouteKind::json, {"roomname"},
         CALL(!(co_await h.convertRoomToProjectRoom(k55, std::nullopt, std::nullopt, kText))),
         "ERROR: HttpHelp.convertRoomToProjectRoom() [500] body:"},
        // project rooms and briefings
        {"closeProjectRoom", "api/project-room/", "POST", "/api/project-room/55/close", RouteKind::bare, {},
         CALL(!(co_await h.closeProjectRoom(k55))), "ERROR: HttpHelp.closeProjectRoom() [500] body:"},
        {"patchProjectRoomColor", "api/project-room/", "PATCH", "/api/project-room/55/color", RouteKind::json, {"roomcolor"},
         CALL(!(co_await h.patchProjectRoomColor(k55, 3))), "ERROR: HttpHelp.patchProjectRoomColor() [500] body:"},
        {"getRoomActivity", "api/project-room/", "GET", "/api/project-room/55/activity", RouteKind::get, {"days", "tz"},
         CALL(!(co_await h.getRoomActivity(k55, 540))), "ERROR: HttpHelp.getRoomActivity() [500] body:"},
        {"getBriefings", "api/project-room/", "GET", "/api/project-room/55/briefings", RouteKind::get, {"limit"},
         CALL((co_await h.getBriefings(k55)).items.isEmpty()), "ERROR: HttpHelp.getBriefings() [500] body:"},
        {"setBriefingConfig", "api/project-room/", "PUT", "/api/project-room/55/briefing/config", RouteKind::json,
         {"customPrompt", "standardOn", "shareWithTeachers"}, CALL(!(co_await h.setBriefingConfig(k55, kText, true, false))),
         "ERROR: HttpHelp.setBriefingConfig() [500] body:"},
        {"getBriefingConfig", "api/project-room/", "GET", "/api/project-room/55/briefing/config", RouteKind::get, {},
         CALL(!(co_await h.getBriefingConfig(k55))), "ERROR: HttpHelp.getBriefingConfig() [500] body:"},
        {"markBriefingReadAll", "api/project-room/", "POST", "/api/project-room/55/briefing/read", RouteKind::bare, {},
         CALL(!(co_await h.markBriefingReadAll(k55))), "ERROR: HttpHelp.markBriefingReadAll() [500] body:"},
        // school data
        {"setMealArticle", "set_meal_article", "POST", "/set_meal_article", RouteKind::form,
         {"method", "editor", "usercode", "articlecode", "groupcode", "mealcode", "description", "override_menu",
          "override_org", "override_cal", "override_nut", "override_images", "override_files", "override_links", "tag",
          "state"},
         CALL((co_await h.setMealArticle(k100, k7, kText, kText, Json(kEmptyList.toStdString()))).isEmpty()),
         "ERROR: HttpHelp.setMealArticle() [500]"},
        {"getTimetables", "get_timetables", "POST", "/get_timetables", RouteKind::form,
         {"sendercode", "usercode", "groupcode", "schoolyear", "datetime", "modifydate"},
         CALL((co_await h.getTimetables(k7, k100, kText, QString(), QString(), QString(), QString())).isEmpty()),
         "ERROR: HttpHelp.getTimetables() [500]"},
        {"getTeacherTimetables", "get_teachertimetables", "POST", "/get_teachertimetables", RouteKind::form,
         {"sendercode", "method", "usercode", "groupcode", "schoolyear", "sem", "datetime", "modifydate"},
         CALL((co_await h.getTeacherTimetables(k7, k100, kText, kText)).isEmpty()),
         "ERROR: HttpHelp.getTeacherTimetables() [500]"},
    };
}

using korvtest::keysOf;

QStringList expected(const std::vector<const char*>& keys) {
    QStringList out;
    for (const char* k : keys) out << QString::fromLatin1(k);
    return out;
}

}  // namespace

class GeneralRoutes : public korvtest::RestTest {};

TEST_F(GeneralRoutes, EachRouteSendsItsRequestAndFailsToItsNeutralValue) {
    HttpHelper client;
    for (const RouteCase& c : generalRoutes()) {
        SCOPED_TRACE(c.label);
        const QString route = QString::fromLatin1(c.route);
        rest.clearCalls();
        run(c.neutralCall(client));
        ASSERT_EQ(rest.count(route), 1);
        const auto call = rest.lastCall(route);
        EXPECT_EQ(call.request.method, QByteArray(c.method));
        EXPECT_EQ(call.request.path, QString::fromLatin1(c.path));
        EXPECT_EQ(call.request.header("Authorization"), QByteArray("Bearer tok-7"));
        const QByteArray type = call.request.header("Content-Type");
        switch (c.kind) {
            case RouteKind::form: EXPECT_EQ(type, QByteArray("application/x-www-form-urlencoded")); break;
            case RouteKind::json: EXPECT_EQ(type, QByteArray("application/json")); break;
            case RouteKind::gzip:
                EXPECT_EQ(type, QByteArray("application/json"));
                EXPECT_EQ(call.request.header("Content-Encoding"), QByteArray("gzip"));
                break;
            case RouteKind::get:
            case RouteKind::bare: EXPECT_TRUE(call.request.body.isEmpty()); break;
        }
        if (!c.keys.empty()) {
            QStringList sent = keysOf(call.body);
            if (c.kind == RouteKind::get) {
                sent.clear();
                for (const auto& item : call.request.query.queryItems()) sent << item.first;
            }
            EXPECT_EQ(sent, expected(c.keys));
        }

        LogCapture log;
        rest.enqueue(route, Response::json(Json{{"error", "x"}}, 500));
        EXPECT_TRUE(run(c.neutralCall(client)));
        if (*c.failureLine) {
            EXPECT_TRUE(log.has(QString::fromUtf8(c.failureLine))) << log.lines.join(QLatin1Char('\n')).toStdString();
        }
    }
}

TEST_F(GeneralRoutes, TransportFailureTakesTheSameRoad) {
    HttpHelper client;
    LogCapture log;
    rest.enqueue(QStringLiteral("getuser"), [] {
        Response r;
        r.closeBeforeHead = true;
        return r;
    }());
    const auto users = run(client.getUser(QStringLiteral("8")));
    EXPECT_EQ(users.status.outcome(), korv::rest::Outcome::noNetwork);
    EXPECT_TRUE(users.value.isEmpty());
    EXPECT_TRUE(log.has(QStringLiteral("ERROR: HttpHelp.getUser() [503]")) ||
                log.has(QStringLiteral("ERROR: HttpHelp.getUser() [500]")));
}

TEST_F(GeneralRoutes, GuardsSendNothing) {
    HttpHelper client;
    LogCapture log;
    EXPECT_TRUE(run(client.getRoomByRoomCode(QString(), QString(), QStringLiteral("d"))).isEmpty());
    EXPECT_TRUE(log.has(QStringLiteral("[GUARD] getRoomByRoomCode 스킵: userCode= roomCode= desc=d")));
    EXPECT_TRUE(run(client.getRoomByRoomCode(QStringLiteral("7"), QStringLiteral("0"), QStringLiteral("d"))).isEmpty());
    EXPECT_TRUE(log.has(QStringLiteral("[GUARD] getRoomByRoomCode 스킵: roomCode=0 userCode=7 desc=d")));
    EXPECT_EQ(run(client.getRoom3(QStringLiteral("0"), std::nullopt, false, QStringLiteral("all"))).status.outcome(),
              korv::rest::Outcome::notSent);
    EXPECT_TRUE(run(client.set_Request_DeviceInformation(QStringLiteral("0"), QStringLiteral("d"))).isEmpty());
    // Codes that are not digits never reach a path.
    for (const QString& code : {QStringLiteral("0"), QString(), QStringLiteral("55/../1"), QStringLiteral("55?x")}) {
        EXPECT_FALSE(run(client.closeProjectRoom(code)));
        EXPECT_FALSE(run(client.getProjectRoomMeta(code, QStringLiteral("7"))).has_value());
        EXPECT_TRUE(run(client.getBriefings(code)).items.isEmpty());
        EXPECT_FALSE(run(client.clearChatRoomImage(code)));
    }
    EXPECT_TRUE(server.requests().isEmpty());
}

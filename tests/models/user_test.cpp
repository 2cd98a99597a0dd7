#include <gtest/gtest.h>

#include "common/korv_time_text.h"
#include "models/json_read.h"
#include "models/user.h"
#include "models/edr/edr_records.h"
#include "support/gtest_qt.h"
#include "support/json_test_helpers.h"
#include "support/session_fixture.h"

namespace {

using korv::Json;

class UserTest : public korvtest::SessionTest {};


TEST_F(UserTest, ServerMapRoundTripsInTheWrittenKeyOrder) {
    const Json server = Json::parse(R"({
        "resultcode": 0, "message": "ok", "groupcode": 17, "provider": "kakao", "email": "a@b.c",
        "haspassword": 1, "usercode": 42, "username": "Kim", "userdesc": "d", "usergrade": "2",
        "userclass": 3, "usernumber": "", "userimage": "a1b2.jpg", "userimagebg": "bg9.png",
        "usertype": "2", "userdept": "x", "userduty": "y", "subject": "math", "isnew": "1",
        "userclassold": "", "usernumberold": "", "relationusercodes": ["42", 8],
        "audienceprofileid": 5, "blockedusercodes": [1], "blockersusercodes": [], "userroomour": "a,b",
        "del_yn": "N", "userinserttime": "2024-01-01", "usermodifytime": "2024-02-01",
        "access_token": "secret", "expires_in": "3600", "unknown": 1})");
    const User u = User::fromJson(server);
    EXPECT_EQ(u.groupCode, QStringLiteral("17"));
    EXPECT_EQ(u.userClass, QStringLiteral("3"));
    EXPECT_EQ(u.userImage, QStringLiteral("https://api.test:22319/getimage?type=user&code=a1b2"));
    EXPECT_EQ(u.userImagethumb, QStringLiteral("https://api.test:22319/getimage?type=userthumb&code=a1b2"));
    EXPECT_EQ(u.userImageBg, QStringLiteral("https://api.test:22319/getimage?type=user_bg&code=bg9"));
    EXPECT_EQ(u.relationUserCodes, QStringList{QStringLiteral("8")});
    EXPECT_EQ(u.expiresIn, 3600);
    EXPECT_EQ(u.hasPassword, true);

    const Json written = u.toJson();
    EXPECT_EQ(korvtest::keyNames(written),
              (std::vector<std::string>{"resultcode", "message", "groupcode", "provider", "email", "haspassword",
                                        "usercode", "username", "userdesc", "usergrade", "userclass", "usernumber",
                                        "userimage", "userimagebg", "usertype", "userdept", "userduty", "subject",
                                        "isnew", "userclassold", "usernumberold", "relationusercodes",
                                        "audienceprofileid", "blockedusercodes", "blockersusercodes", "userroomour",
                                        "del_yn", "userinserttime", "usermodifytime"}));
    EXPECT_EQ(written["userimage"], "a1b2");
    EXPECT_EQ(written["haspassword"], 1);
    EXPECT_EQ(written["resultcode"], "0");
    // Tokens never leave the record.
    EXPECT_EQ(written.dump().find("secret"), std::string::npos);
    EXPECT_EQ(User::fromJson(written).toJson(), written);
}

TEST_F(UserTest, FallbacksOfMissingAndOddValues) {
    struct Case {
        const char* json;
        std::function<void(const User&)> check;
    };
    const Case cases[] = {
        {"{}",
         [](const User& u) {
             EXPECT_EQ(u.userCode, QStringLiteral("0"));
             EXPECT_EQ(u.groupCode, QStringLiteral("0"));
             EXPECT_EQ(u.resultCode, QStringLiteral("null"));
             EXPECT_FALSE(u.hasPassword.has_value());
             EXPECT_TRUE(u.toJson()["haspassword"].is_null());
             EXPECT_TRUE(u.userImage.endsWith(QLatin1String("code=default")));
         }},
        {R"({"groupcode": true, "haspassword": "1", "userimage": ".png", "userclass": ""})",
         [](const User& u) {
             EXPECT_EQ(u.groupCode, QStringLiteral("0"));
             EXPECT_EQ(u.hasPassword, false);
             EXPECT_EQ(u.toJson()["haspassword"], false);
             EXPECT_TRUE(u.userImage.endsWith(QLatin1String("code=png")));
             EXPECT_EQ(u.userClass, QString());
         }},
        {R"({"haspassword": 2, "userimage": "", "del_yn": "y", "expires_in": "soon"})",
         [](const User& u) {
             EXPECT_EQ(u.hasPassword, false);
             EXPECT_TRUE(u.userImage.endsWith(QLatin1String("code=default")));
             EXPECT_FALSE(u.isDeleted);
             EXPECT_EQ(u.toJson()["del_yn"], "N");
             EXPECT_FALSE(u.expiresIn.has_value());
         }},
        {R"({"expires_in": 3600.7, "del_yn": "Y"})",
         [](const User& u) {
             EXPECT_EQ(u.expiresIn, 3600);
             EXPECT_TRUE(u.isDeleted);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        c.check(User::fromJson(Json::parse(c.json)));
    }
}

TEST_F(UserTest, WrongKindsFailTheRecord) {
    for (const char* json : {R"({"username": 5})", R"({"relationusercodes": "8"})", R"({"blockedusercodes": {}})",
                             R"({"access_token": 1})", R"({"usertype": ["1"]})"}) {
        SCOPED_TRACE(json);
        EXPECT_THROW(User::fromJson(Json::parse(json)), korv::RecordParseError);
    }
}

TEST_F(UserTest, SetUserDataKeepsIdentityAndTokens) {
    User held = User::fromJson(Json::parse(R"({"usercode": "5", "resultcode": "r1", "username": "Old"})"));
    held.accessToken = QStringLiteral("tok");
    User fresh = User::fromJson(Json::parse(R"({"usercode": "5", "resultcode": "r2", "username": "New"})"));
    fresh.blockedUserCodes = {QStringLiteral("9")};
    held.setUserData(fresh);
    EXPECT_EQ(held.userName, QStringLiteral("New"));
    EXPECT_EQ(held.resultCode, QStringLiteral("r1"));
    EXPECT_EQ(held.accessToken, QStringLiteral("tok"));
    EXPECT_EQ(held.blockedUserCodes, QStringList{QStringLiteral("9")});

    const User other = User::fromJson(Json::parse(R"({"usercode": "6"})"));
    try {
        held.setUserData(other);
        FAIL() << "expected a throw";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Cannot set data from another user code.");
    }
    EXPECT_EQ(held.userName, QStringLiteral("New"));
}

TEST_F(UserTest, RelationsComeFromThePoolSortedByName) {
    addPoolUser(QStringLiteral("100"), QStringLiteral("8"), QStringLiteral("Yoon"));
    addPoolUser(QStringLiteral("100"), QStringLiteral("9"), QStringLiteral("Ahn"));
    User u;
    u.userCode = QStringLiteral("5");
    u.groupCode = QStringLiteral("100");
    u.relationUserCodes = {QStringLiteral("8"), QStringLiteral("5"), QStringLiteral("9"), QStringLiteral("77")};
    const auto relations = u.userRelations();
    EXPECT_EQ(u.relationUserCodes, (QStringList{QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("77")}));
    ASSERT_EQ(relations.size(), 3);
    // An unknown code stays as the pool's placeholder.
    QStringList codes;
    for (const auto& r : relations) codes << r->userCode;
    EXPECT_TRUE(codes.indexOf(QStringLiteral("9")) < codes.indexOf(QStringLiteral("8")));
    EXPECT_TRUE(codes.contains(QStringLiteral("77")));
}

TEST_F(UserTest, EdrUserTakesUrlsAndFallsBackToNowForBadDates) {
    const User u = User::fromJson(Json::parse(
        R"({"usercode": "5", "groupcode": "100", "userimage": "p.jpg", "userinserttime": "2024-01-02T03:04:05Z",
            "usermodifytime": "later", "del_yn": "Y"})"));
    const EdrUser e = u.toEdrUser();
    EXPECT_EQ(e.userimage, u.userImage);
    EXPECT_EQ(e.insertdate, *korv::parseDateTime(std::string_view("2024-01-02T03:04:05Z")));
    EXPECT_LE(std::chrono::abs(e.modifydate - korv::nowMicros()), std::chrono::seconds(5));
    EXPECT_EQ(e.del_yn, QStringLiteral("Y"));
    EXPECT_TRUE(e.no.isEmpty() && e.edrcode.isEmpty());
}

TEST_F(UserTest, TestsCompareAgainstTheSignedInUser) {
    signIn(QStringLiteral("7"), QStringLiteral("100"), QStringLiteral("1"));
    User me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    me.relationUserCodes = {QStringLiteral("8")};
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(me);
    addPoolUser(QStringLiteral("100"), QStringLiteral("3"), QStringLiteral("T"), QStringLiteral("1"));

    EXPECT_FALSE(model_user::isMyCode(std::nullopt));
    EXPECT_TRUE(model_user::isMyCode(QStringLiteral("7")));
    EXPECT_FALSE(model_user::isNotMyCode(QStringLiteral("7")));
    EXPECT_TRUE(model_user::isTeacherCode(QStringLiteral("3")));
    EXPECT_FALSE(model_user::isTeacherCode(QStringLiteral("999")));  // placeholder is type "3"
    EXPECT_TRUE(model_user::isFamilyUserCode(QStringLiteral("8")));

    EXPECT_FALSE(model_user::isGroupAdmin());
    addGroup(QStringLiteral("100"), GroupType::SCH_HIGH, true);
    EXPECT_TRUE(model_user::isGroupAdmin());
    addGroup(QStringLiteral("0"), GroupType::SCH_HIGH, true);
    signIn(QStringLiteral("7"), QStringLiteral("0"), QStringLiteral("1"));
    EXPECT_FALSE(model_user::isGroupAdmin());
}

}  // namespace

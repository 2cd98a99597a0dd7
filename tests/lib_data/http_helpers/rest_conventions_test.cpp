// Request conventions every REST client shares, and the checks of the
// loopback server's REST routes.
#include <gtest/gtest.h>

#include "common/gzip.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/http_helpers/http_helper_utils.h"
#include "lib_data/http_helpers/rest_request.h"
#include "support/rest_fixture.h"
#include "support/scoped_time_zone.h"

using korv::Json;
using korvtest::LogCapture;
using korvtest::Response;

TEST(RestConventions, FormEncodingKeepsOrderAndEncodesPlusAndBlank) {
    const korv::rest::FormFields fields{{QStringLiteral("message"), QStringLiteral("a+b c&d=e")},
                                        {QStringLiteral("name"), QStringLiteral("한 글")},
                                        {QStringLiteral("empty"), QString()}};
    EXPECT_EQ(korv::rest::encodeForm(fields), QByteArray("message=a%2Bb+c%26d%3De&name=%ED%95%9C+%EA%B8%80&empty="));
    EXPECT_EQ(korv::rest::fieldsText(fields), QStringLiteral("{message: a+b c&d=e, name: 한 글, empty: }"));
}

TEST(RestConventions, OnlyDigitCodesMayStandInAPath) {
    for (const char* bad : {"", "12/close", "..", "1?x=2", "7#f", "a1", "1 2", "%2F"}) {
        EXPECT_FALSE(korv::rest::isPathCode(QString::fromLatin1(bad))) << bad;
    }
    EXPECT_TRUE(korv::rest::isPathCode(QStringLiteral("4812")));
}

TEST(RestConventions, ServerCursorTimeText) {
    korvtest::ScopedTimeZone utc("UTC0");
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"2024-01-01T15:30:00Z", "2024-01-02 00:30:00.000Z"},
        {"2024-01-01 10:00:00+09:00", "2024-01-01 10:00:00.000Z"},
        {"2024-01-01 10:00:00", "2024-01-01 19:00:00.000Z"},  // local time, here UTC
        {"2024-03-05 07:08:09.010500Z", "2024-03-05 16:08:09.010500Z"},
        {"", ""},
        {"yesterday", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(http_helper_utils::syncServerTimeZone(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
    }
    korvtest::ScopedTimeZone seoul("KST-9");
    EXPECT_EQ(http_helper_utils::syncServerTimeZone(QStringLiteral("2024-01-01 10:00:00")),
              QStringLiteral("2024-01-01 10:00:00.000Z"));
}

TEST(RestConventions, GzipAnswersAreDecodedByContentNotHeader) {
    LogCapture log;
    EXPECT_EQ(http_helper_utils::decodeGzipResponse(korv::gzipCompress("[1,2]")), Json::array({1, 2}));
    EXPECT_EQ(http_helper_utils::decodeGzipResponse("{\"a\":1}"), (Json{{"a", 1}}));
    EXPECT_EQ(http_helper_utils::decodeGzipResponse("1"), Json(1));
    EXPECT_FALSE(http_helper_utils::decodeGzipResponse("").has_value());
    EXPECT_FALSE(http_helper_utils::decodeGzipResponse("\"\xff\"").has_value());  // not UTF-8
    EXPECT_EQ(log.count(QStringLiteral("❌ 응답 디코딩 실패: ")), 2);
}

class RestServerChecks : public korvtest::RestTest {};

TEST_F(RestServerChecks, TokenAndRequestingUserAreChecked) {
    HttpHelper client;
    // The body names the signed-in user: accepted.
    EXPECT_TRUE(run(client.getRoomByRoomCode(QStringLiteral("7"), QStringLiteral("55"), QStringLiteral("t"))).isEmpty());
    EXPECT_EQ(rest.lastCall(QStringLiteral("getroombyroomcode")).request.header("Authorization"), QByteArray("Bearer tok-7"));

    // Another user's code in the requester's field: refused.
    LogCapture log;
    run(client.getRoomByRoomCode(QStringLiteral("8"), QStringLiteral("55"), QStringLiteral("t")));
    EXPECT_EQ(log.count(QStringLiteral("ERROR: HttpHelp.getRoomByRoomCode() [403]")), 1);

    // Without a token: 401.
    korv::AuthSessionHooks::instance() = {};
    run(client.getRoomByRoomCode(QStringLiteral("7"), QStringLiteral("55"), QStringLiteral("t")));
    EXPECT_EQ(log.count(QStringLiteral("ERROR: HttpHelp.getRoomByRoomCode() [401]")), 1);
}

TEST_F(RestServerChecks, GzipRoutesCompressBothWaysAndPlainAnswersStillRead) {
    HttpHelper client;
    rest.setJson(QStringLiteral("getgroupuserGzip"), Json::array({Json{{"usercode", "5"}, {"groupcode", "100"}}}));
    const auto users = run(client.getGroupUsers(QStringLiteral("100"), QStringLiteral("tag"), QString())).value;
    ASSERT_EQ(users.size(), 1);
    const auto call = rest.lastCall(QStringLiteral("getgroupuserGzip"));
    EXPECT_EQ(call.request.header("Content-Encoding"), QByteArray("gzip"));
    EXPECT_EQ(call.request.header("Accept-Encoding"), QByteArray("gzip"));
    EXPECT_EQ(call.body, (Json{{"groupcode", "100"}, {"usercode", "7"}, {"modifydate", ""}, {"desc", "tag"}}));

    // An answer that arrives decompressed is read as plain JSON.
    rest.enqueue(QStringLiteral("getgroupuserGzip"), Response::json(Json::array({Json{{"usercode", "6"}}})));
    EXPECT_EQ(
        run(client.getGroupUsers(QStringLiteral("100"), QStringLiteral("tag"), QString())).value.value(0).userCode,
        QStringLiteral("6"));
}

// The server masking route over the loopback REST server, and the checks that
// refuse a polished text whose tokens did not survive.
#include <gtest/gtest.h>

#include "lib_data/http_helpers/rest_request.h"
#include "services/ai_service/open_ai_service.h"
#include "services/pii_masking/server_pii_mask.h"
#include "support/rest_fixture.h"

using korv::Json;

namespace server_pii_mask_test {

const QString kRoute = QStringLiteral("api/ai-proxy/assistant/pii/mask");

class ServerMask : public korvtest::RestTest {
protected:
    void SetUp() override {
        RestTest::SetUp();
        korv::AppSettings::instance().setValue(OpenAIService::kAiProxyPortSetting, server.httpsPort());
    }
    QString failureOf(QCoro::Task<ServerPiiMaskResult> task) {
        try {
            run(std::move(task));
        } catch (const ServerPiiMaskUnavailable& e) {
            return e.text();
        }
        return QStringLiteral("no failure");
    }
};

TEST_F(ServerMask, AnAnswerGivesTheMapCategoriesAndFlag) {
    rest.setJson(kRoute, Json{{"masked_text", "전화 [PHONE_1] 주세요"},
                              {"mask_map", Json{{"[PHONE_1]", "010-1234-5678"}, {"[EMPTY_1]", ""}, {"[NUM_1]", 5}}},
                              {"categories", Json::array({Json{{"label", "전화번호"}, {"category", "PHONE"}},
                                                          Json{{"category", "EMAIL"}}, "주소", "주소", Json{{"label", nullptr}}})},
                              {"has_pii", false}});
    const ServerPiiMaskResult r = run(ServerPiiMask::mask(QStringLiteral("전화 010-1234-5678 주세요")));
    EXPECT_EQ(r.maskedText, QStringLiteral("전화 [PHONE_1] 주세요"));
    ASSERT_EQ(r.maskMap.size(), 1);
    EXPECT_EQ(r.values(), QStringList{"010-1234-5678"});
    EXPECT_EQ(r.categories, (QStringList{"전화번호", "EMAIL", "주소"}));
    EXPECT_TRUE(r.hasPii);
    const auto call = rest.lastCall(kRoute);
    EXPECT_EQ(call.request.header("Authorization"), QByteArray("Bearer tok-7"));
    EXPECT_EQ(call.request.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(korv::rest::parseJson(call.request.body), (Json{{"text", "전화 010-1234-5678 주세요"}}));

    rest.setJson(kRoute, Json{{"masked_text", "x"}, {"has_pii", true}});
    EXPECT_TRUE(run(ServerPiiMask::mask(QStringLiteral("x"))).hasPii);
}

TEST_F(ServerMask, EveryFailureIsUnavailableWithItsReason) {
    rest.setStatus(kRoute, 500);
    EXPECT_EQ(failureOf(ServerPiiMask::mask(QStringLiteral("t"))), QStringLiteral("ServerPiiMaskUnavailable(http 500)"));
    for (const Json& body : {Json{{"masked_text", 5}}, Json::object(), Json{{"masked_text", "x"}, {"mask_map", "y"}},
                             Json{{"masked_text", "x"}, {"categories", "y"}}, Json::array({1})}) {
        rest.setJson(kRoute, body);
        EXPECT_TRUE(failureOf(ServerPiiMask::mask(QStringLiteral("t"))).startsWith(QStringLiteral("ServerPiiMaskUnavailable(format: ")))
            << body.dump();
    }
}

TEST_F(ServerMask, AStalledServerEndsAsANetworkFailure) {
    korvtest::TestClock clock;
    rest.enqueue(kRoute, silent());
    QString reason;
    try {
        runPastDeadline(clock, ServerPiiMask::mask(QStringLiteral("t")), kRoute, std::chrono::seconds(21));
    } catch (const ServerPiiMaskUnavailable& e) {
        reason = e.reason();
    }
    EXPECT_TRUE(reason.startsWith(QStringLiteral("network: "))) << reason.toStdString();
}

TEST_F(ServerMask, WithoutAnAccessTokenTheDraftIsNotSent) {
    signOut();
    EXPECT_EQ(failureOf(ServerPiiMask::mask(QStringLiteral("전화 010-1234-5678"))),
              QStringLiteral("ServerPiiMaskUnavailable(network: NoAccessToken)"));
    EXPECT_EQ(rest.count(kRoute), 0);
}

TEST(ServerPiiMaskResult, RestoreCheckedRefusesLostOrInventedTokens) {
    ServerPiiMaskResult r;
    r.maskedText = QStringLiteral("[PHONE_1] and [PHONE_12]");
    r.maskMap = {{QStringLiteral("[PHONE_1]"), QStringLiteral("010-1")}, {QStringLiteral("[PHONE_12]"), QStringLiteral("010-12")},
                 {QStringLiteral("[EMAIL_1]"), QStringLiteral("a@b.cd")}};
    const QString user = QStringLiteral("010-1 and 010-12 [NOTE_1]");
    struct Case {
        const char* returned;
        const char* restored;  // nullptr: refused
    };
    const Case cases[] = {
        {"Polished: [PHONE_12], [PHONE_1].", "Polished: 010-12, 010-1."},
        {"Polished: [PHONE_1].", nullptr},                     // a token was lost
        {"[PHONE_1] [PHONE_12] [ADDR_3]", nullptr},            // an invented token
        {"[PHONE_1] [PHONE_12] [NOTE_1]", "010-1 010-12 [NOTE_1]"},  // the user's own text
        {"[PHONE_1] [PHONE_12] [_X_1]", "010-1 010-12 [_X_1]"},      // not token-shaped
    };
    for (const Case& c : cases) {
        const auto got = r.restoreChecked(QString::fromUtf8(c.returned), user);
        EXPECT_EQ(got, c.restored ? std::optional<QString>(QString::fromUtf8(c.restored)) : std::nullopt) << c.returned;
    }
    const ServerPiiMaskResult empty;
    EXPECT_EQ(empty.restoreChecked(QStringLiteral("[X_1]"), QString()), std::optional<QString>(QStringLiteral("[X_1]")));
}

}  // namespace server_pii_mask_test

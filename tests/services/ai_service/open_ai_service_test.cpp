#include <gtest/gtest.h>

#include "lib_data/http_helpers/rest_request.h"
#include "library_statusManager/notifications_provider.h"
#include "services/ai_service/open_ai_service.h"
#include "support/rest_fixture.h"

using korv::Json;
using korvtest::Response;
using korvtest::RestCall;

namespace {

const QString kRoute = QStringLiteral("api/ai-proxy/schedule/v1/chat/completions");

// Records the pages text the client hands to the schedule parser.
class RecordingContexts : public ScheduleContextSink {
public:
    QStringList seen;
    QString answer;
    QCoro::Task<QString> extractScheduleContexts(QString pagesText) override {
        seen << pagesText;
        co_return answer;
    }
};

class ScheduleClient : public korvtest::RestTest {
protected:
    void SetUp() override {
        RestTest::SetUp();
        korv::AppSettings::instance().setValue(OpenAIService::kAiProxyPortSetting, server.httpsPort());
        ScheduleContextSink::install(&contexts);
    }
    void TearDown() override {
        ScheduleContextSink::install(nullptr);
        RestTest::TearDown();
    }
    korv::rest::Result<QString> ask(const QString& kind, const QStringList& urls,
                                     const QString& message = QStringLiteral("내일 오후 3시 학부모 상담")) {
        OpenAIService service;
        return run(service.getChatGptResponseForKorvSchedule(QStringLiteral("2026-03-02T10:00:00"), message, kind, urls));
    }
    Json lastBody() const { return korv::rest::parseJson(rest.lastCall(kRoute).request.body); }
    RecordingContexts contexts;
};

TEST_F(ScheduleClient, TextRequestGoesToTheProxyWithTokenAndAnswersTheModelText) {
    rest.setJson(kRoute, Json{{"choices", Json::array({Json{{"message", Json{{"content", "[{\"title\":\"상담\"}]"}}}}})}});
    // An image kind without addresses is a text request too.
    for (const QString& kind : {OpenAIService::kText, OpenAIService::kImageUrl}) {
        const auto result = ask(kind, {});
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.value, QStringLiteral("[{\"title\":\"상담\"}]"));
        const RestCall call = rest.lastCall(kRoute);
        EXPECT_EQ(call.request.header("Authorization"), QByteArray("Bearer tok-7"));
        EXPECT_EQ(call.request.header("Content-Type"), QByteArray("application/json"));
        const Json body = lastBody();
        EXPECT_EQ(body["model"], "gpt-4.1-mini");
        EXPECT_EQ(body["messages"][0],
                  (Json{{"role", "system"}, {"content", "You are a helpful schedule-extracting assistant."}}));
        EXPECT_EQ(body["messages"][1]["role"], "user");
        EXPECT_EQ(QString::fromStdString(body["messages"][1]["content"].get<std::string>()),
                  OpenAIService::genPrompt(QStringLiteral("2026-03-02T10:00:00"),
                                           QStringLiteral("내일 오후 3시 학부모 상담"), QString()));
    }
    EXPECT_TRUE(contexts.seen.isEmpty());
}

TEST_F(ScheduleClient, ImageRequestCarriesEveryImageAndJoinsTheTextParts) {
    rest.setJson(kRoute, Json{{"choices", Json::array({Json{{"message",
                                                             Json{{"content", Json::array({
                                                                                  Json{{"type", "text"}, {"text", "A"}},
                                                                                  Json{{"type", "image_url"}},
                                                                                  Json{{"type", "text"}, {"text", "B "}},
                                                                              })}}}}})}});
    const auto result = ask(OpenAIService::kImageUrl, {QStringLiteral("https://x/1.png"), QStringLiteral("https://x/2.png")});
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value, QStringLiteral("A\nB"));
    const Json body = lastBody();
    EXPECT_EQ(body["model"], "gpt-4.1");
    const Json& parts = body["messages"][1]["content"];
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0]["type"], "text");
    EXPECT_EQ(parts[1], (Json{{"type", "image_url"}, {"image_url", Json{{"url", "https://x/1.png"}}}}));
    EXPECT_EQ(parts[2]["image_url"]["url"], "https://x/2.png");
    EXPECT_EQ(body["messages"][0]["content"][0]["type"], "text");
}

TEST_F(ScheduleClient, AFailedModelCallIsAFailureNeverTextAndNothingOfTheMessageIsLogged) {
    korvtest::LogCapture log({DebugArea::SCHEDULE});
    struct Case {
        const char* what;
        Response response;
        korv::rest::Outcome outcome;
    };
    const Case cases[] = {
        {"status 500", Response::json(Json{{"error", "boom"}}, 500), korv::rest::Outcome::refused},
        {"error member", Response::json(Json{{"error", Json{{"message", "quota"}}}}), korv::rest::Outcome::badBody},
        {"no choices", Response::json(Json{{"choices", Json::array()}}), korv::rest::Outcome::badBody},
        {"not JSON", Response::text("<html>", 200), korv::rest::Outcome::badBody},
        {"empty content list",
         Response::json(Json{{"choices", Json::array({Json{{"message", Json{{"content", Json::array()}}}}})}}),
         korv::rest::Outcome::badBody},
    };
    for (const Case& c : cases) {
        rest.setAnswer(kRoute, [r = c.response](const RestCall&) { return r; });
        const auto result = ask(OpenAIService::kText, {}, QStringLiteral("비밀 상담 내용"));
        EXPECT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(result.status.outcome(), c.outcome) << c.what;
        EXPECT_TRUE(result.value.isEmpty()) << c.what;
    }
    // The image request fails the same way.
    rest.setAnswer(kRoute, [](const RestCall&) { return Response::json(Json{{"error", "boom"}}, 500); });
    const auto image = ask(OpenAIService::kImageUrl, {QStringLiteral("https://x/1.png")}, QStringLiteral("비밀 상담 내용"));
    EXPECT_EQ(image.status, korv::rest::Status::refused(500));
    EXPECT_TRUE(log.has(QStringLiteral("[ERROR] OpenAIService.getChatGptResponse()")));
    EXPECT_FALSE(log.has(QStringLiteral("비밀 상담 내용")));
    EXPECT_FALSE(log.has(QStringLiteral("Extract schedule information")));
}

// Staff see a failure in an alert: the token estimate and the status, never
// the message; nobody else sees one, and a success shows none.
TEST_F(ScheduleClient, AFailureIsShownToStaffOnly) {
    QList<std::pair<QString, QString>> alerts;
    NotificationsProvider::setAppAlertPresenter(
        [&](const QString& title, const QString& text) { alerts.append({title, text}); });
    auto& settings = korv::AppSettings::instance();
    const QString message = QStringLiteral("비밀 상담 내용");
    const int estimate = OpenAIService::estimateTokenCountAccurate(
        OpenAIService::genPrompt(QStringLiteral("2026-03-02T10:00:00"), message, QString()));
    rest.setAnswer(kRoute, [](const RestCall&) { return Response::json(Json{{"error", "boom"}}, 500); });

    settings.setValue(korv::AppSettings::kRndList, QStringList{QStringLiteral("8")});
    const auto notStaff = ask(OpenAIService::kText, {}, message);
    EXPECT_TRUE(alerts.isEmpty());

    settings.setValue(korv::AppSettings::kRndList, QStringList{QStringLiteral("7")});
    const auto failed = ask(OpenAIService::kText, {}, message);
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].first, QStringLiteral("notification"));
    EXPECT_EQ(alerts[0].second, QString::number(estimate) + QStringLiteral("토큰 사용.\n일정 확인을 실패했습니다. ") +
                                    failed.status.text());
    EXPECT_FALSE(alerts[0].second.contains(message));

    rest.setJson(kRoute, Json{{"choices", Json::array({Json{{"message", Json{{"content", "[]"}}}}})}});
    EXPECT_TRUE(ask(OpenAIService::kText, {}, message).ok());
    EXPECT_EQ(alerts.size(), 1);
    settings.setValue(korv::AppSettings::kRndList, QStringList{});
    NotificationsProvider::setAppAlertPresenter({});
}

TEST_F(ScheduleClient, LinksWithoutSummariesGiveOneLineBreakEachToTheParser) {
    rest.setJson(QStringLiteral("webextract"), Json::object());  // no summary for any page
    ask(OpenAIService::kTextLink, {QStringLiteral("https://a.example/1"), QStringLiteral("https://b.example/2")});
    EXPECT_EQ(contexts.seen, QStringList{QStringLiteral("\n\n")});
    const QString prompt = QString::fromStdString(lastBody()["messages"][1]["content"].get<std::string>());
    EXPECT_TRUE(prompt.contains(QStringLiteral("- Message: 내일 오후 3시 학부모 상담 \n\n📌 Output format:")));

    contexts.answer = QStringLiteral("3월 5일 현장학습");
    ask(OpenAIService::kTextLink, {QStringLiteral("https://a.example/1")});
    const QString withContexts = QString::fromStdString(lastBody()["messages"][1]["content"].get<std::string>());
    EXPECT_TRUE(withContexts.contains(QStringLiteral("학부모 상담 [3월 5일 현장학습]\n\n")));
}

TEST(ScheduleClientPieces, TokenEstimateAndPromptShape) {
    struct Case {
        QString text;
        int estimate;
    };
    for (const Case& c : {Case{QString(), 1}, Case{QStringLiteral("a b"), 4}, Case{QStringLiteral("   "), 3},
                          Case{QStringLiteral("😀 x"), 4}}) {
        EXPECT_EQ(OpenAIService::estimateTokenCountAccurate(c.text), c.estimate) << c.text.toStdString();
    }
    const QString p = OpenAIService::genPrompt(QStringLiteral("T0"), QStringLiteral("M"), QString());
    EXPECT_TRUE(p.startsWith(QStringLiteral("Extract schedule information from the following message.\n\n- Writing time: T0  \n- Message: M \n\n")));
    EXPECT_TRUE(p.contains(QStringLiteral("- Exclude events starting before writing time (T0).\n\n📌 Output Constraints:")));
    EXPECT_TRUE(p.contains(QStringLiteral("contextually relevant.  \n")));
    EXPECT_TRUE(p.contains(QStringLiteral("\n  \n- textrange")));
    EXPECT_TRUE(p.endsWith(QStringLiteral("Begin.\n")));
}

TEST_F(ScheduleClient, PdfTextIsAskedByTheLinksCode) {
    rest.setJson(QStringLiteral("pdfextract"), Json{{"result", Json{{"result", "  본문  "}}}});
    EXPECT_EQ(run(parser_pdf::extractPdfTextFromZelt(QStringLiteral("file:///viewer?name=a.pdf&code=X42"))),
              QStringLiteral("본문"));
    EXPECT_EQ(rest.lastCall(QStringLiteral("pdfextract")).text("code"), QStringLiteral("X42"));
    EXPECT_EQ(rest.lastCall(QStringLiteral("pdfextract")).text("usercode"), QStringLiteral("7"));
}

}  // namespace

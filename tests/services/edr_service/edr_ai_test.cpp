// Drafting record text through the loopback server's fake model.
#include "services/edr_service/edr_fixture.h"

#include <QFile>

#include "services/edr_service/edr_ai_service.h"
#include "services/edr_service/http_edr_helper.h"
#include "support/log_capture.h"

using korv::Json;

namespace korvtest {
namespace {

QString fixtureText(const char* name) {
    QFile f(QStringLiteral(KORV_SOURCE_DIR "/tests/services/edr_service/fixtures/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(f.readAll());
}

class EdrAiTest : public EdrTest {
protected:
    // Made after the fixture pointed the transport at the loopback server.
    void SetUp() override {
        EdrTest::SetUp();
        http = std::make_unique<HttpEdrHelper>();
        service = std::make_unique<OpenAIServiceForEDR>(*http);
    }
    void TearDown() override {
        service.reset();
        http.reset();
        EdrTest::TearDown();
    }
    std::unique_ptr<HttpEdrHelper> http;
    std::unique_ptr<OpenAIServiceForEDR> service;
    EdrBoxBrief box{QStringLiteral("독서 감상문"), {QStringLiteral("국어"), QStringLiteral("독서")}};
    QString sentText(const char* key) const {
        return QString::fromStdString(store.modelCalls.last().at(key).get<std::string>());
    }
};

TEST_F(EdrAiTest, BothPromptsAreExactlyTheFixtures) {
    EXPECT_EQ(OpenAIServiceForEDR::compositionPrompt(), fixtureText("composition_prompt.txt"));
    EXPECT_EQ(OpenAIServiceForEDR::boxAnalysisPrompt(), fixtureText("box_analysis_prompt.txt"));
}

TEST_F(EdrAiTest, AnAnalysisSendsTheMemoAndPicksItsRouteByTheImages) {
    store.modelAnswer = Json{{"result", "성실하게 참여함"}};
    const EdrAiResult text = run(service->aIAnalysisResultFromBox(box, std::nullopt, std::nullopt, std::nullopt,
                                                            QStringLiteral("발표가 좋았음"), QStringLiteral("요약해줘")));
    EXPECT_TRUE(text.isText());
    EXPECT_EQ(text.text, QStringLiteral("성실하게 참여함"));
    EXPECT_EQ(rest.count(QStringLiteral("api/edr/gpt/chat")), 1);
    EXPECT_EQ(sentText("gptmodelversion"), QStringLiteral("gpt-4.1-mini"));
    EXPECT_EQ(sentText("systemmsg"), fixtureText("box_analysis_prompt.txt") +
                                         QStringLiteral(" . \n- The teacher's additional request must be incorporated. ") +
                                         QString::fromUtf8("\n- Focus especially on the teacher\u2019s memo. "));
    EXPECT_EQ(sentText("usermsg"), QStringLiteral("Assignment title: 독서 감상문\n\nAssignment tags: 국어,독서\n\n"
                                                  "Teacher's request: 요약해줘\n\nTeacher's memo: 발표가 좋았음\n\n"));

    const QStringList pages{QStringLiteral("https://img/1.jpg")};
    run(service->aIAnalysisResultFromBox(box, QStringLiteral("본문"), pages, std::nullopt, std::nullopt, QStringLiteral("r")));
    EXPECT_EQ(rest.count(QStringLiteral("api/edr/gpt/chat/multimodal")), 1);
    EXPECT_EQ(store.modelCalls.last().at("imageurls"), Json::array({"https://img/1.jpg"}));
    EXPECT_FALSE(store.modelCalls.last().contains("gptmodelversion"));
    EXPECT_TRUE(sentText("usermsg").endsWith(QStringLiteral("Assignment Content: 본문\n\n")));
    EXPECT_TRUE(sentText("systemmsg").contains(QStringLiteral("attached as images")));

    // A replacement system text keeps only the notes.
    run(service->aIAnalysisResultFromBox(EdrBoxBrief{QStringLiteral("t"), {}}, std::nullopt, QStringList(),
                                   QStringLiteral("SYSTEM"), std::nullopt, QStringLiteral("r")));
    EXPECT_EQ(sentText("systemmsg"), QStringLiteral("SYSTEM"));
    EXPECT_TRUE(sentText("usermsg").contains(QStringLiteral("Assignment tags: \n\n")));
}

TEST_F(EdrAiTest, ACompositionCarriesTheLimitAndAFailureComesBackMarked) {
    store.modelAnswer = Json{{"result", "다듬은 글"}};
    const EdrAiResult ok = run(service->composeStudentRecordFromDraft(QStringLiteral("[실험] 열심"), 500, QStringLiteral("gpt-4.1"),
                                                                std::nullopt, QStringLiteral("다듬어줘")));
    EXPECT_EQ(ok.kind, EdrAiResult::Kind::text);
    EXPECT_EQ(sentText("usermsg"), QStringLiteral("User request: 다듬어줘\nMake sure the final response does not exceed "
                                                  "500 characters.\n\nThe draft : [실험] 열심"));
    EXPECT_EQ(sentText("systemmsg"), fixtureText("composition_prompt.txt"));

    struct Case {
        const char* what;
        Json body;
        int status;
        const char* contains;
    };
    const Case failures[] = {
        {"server error", Json{{"error", "quota exceeded"}}, 500, "quota exceeded"},
        {"result not text", Json{{"result", Json{{"text", "x"}}}}, 200, "result"},
    };
    for (const Case& c : failures) {
        store.modelAnswer = c.body;
        store.modelStatus = c.status;
        const EdrAiResult r = run(service->composeStudentRecordFromDraft(QStringLiteral("d"), std::nullopt,
                                                                   QStringLiteral("gpt-4.1-mini"), std::nullopt,
                                                                   QStringLiteral("q")));
        EXPECT_TRUE(r.isFailure()) << c.what;
        EXPECT_TRUE(r.text.contains(QLatin1String(c.contains))) << c.what << " " << r.text.toStdString();
    }
    rest.enqueue(QStringLiteral("api/edr/gpt/chat"), Response::html("<html>busy</html>"));
    EXPECT_TRUE(run(service->composeStudentRecordFromDraft(QStringLiteral("d"), std::nullopt, QStringLiteral("m"), std::nullopt,
                                                     QStringLiteral("q")))
                    .isFailure());
    store.modelAnswer = Json::object();
    store.modelStatus = 200;
    EXPECT_EQ(run(service->composeStudentRecordFromDraft(QStringLiteral("d"), std::nullopt, QStringLiteral("m"), std::nullopt,
                                                   QStringLiteral("q")))
                  .kind,
              EdrAiResult::Kind::none);
}

TEST_F(EdrAiTest, LogsCarrySizesButNoPromptsDraftsOrAnswers) {
    LogCapture log({DebugArea::PRINT, DebugArea::EDR});
    store.modelAnswer = Json{{"result", "비밀 답변"}};
    run(service->aIAnalysisResultFromBox(box, QStringLiteral("학생 글 본문"), std::nullopt, std::nullopt,
                                   QStringLiteral("메모 내용"), QStringLiteral("부탁 문구")));
    run(service->composeStudentRecordFromDraft(QStringLiteral("초안 내용"), std::nullopt, QStringLiteral("m"), std::nullopt,
                                         QStringLiteral("부탁 문구")));
    for (const char* secret : {"학생 글 본문", "메모 내용", "부탁 문구", "초안 내용", "비밀 답변", "독서 감상문"}) {
        EXPECT_FALSE(log.has(QString::fromUtf8(secret))) << secret;
    }
}

TEST_F(EdrAiTest, PdfPagesComeFromTheDocumentService) {
    store.pageImages = {QStringLiteral("https://img/p1.jpg"), QStringLiteral("https://img/p2.jpg")};
    EXPECT_EQ(run(getConvertedJpgUrlsFromZelt(QStringLiteral("AB12.scan.pdf"))), store.pageImages);
    const RestCall call = rest.lastCall(QStringLiteral("pdfpagestoimages"));
    EXPECT_EQ(call.body.dump(), R"({"usercode":"7","code":"AB12"})");
    rest.enqueue(QStringLiteral("pdfpagestoimages"), Response::json(Json{{"result", Json{{"result", "none"}}}}));
    EXPECT_TRUE(run(getConvertedJpgUrlsFromZelt(QStringLiteral("AB12"))).isEmpty());
}

}  // namespace
}  // namespace korvtest

// The room composer's controller: sends behind one optimistic bubble through
// the real pipeline and list controller (loopback REST, real database and
// preference files), edits, drafts, mentions and the AI polish.
#include <QSignalSpy>

#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_group_provider.h"
#include "models/group_main.h"
#include "platform/preference_store.h"
#include "services/ai_service/open_ai_service.h"
#include "services/chat_room/chat_composer_controller.h"
#include "services/chat_room/chat_message_list_controller.h"
#include "services/chat_send/send_fixture.h"
#include "support/log_capture.h"

using korv::Json;
using korvtest::run;

namespace {

const QString kRoom = QStringLiteral("5");

QCoro::Task<korv::Unit> untilDone(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return korv::Unit{};
}
std::shared_ptr<korv::Signal> started(QCoro::Task<void> task) { return korv::startDetached(untilDone(std::move(task))); }

class ComposerTest : public chatsendtest::SendTest {
protected:
    void SetUp() override {
        SendTest::SetUp();
        chat = groupRoom(kRoom);
        chat->getRoomInfo()->joiningdate = korv::TimePoint{};
        list = std::make_unique<ChatMessageListController>(chat, false);
    }
    void TearDown() override {
        composers.clear();
        list.reset();
        SendTest::TearDown();
    }

    // A composer wired to the list controller as the room screen wires it.
    ChatComposerController& composer(KorvChatDataPtr room = nullptr) {
        composers.push_back(std::make_unique<ChatComposerController>(room ? room : chat, false));
        ChatComposerController& c = *composers.back();
        c.onOptimisticSend = [this](const ChatMessagePtr& m) {
            optimistic << m;
            list->addOptimistic(m);
        };
        c.onRemoveOptimistic = [this](const QString& code) {
            removed << code;
            list->removeOptimistic(code);
        };
        c.onSyncFromDriver = [this] {
            ++syncs;
            list->syncFromDriver();
        };
        return c;
    }
    static void type(ChatComposerController& c, const QString& text) { c.textController().setText(text); }
    QString storedDraft(const QString& room = kRoom) {
        provider().preferenceStore()->waitForBackgroundWrites();
        // A fresh store on the same file: what the next start of the program reads.
        auto reopened = korv::PreferenceStore::open(provider().preferenceStore()->path());
        return reopened->getString(QStringLiteral("recent_input_100_") + room).value_or(QString());
    }
    ChatMessagePtr sentMessage(const QString& code) { return pool().find(code); }

    KorvChatDataPtr chat;
    std::unique_ptr<ChatMessageListController> list;
    std::vector<std::unique_ptr<ChatComposerController>> composers;
    QList<ChatMessagePtr> optimistic;
    QStringList removed;
    int syncs = 0;
};

// ---------------------------------------------------------------- sending

TEST_F(ComposerTest, ASendShowsOneBubbleUnderThePipelinesOneTemporaryCodeAndSettlesIt) {
    auto& c = composer();
    type(c, QStringLiteral("  hello  "));
    run(c.sendText(nullptr));

    ASSERT_EQ(optimistic.size(), 1);
    const QString temp = optimistic.first()->msgcode;
    EXPECT_TRUE(temp.startsWith(QStringLiteral("temporary_code_")));
    EXPECT_EQ(optimistic.first()->rawMessage, QStringLiteral("hello"));
    // The bubble, the outbox entry and the post carry the same one code.
    EXPECT_EQ(routes.lastCall(QStringLiteral("setchatonly")).text("tempcode"), temp);
    EXPECT_EQ(removed, QStringList{temp});
    // One row: the confirmed message, which names the bubble's code.
    ASSERT_EQ(list->messages().size(), 1);
    const ChatMessagePtr landed = list->messages().first();
    EXPECT_FALSE(landed->msgcode.startsWith(QStringLiteral("temporary_code_")));
    EXPECT_EQ(landed->optimisticTempCode.value_or(QString()), temp);
    EXPECT_EQ(sentMessage(landed->msgcode), landed);
    EXPECT_FALSE(c.isSending());
    EXPECT_TRUE(c.textController().text().isEmpty());
    EXPECT_EQ(storedDraft(), QString());

    // Two seconds later the event of the new message is fetched once.
    const int fetchesBefore = routes.count(QStringLiteral("getchateventbymsgcode"));
    clock.advance(std::chrono::seconds(2));
    EXPECT_TRUE(korvtest::waitUntil(
        [&] { return routes.count(QStringLiteral("getchateventbymsgcode")) == fetchesBefore + 1; }));
}

TEST_F(ComposerTest, NothingIsSentForBlankTextWhileSendingOrWhileEditing) {
    auto& c = composer();
    type(c, QStringLiteral("   "));
    run(c.sendText(nullptr));
    EXPECT_EQ(routes.count(QStringLiteral("setchatonly")), 0);
    EXPECT_EQ(c.textController().text(), QStringLiteral("   "));

    auto sent = msg(300, kRoom, QStringLiteral("7"));
    c.enterEdit(sent);
    run(c.sendText(nullptr));
    EXPECT_EQ(routes.count(QStringLiteral("setchatonly")), 0);
    EXPECT_TRUE(optimistic.isEmpty());
}

TEST_F(ComposerTest, FailedSendsLeaveOneFailedBubbleOrPutTheTextBack) {
    // Refused by the server, the real message not there: the bubble stays, failed.
    {
        auto& c = composer();
        routes.enqueue(QStringLiteral("setchatonly"), korvtest::Response::json(Json::object(), 500));
        type(c, QStringLiteral("first"));
        run(c.sendText(nullptr));
        ASSERT_EQ(optimistic.size(), 1);
        EXPECT_TRUE(removed.isEmpty());
        EXPECT_TRUE(optimistic.last()->isFailed);
        // The pipeline's failed copy carries the same code: still one bubble.
        ASSERT_EQ(list->messages().size(), 1);
        EXPECT_EQ(list->messages().first()->msgcode, optimistic.last()->msgcode);
        EXPECT_TRUE(list->messages().first()->isFailed);
    }
    // Outside the group's chat hours: nothing posted, the text comes back, no bubble left.
    {
        auto group = addGroup(QStringLiteral("100"));
        const QTime now = QDateTime::currentDateTimeUtc().time();
        group->available_time_start = now.addSecs(2 * 3600).toString(QStringLiteral("HH:mm"));
        group->available_time_end = now.addSecs(3 * 3600).toString(QStringLiteral("HH:mm"));
        auto& c = composer();
        type(c, QStringLiteral("later"));
        const int posts = routes.count(QStringLiteral("setchatonly"));
        run(c.sendText(nullptr));
        EXPECT_EQ(routes.count(QStringLiteral("setchatonly")), posts);
        EXPECT_EQ(removed, QStringList{optimistic.last()->msgcode});
        EXPECT_EQ(c.textController().text(), QStringLiteral("later"));
        EXPECT_EQ(c.textController().selectionBase(), 5);
        EXPECT_EQ(storedDraft(), QStringLiteral("later"));
    }
}

TEST_F(ComposerTest, AReportedFailureWhoseMessageArrivedAnywayRemovesTheBubble) {
    auto& c = composer();
    // The server stored the message but the answer was lost; the socket brought it.
    routes.setAnswer(QStringLiteral("setchatonly"), [this](const korvtest::RestCall&) {
        auto echoed = msg(777, kRoom, QStringLiteral("7"));
        echoed->rawMessage = QStringLiteral("twice");
        chat->messages << echoed;
        return korvtest::Response::json(Json::object(), 500);
    });
    type(c, QStringLiteral("twice"));
    run(c.sendText(nullptr));
    ASSERT_EQ(optimistic.size(), 1);
    EXPECT_EQ(removed, QStringList{optimistic.first()->msgcode});
}

// ---------------------------------------------------------------- drafts

TEST_F(ComposerTest, DraftsSurviveClosingTheRoomAndRestartingAndEditsNeverOverwriteThem) {
    {
        auto& c = composer();
        type(c, QStringLiteral("half a thought "));
        c.dispose();
    }
    // Written off the UI thread, yet on the file for the next start.
    EXPECT_EQ(storedDraft(), QStringLiteral("half a thought "));

    // The program starts again: a new store on the same file, a new room screen.
    provider().setPreferenceStore(korv::PreferenceStore::open(provider().preferenceStore()->path()));
    auto& c = composer();
    EXPECT_EQ(c.textController().text(), QStringLiteral("half a thought "));

    // An edit fills the composer without touching the draft; cancelling brings the draft back.
    auto sent = msg(300, kRoom, QStringLiteral("7"));
    sent->rawMessage = QStringLiteral("old text");
    c.enterEdit(sent);
    EXPECT_EQ(c.textController().text(), QStringLiteral("old text"));
    type(c, QStringLiteral("old text, changed"));
    EXPECT_EQ(storedDraft(), QStringLiteral("half a thought "));
    c.cancelEdit();
    EXPECT_FALSE(c.editingMessage());
    EXPECT_EQ(c.textController().text(), QStringLiteral("half a thought "));
    EXPECT_EQ(storedDraft(), QStringLiteral("half a thought "));

    c.clearInput();
    EXPECT_EQ(storedDraft(), QString());
}

// ---------------------------------------------------------------- editing

TEST_F(ComposerTest, AFailedEditKeepsTheTextAndEditModeASavedOneAppliesEverywhere) {
    auto sent = msg(300, kRoom, QStringLiteral("7"));
    sent->rawMessage = QStringLiteral("old");
    chat->messages << sent;
    pool().append(sent);
    auto& c = composer();
    type(c, QStringLiteral("draft before"));
    c.enterEdit(sent);
    type(c, QStringLiteral("new words"));

    for (const korvtest::Response& refusal :
         {korvtest::Response::json(Json{{"success", false}}), korvtest::Response::json(Json::object(), 500)}) {
        routes.enqueue(QStringLiteral("editchatmessage"), refusal);
        run(c.completeEdit());
        EXPECT_EQ(c.editingMessage(), sent);
        EXPECT_EQ(c.textController().text(), QStringLiteral("new words"));
        EXPECT_EQ(sent->rawMessage, QStringLiteral("old"));
    }

    routes.enqueue(QStringLiteral("editchatmessage"), korvtest::Response::json(Json{{"success", true}}));
    run(c.completeEdit());
    const korvtest::RestCall call = routes.lastCall(QStringLiteral("editchatmessage"));
    EXPECT_EQ(call.text("msgcode"), QStringLiteral("300"));
    EXPECT_EQ(call.text("newmessage"), QStringLiteral("new words"));
    EXPECT_EQ(sent->rawMessage, QStringLiteral("new words"));
    EXPECT_TRUE(sent->isEdited);
    EXPECT_FALSE(c.editingMessage());
    EXPECT_EQ(c.textController().text(), QStringLiteral("draft before"));
}

TEST_F(ComposerTest, EditsThatCannotChangeAnythingEndWithoutARequest) {
    auto& c = composer();
    auto unconfirmed = tempMsg(QStringLiteral("temporary_code_1"), kRoom);
    unconfirmed->rawMessage = QStringLiteral("a");
    auto sent = msg(300, kRoom, QStringLiteral("7"));
    sent->rawMessage = QStringLiteral("same");
    struct Case {
        ChatMessagePtr message;
        QString typed;
    };
    for (const Case& k : {Case{unconfirmed, QStringLiteral("b")}, Case{sent, QStringLiteral(" same ")},
                          Case{sent, QStringLiteral("  ")}}) {
        c.enterEdit(k.message);
        type(c, k.typed);
        run(c.completeEdit());
        EXPECT_FALSE(c.editingMessage()) << k.typed.toStdString();
    }
    EXPECT_EQ(routes.count(QStringLiteral("editchatmessage")), 0);
}

TEST_F(ComposerTest, AMentionIsANameFollowedByASpaceNotByPunctuation) {
    chat->getRoomInfo()->memberCodes = {"7", "8", "9"};
    addPoolUser(QStringLiteral("100"), QStringLiteral("8"), QStringLiteral("Kim"));
    addPoolUser(QStringLiteral("100"), QStringLiteral("9"), QStringLiteral("Lee"));
    auto sent = msg(300, kRoom, QStringLiteral("7"));
    auto& c = composer();
    struct Case {
        const char* text;
        const char* mentions;
    };
    for (const Case& k : {Case{"@Kim hello @Lee and @Kim again", "8,9"}, Case{"@Kim, hello", ""}}) {
        routes.enqueue(QStringLiteral("editchatmessage"), korvtest::Response::json(Json{{"success", true}}));
        sent->rawMessage = QStringLiteral("before");
        c.enterEdit(sent);
        type(c, QString::fromUtf8(k.text));
        run(c.completeEdit());
        EXPECT_EQ(routes.lastCall(QStringLiteral("editchatmessage")).text("mentions"), QString::fromLatin1(k.mentions))
            << k.text;
    }
}

// ---------------------------------------------------------------- polish

// The masking service and the model as a test scripts them.
struct PolishScript {
    std::function<ServerPiiMaskResult(const QString&)> mask = [](const QString& t) {
        ServerPiiMaskResult r;
        r.maskedText = t;
        return r;
    };
    std::function<PolishAnswer(const QString&)> polish = [](const QString& t) {
        return PolishAnswer{QString(), t + QStringLiteral("!")};
    };
    std::optional<bool> confirm;  // none: no dialog expected
    int guides = 0;
    int polishCalls = 0;
    int dialogs = 0;
    QStringList maskedSeen;
    std::shared_ptr<korv::Signal> polishGate;  // when set, the model answers once it completes
};

class ComposerPolishTest : public ComposerTest {
protected:
    ChatComposerController& polisher(PolishScript& s) {
        auto& c = composer();
        auto& h = c.polishHooks();
        h.mask = [&s](QString t) -> QCoro::Task<ServerPiiMaskResult> { co_return s.mask(t); };
        h.polish = [&s](QString t) -> QCoro::Task<PolishAnswer> {
            ++s.polishCalls;
            s.maskedSeen << t;
            if (s.polishGate) co_await s.polishGate->wait();
            co_return s.polish(t);
        };
        h.showFirstUseGuide = [&s](QWidget*) -> QCoro::Task<void> {
            ++s.guides;
            co_return;
        };
        h.confirmPii = [&s](QWidget*, QString, QStringList, QString) -> QCoro::Task<bool> {
            ++s.dialogs;
            co_return s.confirm.value_or(false);
        };
        return c;
    }
    static ServerPiiMaskResult phoneMasked(const QString& text) {
        ServerPiiMaskResult r;
        r.maskedText = QString(text).replace(QStringLiteral("010-1234-5678"), QStringLiteral("[PHONE_1]"));
        r.maskMap = {{QStringLiteral("[PHONE_1]"), QStringLiteral("010-1234-5678")}};
        r.categories = {QStringLiteral("phone")};
        r.hasPii = true;
        return r;
    }
    static QString notice(const ChatComposerController& c) { return c.polishNotice().value_or(QString()); }
    static QString l(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }
};

TEST_F(ComposerPolishTest, TheFirstPressShowsTheGuideOnceAndBlankOrLongTextIsNeverSent) {
    PolishScript s;
    auto& c = polisher(s);
    run(c.triggerPolish(nullptr));
    EXPECT_EQ(s.guides, 1);
    EXPECT_TRUE(getKorvPreferBool(QStringLiteral("ai_polish_first_use_shown"), {}, {}, false));
    run(c.triggerPolish(nullptr));
    EXPECT_EQ(s.guides, 1);

    type(c, QString(1001, QLatin1Char('a')));
    run(c.triggerPolish(nullptr));
    EXPECT_EQ(notice(c), korv_localization::getLocalizedLabelWithParams(QStringLiteral("chat_composer_input_too_long"),
                                                                        {{QStringLiteral("length"), QStringLiteral("1001")}}));
    EXPECT_FALSE(c.polishNoticeIsError());
    clock.advance(std::chrono::seconds(3));
    EXPECT_FALSE(c.polishNotice());
    EXPECT_EQ(s.polishCalls, 0);

    type(c, QString(1000, QLatin1Char('a')));
    run(c.triggerPolish(nullptr));
    EXPECT_EQ(s.polishCalls, 1);
}

TEST_F(ComposerPolishTest, PersonalDataIsMaskedConfirmedAndPutBackOrTheResultIsDropped) {
    const QString text = QStringLiteral("call me at 010-1234-5678 tommorow");
    // Declined: nothing reaches the model.
    {
        PolishScript s;
        s.mask = phoneMasked;
        s.confirm = false;
        auto& c = polisher(s);
        type(c, text);
        run(c.triggerPolish(nullptr));
        EXPECT_EQ(s.dialogs, 1);
        EXPECT_EQ(s.polishCalls, 0);
        EXPECT_FALSE(c.isPolishing());
        EXPECT_FALSE(c.polishNotice());
    }
    // Accepted: the model sees tokens only; the result has the number back.
    {
        PolishScript s;
        s.mask = phoneMasked;
        s.confirm = true;
        s.polish = [](const QString& m) { return PolishAnswer{QStringLiteral("fixed [PHONE_1]"), QString(m).replace(QStringLiteral("tommorow"), QStringLiteral("tomorrow"))}; };
        auto& c = polisher(s);
        type(c, text);
        run(c.triggerPolish(nullptr));
        EXPECT_EQ(s.maskedSeen, QStringList{QStringLiteral("call me at [PHONE_1] tommorow")});
        EXPECT_EQ(c.polishResult().value_or(QString()), QStringLiteral("call me at 010-1234-5678 tomorrow"));
        EXPECT_EQ(c.polishComment().value_or(QString()), QStringLiteral("fixed 010-1234-5678"));
        EXPECT_EQ(c.polishPiiValues(), QStringList{QStringLiteral("010-1234-5678")});
        EXPECT_EQ(c.polishSource(), text);
        // Trailing blanks keep the result; another word drops it.
        type(c, text + QStringLiteral("  "));
        EXPECT_TRUE(c.polishResult());
        type(c, text + QStringLiteral(" x"));
        EXPECT_FALSE(c.polishResult());
        EXPECT_TRUE(c.polishPiiValues().isEmpty());
    }
    // The model lost the token: thrown away, the text as it was.
    {
        PolishScript s;
        s.mask = phoneMasked;
        s.confirm = true;
        s.polish = [](const QString&) { return PolishAnswer{QString(), QStringLiteral("call me tomorrow")}; };
        auto& c = polisher(s);
        type(c, text);
        run(c.triggerPolish(nullptr));
        EXPECT_FALSE(c.polishResult());
        EXPECT_EQ(notice(c), l("this_content_can_t_be"));
        EXPECT_EQ(c.textController().text(), text);
    }
}

TEST_F(ComposerPolishTest, FailuresLeaveTheTextAsItWasAndShowTheirNotice) {
    struct Case {
        const char* what;
        std::function<ServerPiiMaskResult(const QString&)> mask;
        std::function<PolishAnswer(const QString&)> polish;
        QString notice;
        bool isError;
        bool modelCalled;
    };
    const auto unavailable = [](const QString&) -> ServerPiiMaskResult {
        throw ServerPiiMaskUnavailable(QStringLiteral("http 500"));
    };
    const auto plain = PolishScript().mask;
    const Case cases[] = {
        {"mask down", unavailable, {}, l("polish_pii_server_unavailable"), true, false},
        {"nothing to fix", plain, [](const QString&) { return PolishAnswer{QStringLiteral("잘 작성된 내용입니다"), std::nullopt}; },
         QStringLiteral("잘 작성된 내용입니다"), false, true},
        {"model failed", plain, [](const QString&) { return PolishAnswer{}; }, l("this_content_can_t_be"), false, true},
        {"unexpected", plain, [](const QString&) -> PolishAnswer { throw std::runtime_error("boom"); },
         l("an_error_occurred_while_requesting"), true, true},
    };
    for (const Case& k : cases) {
        PolishScript s;
        s.mask = k.mask;
        if (k.polish) s.polish = k.polish;
        auto& c = polisher(s);
        type(c, QStringLiteral("some text"));
        run(c.triggerPolish(nullptr));
        EXPECT_EQ(notice(c), k.notice) << k.what;
        EXPECT_EQ(c.polishNoticeIsError(), k.isError) << k.what;
        EXPECT_EQ(s.polishCalls > 0, k.modelCalled) << k.what;
        EXPECT_FALSE(c.isPolishing()) << k.what;
        EXPECT_FALSE(c.polishResult()) << k.what;
        EXPECT_EQ(c.textController().text(), QStringLiteral("some text")) << k.what;
        clock.advance(std::chrono::seconds(5));
        EXPECT_FALSE(c.polishNotice()) << k.what;
    }
}

TEST_F(ComposerPolishTest, TypingOrCancellingWhileTheModelWorksDropsItsAnswer) {
    for (const bool cancel : {false, true}) {
        PolishScript s;
        s.polishGate = korv::Signal::create();
        auto& c = polisher(s);
        type(c, QStringLiteral("hello wrold"));
        auto running = started(c.triggerPolish(nullptr));
        ASSERT_TRUE(korvtest::waitUntil([&] { return s.polishCalls == 1; }));
        EXPECT_TRUE(c.isPolishing());
        if (cancel) {
            c.cancelPolishing();
            EXPECT_FALSE(c.isPolishing());
        } else {
            type(c, QStringLiteral("hello world"));
        }
        s.polishGate->complete(korv::Unit{});
        ASSERT_TRUE(korvtest::waitUntil([&] { return running->isCompleted(); }));
        EXPECT_FALSE(c.polishResult());
        EXPECT_FALSE(c.polishNotice());
        EXPECT_FALSE(c.isPolishing());
    }
}

TEST_F(ComposerPolishTest, AnAppliedResultBecomesTheTextAndTheDraft) {
    PolishScript s;
    auto& c = polisher(s);
    type(c, QStringLiteral("hi"));
    run(c.triggerPolish(nullptr));
    ASSERT_EQ(c.polishResult().value_or(QString()), QStringLiteral("hi!"));
    c.applyPolishResult();
    EXPECT_EQ(c.textController().text(), QStringLiteral("hi!"));
    EXPECT_EQ(c.textController().selectionBase(), 3);
    EXPECT_FALSE(c.polishResult());
    EXPECT_EQ(c.polishSource(), QStringLiteral("hi!"));
    EXPECT_EQ(storedDraft(), QStringLiteral("hi!"));
}

// ---------------------------------------------------------------- the real clients

TEST_F(ComposerPolishTest, TheServersMaskAndModelPolishWithoutLoggingTheTextOrTheAnswer) {
    korv::AppSettings::instance().setValue(OpenAIService::kAiProxyPortSetting, server.httpsPort());
    const QString secret = QStringLiteral("우리 아이 상담 010-1234-5678");
    routes.setJson(QStringLiteral("api/ai-proxy/assistant/pii/mask"),
                   Json{{"masked_text", "우리 아이 상담 [PHONE_1]"},
                        {"mask_map", Json{{"[PHONE_1]", "010-1234-5678"}, {"[EMPTY_1]", ""}}},
                        {"categories", Json::array({Json{{"label", "전화번호"}, {"category", "PHONE"}}, "PHONE", "PHONE"})},
                        {"has_pii", true}});
    const std::string reply = R"({"polished":"우리 아이의 상담 [PHONE_1]","comment":"조사 추가","profanity":false})";
    routes.setJson(QStringLiteral("api/ai-proxy/assistant/v1/chat/completions"),
                   Json{{"choices", Json::array({Json{{"message", Json{{"content", reply}}}}})}});
    PolishScript s;
    s.confirm = true;
    auto& c = composer();
    c.polishHooks().confirmPii = [&s](QWidget*, QString categories, QStringList, QString) -> QCoro::Task<bool> {
        ++s.dialogs;
        EXPECT_EQ(categories, QStringLiteral("전화번호, PHONE"));
        co_return true;
    };
    setKorvPreferBool(QStringLiteral("ai_polish_first_use_shown"), {}, {}, true);
    korvtest::LogCapture log({DebugArea::AIASSISTANT, DebugArea::CIF, DebugArea::PRINT});
    type(c, secret);
    run(c.triggerPolish(nullptr));

    EXPECT_EQ(routes.lastCall(QStringLiteral("api/ai-proxy/assistant/pii/mask")).text("text"), secret);
    const Json body = korv::rest::parseJson(routes.lastCall(QStringLiteral("api/ai-proxy/assistant/v1/chat/completions")).request.body);
    EXPECT_EQ(body["messages"][1]["content"], "우리 아이 상담 [PHONE_1]");
    EXPECT_EQ(body["response_format"]["type"], "json_object");
    EXPECT_EQ(c.polishResult().value_or(QString()), QStringLiteral("우리 아이의 상담 010-1234-5678"));
    EXPECT_EQ(s.dialogs, 1);
    for (const QString& line : log.lines) {
        EXPECT_FALSE(line.contains(QStringLiteral("상담"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("조사"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("010-1234"))) << line.toStdString();
    }

    // The masking service answering in a wrong form stops the polish before the model.
    const int modelCalls = routes.count(QStringLiteral("api/ai-proxy/assistant/v1/chat/completions"));
    for (const korvtest::Response& bad : {korvtest::Response::json(Json{{"masked_text", 5}}),
                                          korvtest::Response::json(Json::object(), 503)}) {
        routes.enqueue(QStringLiteral("api/ai-proxy/assistant/pii/mask"), bad);
        type(c, QStringLiteral("again ") + secret);
        run(c.triggerPolish(nullptr));
        EXPECT_EQ(c.polishNotice().value_or(QString()), l("polish_pii_server_unavailable"));
    }
    EXPECT_EQ(routes.count(QStringLiteral("api/ai-proxy/assistant/v1/chat/completions")), modelCalls);
}

TEST(PolishReply, AReplyThatIsNotTheAskedJsonIsNeverOfferedAsTheText) {
    struct Case {
        const char* content;
        std::optional<QString> polished;
        QString comment;
    };
    const Case cases[] = {
        {R"({"polished":" good ","comment":"ok","profanity":false})", QStringLiteral("good"), QStringLiteral("ok")},
        {R"({"polished":"","comment":"잘 작성된 내용입니다"})", std::nullopt, QStringLiteral("잘 작성된 내용입니다")},
        {R"({"polished":"x","comment":"bad words","profanity":true})", std::nullopt,
         korv_localization::getLocalizedLabel(QStringLiteral("this_content_can_t_be"))},
        {"Sorry, I can't help with that.", std::nullopt, QString()},
        {"[\"not an object\"]", std::nullopt, QString()},
    };
    for (const Case& k : cases) {
        const PolishAnswer a = ai_text_polish::readReply(QString::fromUtf8(k.content));
        EXPECT_EQ(a.polishedText, k.polished) << k.content;
        EXPECT_EQ(a.comment, k.comment) << k.content;
    }
}

TEST(ServerPiiMaskResultTest, RestoringChecksEveryTokenAndRefusesInventedOnes) {
    ServerPiiMaskResult r;
    r.maskedText = QStringLiteral("[NAME_1] lives at [REF_ADDR_1]");
    r.maskMap = {{QStringLiteral("[NAME_1]"), QStringLiteral("Kim")},
                 {QStringLiteral("[REF_ADDR_1]"), QStringLiteral("Seoul")},
                 {QStringLiteral("[NAME_10]"), QStringLiteral("Park")}};
    struct Case {
        const char* returned;
        const char* userText;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"[NAME_1] lives in [REF_ADDR_1].", "Kim lives at Seoul", QStringLiteral("Kim lives in Seoul.")},
        {"[NAME_1] lives somewhere", "Kim lives at Seoul", std::nullopt},                       // a token lost
        {"[NAME_1] at [REF_ADDR_1] [PHONE_2]", "Kim lives at Seoul", std::nullopt},              // one invented
        {"[NAME_1] at [REF_ADDR_1] [PHONE_2]", "Kim [PHONE_2] at Seoul", QStringLiteral("Kim at Seoul [PHONE_2]")},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(r.restoreChecked(QString::fromUtf8(k.returned), QString::fromUtf8(k.userText)), k.expected) << k.returned;
    }
    // Longer tokens first: [NAME_10] is not read as [NAME_1] followed by 0.
    EXPECT_EQ(r.restore(QStringLiteral("[NAME_10] and [NAME_1]")), QStringLiteral("Park and Kim"));
    ServerPiiMaskResult none;
    EXPECT_EQ(none.restoreChecked(QStringLiteral("[X_1] stays"), QString()), QStringLiteral("[X_1] stays"));
}

}  // namespace

// The composer as the user meets it: keys, the send button, pastes, the
// banners and the polish pieces, on real widgets over the real pipeline
// (loopback REST); pictures of each state in both themes.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMimeData>
#include <QTest>

#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/chat_room/chat_composer_v2.h"
#include "library_widgets/chat_room/chat_polish_widgets.h"
#include "services/chat_room/chat_composer_controller.h"
#include "services/chat_send/send_fixture.h"
#include "support/widget_snapshots.h"

using korv::Json;

namespace {

const QString kRoom = QStringLiteral("5");

class ComposerViewTest : public chatsendtest::SendTest {
protected:
    void SetUp() override {
        SendTest::SetUp();
        chat = groupRoom(kRoom);
        controller = std::make_unique<ChatComposerController>(chat, false);
        ChatComposerV2Config config;
        config.controller = controller.get();
        config.onPasteFiles = [this]() -> QCoro::Task<bool> {
            ++pasteAsks;
            if (pasteGate) co_await pasteGate->wait();
            co_return pasteTakesFiles;
        };
        config.onPickFiles = [this]() -> QCoro::Task<void> {
            ++picks;
            co_return;
        };
        view = std::make_unique<ChatComposerV2>(config);
        view->resize(420, 160);
        view->show();
    }
    void TearDown() override {
        view.reset();
        controller.reset();
        QGuiApplication::clipboard()->clear();
        SendTest::TearDown();
    }
    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(view->inputField(), Qt::Key(k), mods); }
    QString text() const { return controller->textController().text(); }
    void select(int anchor, int position) {
        QTextCursor c = view->inputField()->textCursor();
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        view->inputField()->setTextCursor(c);
    }
    int posts() { return routes.count(QStringLiteral("setchatonly")); }

    KorvChatDataPtr chat;
    std::unique_ptr<ChatComposerController> controller;
    std::unique_ptr<ChatComposerV2> view;
    int pasteAsks = 0;
    int picks = 0;
    bool pasteTakesFiles = false;
    std::shared_ptr<korv::Signal> pasteGate;
};

TEST_F(ComposerViewTest, EnterSendsModifiedEnterBreaksTheLineAndBlanksStay) {
    controller->textController().setText(QStringLiteral("   "));
    key(Qt::Key_Return);
    EXPECT_EQ(posts(), 0);
    EXPECT_EQ(text(), QStringLiteral("   "));
    EXPECT_TRUE(view->clearButtonShown());

    controller->textController().setText(QStringLiteral("abcdef"));
    select(0, 0);
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(text(), QStringLiteral("\nabcdef"));
    EXPECT_EQ(view->inputField()->textCursor().position(), 1);
    // A selection is not replaced: the break goes in at its base.
    controller->textController().setText(QStringLiteral("abcdef"));
    select(2, 5);
    key(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(text(), QStringLiteral("ab\ncdef"));
    // Two modifiers are not bound: the field inserts nothing of ours.
    controller->textController().setText(QStringLiteral("x"));
    key(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(posts(), 0);

    controller->textController().setText(QStringLiteral("hello"));
    key(Qt::Key_Return);
    ASSERT_TRUE(korvtest::waitUntil([&] { return posts() == 1 && !controller->isSending(); }));
    EXPECT_EQ(routes.lastCall(QStringLiteral("setchatonly")).text("message"), QStringLiteral("hello"));
    EXPECT_EQ(text(), QString());
    EXPECT_EQ(view->inputField()->toPlainText(), QString());
}

TEST_F(ComposerViewTest, WhileSendingTheButtonIsDimAndDeafAndEnterDoesNothing) {
    // The answer comes late enough for the test to see the send running.
    routes.setAnswer(QStringLiteral("setchatonly"), [](const korvtest::RestCall&) {
        korvtest::Response r = korvtest::Response::json(Json::object(), 500);
        r.delayBeforeHead = std::chrono::milliseconds(2000);
        return r;
    });
    controller->textController().setText(QStringLiteral("one"));
    view->onSendPressed();
    ASSERT_TRUE(korvtest::waitUntil([&] { return controller->isSending(); }));
    EXPECT_TRUE(view->sendButton()->sending());
    controller->textController().setText(QStringLiteral("two"));
    key(Qt::Key_Return);
    QTest::mouseClick(view->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(korvtest::waitUntil([&] { return !controller->isSending(); }));
    EXPECT_EQ(posts(), 1);
    EXPECT_EQ(text(), QStringLiteral("two"));
}

TEST_F(ComposerViewTest, EditModeTurnsTheButtonIntoACheckAndHidesTheLeadingControls) {
    EXPECT_TRUE(view->leadingControlsShown());
    EXPECT_EQ(view->sendButton()->look(), ChatComposerSendButton::Look::inactive);
    auto sent = msg(300, kRoom, QStringLiteral("7"), QStringLiteral("original"));
    controller->enterEdit(sent);
    EXPECT_FALSE(view->leadingControlsShown());
    EXPECT_EQ(view->sendButton()->look(), ChatComposerSendButton::Look::editing);
    EXPECT_EQ(view->sendButton()->fill(), QColor::fromRgba(0xFFFF9800));
    ASSERT_TRUE(view->part(QStringLiteral("banner-edit")));
    EXPECT_TRUE(view->part(QStringLiteral("banner-edit"))->findChild<ChatPolishTriggerButton*>());
    EXPECT_EQ(view->inputField()->toPlainText(), QStringLiteral("original"));
    // Enter completes the edit whatever the text: unchanged text ends it without a request.
    key(Qt::Key_Return);
    ASSERT_TRUE(korvtest::waitUntil([&] { return !controller->editingMessage(); }));
    EXPECT_EQ(routes.count(QStringLiteral("editchatmessage")), 0);
    EXPECT_FALSE(view->part(QStringLiteral("banner-edit")));

    controller->setReplyTarget(sent);
    ASSERT_TRUE(view->part(QStringLiteral("banner-reply")));
    view->inputField()->setFocus();
    controller->textController().setText(QStringLiteral("yes"));
    EXPECT_EQ(view->sendButton()->look(), ChatComposerSendButton::Look::active);
    EXPECT_EQ(view->sendButton()->fill(), QColor::fromRgba(0xFF1E88E5));
}

TEST_F(ComposerViewTest, PastesTakeFilesFirstThenTextAndRunOneAtATime) {
    QGuiApplication::clipboard()->setText(QStringLiteral("PASTE"));
    controller->textController().setText(QStringLiteral("abcdef"));
    select(1, 4);
    pasteGate = korv::Signal::create();
    key(Qt::Key_V, Qt::ControlModifier);
    key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(pasteAsks, 1);
    pasteGate->complete(korv::Unit{});
    ASSERT_TRUE(korvtest::waitUntil([&] { return !view->isPasting(); }));
    EXPECT_EQ(text(), QStringLiteral("aPASTEef"));
    EXPECT_EQ(view->inputField()->textCursor().position(), 6);

    // The screen took files: no text goes in.
    pasteGate.reset();
    pasteTakesFiles = true;
    key(Qt::Key_V, Qt::MetaModifier);
    ASSERT_TRUE(korvtest::waitUntil([&] { return pasteAsks == 2 && !view->isPasting(); }));
    EXPECT_EQ(text(), QStringLiteral("aPASTEef"));

    // An image on the clipboard puts the unified paste first when the field offers none.
    QGuiApplication::clipboard()->clear();
    auto* image = new QMimeData();
    image->setImageData(QImage(4, 4, QImage::Format_RGB32));
    QGuiApplication::clipboard()->setMimeData(image);
    EXPECT_TRUE(ChatComposerV2::clipboardHasFiles());
    QObject owner;
    const QList<QAction*> actions = view->contextMenuActions(&owner, true);
    ASSERT_FALSE(actions.isEmpty());
    int unified = 0;
    for (QAction* a : actions) unified += a->objectName() == QLatin1String("unified-paste") ? 1 : 0;
    EXPECT_EQ(unified, 1);
}

TEST_F(ComposerViewTest, ThePolishSwitchHidesTriggerNoticeAndResultAndPicturesOfEachState) {
    setKorvPreferBool(QStringLiteral("ai_polish_first_use_shown"), {}, {}, true);
    auto& hooks = controller->polishHooks();
    hooks.mask = [](QString t) -> QCoro::Task<ServerPiiMaskResult> {
        ServerPiiMaskResult r;
        r.maskedText = t;
        co_return r;
    };
    hooks.polish = [](QString) -> QCoro::Task<PolishAnswer> {
        co_return PolishAnswer{QString(), QStringLiteral("Hello, world. See you at 010-1234-5678")};
    };
    controller->textController().setText(QStringLiteral("hello world see you at 010-1234-5678"));
    korvtest::run(controller->triggerPolish(nullptr));
    ASSERT_TRUE(view->part(QStringLiteral("polish-result")));
    controller->dismissPolishNotice();
    EXPECT_TRUE(view->findChild<ChatPolishTriggerButton*>()->isVisible());

    setKorvPreferBool(QStringLiteral("ai_polish_enabled"), {}, {}, false);
    controller->textController().setText(QStringLiteral("hello world see you at 010-1234-5678 "));
    EXPECT_FALSE(view->part(QStringLiteral("polish-result")));
    EXPECT_FALSE(view->findChild<ChatPolishTriggerButton*>()->isVisible());
    setKorvPreferBool(QStringLiteral("ai_polish_enabled"), {}, {}, true);

    // The trigger cancels a running polish; the sparkles come back.
    auto gate = korv::Signal::create();
    hooks.polish = [gate](QString) -> QCoro::Task<PolishAnswer> {
        co_await gate->wait();
        co_return PolishAnswer{};
    };
    auto* trigger = view->findChild<ChatPolishTriggerButton*>();
    controller->textController().setText(QStringLiteral("again"));
    trigger->press();
    ASSERT_TRUE(korvtest::waitUntil([&] { return trigger->showsBusy(); }));
    trigger->press();
    EXPECT_FALSE(trigger->showsBusy());
    EXPECT_EQ(trigger->objectName(), QStringLiteral("polish-idle"));
    gate->complete(korv::Unit{});
    hooks.polish = [](QString) -> QCoro::Task<PolishAnswer> {
        co_return PolishAnswer{QString(), QStringLiteral("Hello, world. See you at 010-1234-5678")};
    };

    // Pictures: plain, with result and notice, editing, replying.
    const auto build = [&](const std::function<void(ChatComposerController&)>& setUp) {
        return [this, setUp]() -> QWidget* {
            auto c = new ChatComposerController(chat, false);
            c->polishHooks() = controller->polishHooks();
            setUp(*c);
            ChatComposerV2Config config;
            config.controller = c;
            auto* w = new ChatComposerV2(config);
            c->setParent(w);
            w->resize(420, w->sizeHint().height());
            return w;
        };
    };
    korvtest::snapshotInBothThemes(QStringLiteral("chat_composer_plain"), build([](ChatComposerController& c) {
        c.textController().setText(QStringLiteral("안녕하세요, 내일 체험학습 준비물 알려주세요"));
    }));
    korvtest::snapshotInBothThemes(QStringLiteral("chat_composer_polish"), build([](ChatComposerController& c) {
        c.textController().setText(QStringLiteral("hello world see you at 010-1234-5678"));
        korvtest::run(c.triggerPolish(nullptr));
        c.textController().setText(QString(1001, QLatin1Char('a')));
        korvtest::run(c.triggerPolish(nullptr));
        c.textController().setText(QStringLiteral("hello world see you at 010-1234-5678"));
        korvtest::run(c.triggerPolish(nullptr));
    }));
    auto sent = msg(300, kRoom, QStringLiteral("7"), QStringLiteral("지난번 공지 수정합니다"));
    korvtest::snapshotInBothThemes(QStringLiteral("chat_composer_edit"),
                                   build([sent](ChatComposerController& c) { c.enterEdit(sent); }));
    korvtest::snapshotInBothThemes(QStringLiteral("chat_composer_reply"), build([sent](ChatComposerController& c) {
        c.setReplyTarget(sent);
    }));
}

// ---------------------------------------------------------------- the diff

TEST(PolishDiff, KeptTokensArePlainOthersChangedAndPersonalDataMarked) {
    using S = PolishSpanStyle;
    struct Case {
        const char* source;
        const char* polished;
        QStringList values;
        QList<PolishDiffSpan> expected;
    };
    const Case cases[] = {
        {"hello world", "hello, world", {}, {{"hello,", S::changed}, {" ", S::plain}, {"world", S::plain}}},
        {"same text", "same text", {}, {{"same", S::plain}, {" ", S::plain}, {"text", S::plain}}},
        // On ties the walk moves along the polished tokens first.
        {"x y", "y x", {}, {{"y", S::plain}, {" ", S::changed}, {"x", S::changed}}},
        {"ab", "a b", {}, {{"a", S::changed}, {" ", S::changed}, {"b", S::changed}}},
        // A restored value is marked wherever it stands, kept tokens included; an empty value marks nothing.
        {"call 010 or 010", "call 010 or 010!", {"010", ""},
         {{"call ", S::plain}, {"010", S::personalData}, {" or ", S::plain}, {"010", S::personalData}, {"!", S::changed}}},
    };
    for (const Case& k : cases) {
        const auto spans = buildPolishDiffSpans(QString::fromUtf8(k.source), QString::fromUtf8(k.polished), k.values);
        EXPECT_EQ(spans, k.expected) << k.source << " -> " << k.polished;
        QString joined;
        for (const auto& s : spans) joined += s.text;
        EXPECT_EQ(joined, QString::fromUtf8(k.polished));
    }
}

TEST(PolishWidgets, TheCommentShowsOnlyWithTheDebugFlagAndNoticesTakeTheirColour) {
    ChatPolishResultBanner banner({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("why"), {}, false});
    banner.show();
    const auto commentShown = [&] {
        for (QLabel* l : banner.findChildren<QLabel*>()) {
            if (l->text() == QLatin1String("why") && l->isVisible()) return true;
        }
        return false;
    };
    EXPECT_FALSE(commentShown());
    setDebugAreaFlag(DebugArea::AIASSISTANT, true);
    banner.setConfig({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("why"), {}, false});
    EXPECT_TRUE(commentShown());
    setDebugAreaFlag(DebugArea::AIASSISTANT, false);

    ChatPolishNoticeBanner error({QStringLiteral("x"), true, false});
    ChatPolishNoticeBanner remark({QStringLiteral("x"), false, false});
    EXPECT_EQ(error.noticeColor(), QColor::fromRgba(0xFFE53935));
    EXPECT_NE(remark.noticeColor(), error.noticeColor());
}

}  // namespace

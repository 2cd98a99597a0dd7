// The older chat bubble as a view: its parts by message kind, its menu, the
// reaction picker and the reply count that opens the thread.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QPushButton>
#include <QVBoxLayout>

#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/bubbles/reaction_sheet.h"
#include "library_widgets/korv_chat_bubble/korv_chat_bubble.h"
#include "library_widgets/bubbles/bubble_list_model.h"
#include "library_widgets/reply_thread/reply_thread_sheet.h"
#include "library_widgets/shell/korv_launchers.h"
#include "models/chat_event.h"
#include "models/chat_message.h"
#include "models/message_pool.h"
#include "models/user.h"
#include "support/task_runner.h"
#include "support/widget_snapshots.h"

namespace {

using namespace korv_chat_bubble;
using korv_localization::getLocalizedLabel;

ChatMessagePtr viewMsg(const QString& code, const QString& text, const QString& user = QStringLiteral("8")) {
    auto m = std::make_shared<ChatMessage>(std::nullopt, text, code, "", "T", "12", "", user,
                                           korv::TimePoint(std::chrono::seconds(1'772'000'000)));
    return m;
}

class RecordingReactions : public bubbles::BubbleReactionSource {
public:
    QList<EmotionGroup> summaryFor(const QString&, const QString&) const override { return groups; }
    QCoro::Task<void> setEmotionAsList(QString method, QString usercode, QString msgcode, QString json, QString roomcode,
                                       QString delYn, QString) override {
        sent << QStringList{method, usercode, msgcode, json, roomcode, delYn}.join('|');
        co_return;
    }
    QList<EmotionGroup> groups;
    QStringList sent;
};

class KorvChatBubbleViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        User me;
        me.userCode = QStringLiteral("7");
        KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(me);
        bubbles::setBubbleReactionSource(&reactions);
    }
    void TearDown() override {
        bubbles::setBubbleReactionSource(nullptr);
        {
            QSet<QString> codes;
            for (const auto& m : pooled) codes.insert(m->msgcode);
            KORV_INTERFACE_PROVIDER::instance().chatMessagePool().removeCodes(codes);
        }
    }
    KorvChatBubbleConfig configFor(ChatMessagePtr m) {
        KorvChatBubbleConfig c;
        c.message = std::move(m);
        c.userInfo = std::make_shared<User>();
        c.timeText = QStringLiteral("09:30");
        c.callbacks.onMoveToMessageEvent = [this](ChatMessagePtr m) { events << "move:" + m->msgcode; };
        c.callbacks.onReplyEvent = [this](ChatMessagePtr m) { events << "reply:" + m->msgcode; };
        c.callbacks.onDeleteEvent = [this](ChatMessagePtr m) { events << "delete:" + m->msgcode; };
        return c;
    }
    RecordingReactions reactions;
    QStringList events;
    std::vector<ChatMessagePtr> pooled;
};

TEST(KorvChatBubbleParts, CallTextsDividersAndReactionChoices) {
    EXPECT_TRUE(isCallText(QStringLiteral("소리콘 통화 03:25")));
    EXPECT_TRUE(isCallText(QStringLiteral("12:30")));
    EXPECT_TRUE(isCallText(QStringLiteral("통화 취소")));
    EXPECT_FALSE(isCallText(QStringLiteral("meet at 12:30")));
    const CallEntry voice = callEntryFor(QStringLiteral("소리콘 통화 03:25"));
    EXPECT_FALSE(voice.video);
    EXPECT_EQ(voice.title, getLocalizedLabel(QStringLiteral("call_voice_label")));
    EXPECT_EQ(voice.subtitle, QStringLiteral("03:25"));
    const CallEntry declined = callEntryFor(QStringLiteral("화면콘 거절"));
    EXPECT_TRUE(declined.video && declined.declined);
    EXPECT_EQ(declined.title, QStringLiteral("화면콘 거절"));
    EXPECT_FALSE(declined.subtitle);
    const CallEntry duration = callEntryFor(QStringLiteral("12:04"));
    EXPECT_TRUE(duration.durationOnly);
    EXPECT_FALSE(duration.subtitle);

    QStringList lines;
    for (int i = 0; i < 25; ++i) lines << QStringLiteral("line");
    EXPECT_FALSE(exceedsMaxLines(lines.join('\n'), 240));
    lines << QStringLiteral("line");
    EXPECT_TRUE(exceedsMaxLines(lines.join('\n'), 240));

    const QDateTime late(QDate(2026, 3, 2), QTime(23, 59));
    EXPECT_TRUE(dateDividerText(late.addSecs(120), late));
    EXPECT_FALSE(dateDividerText(late, late.addSecs(-3600)));
    EXPECT_TRUE(dateDividerText(late, std::nullopt));

    EmotionGroup heart;
    heart.expression = reactionSet()[0];
    heart.usercodes = {QStringLiteral("7")};
    const QStringList offered = offeredReactions({heart}, QStringLiteral("7"));
    ASSERT_EQ(offered.size(), 5);
    EXPECT_EQ(offered[0], QStringLiteral("\U0001F44D"));
    QList<EmotionGroup> all;
    for (const QString& r : reactionSet()) {
        EmotionGroup g;
        g.expression = r;
        g.usercodes = {QStringLiteral("7")};
        all << g;
    }
    EXPECT_TRUE(offeredReactions(all, QStringLiteral("7")).isEmpty());
    EXPECT_EQ(reactionJson(QStringLiteral("\u2705")), QStringLiteral("[{\"expression\":\"\u2705\"}]"));
}

TEST(KorvChatBubbleParts, MenuEntriesFollowTheBubblesModeAndTheMessage) {
    const auto actions = [](const QList<BubbleMenuEntry>& entries) {
        QStringList out;
        for (const auto& e : entries) out << (e.action.isEmpty() ? QStringLiteral("reactions") : e.action);
        return out;
    };
    BubbleMenuFacts filtered;
    filtered.embeddedOrFiltered = true;
    filtered.pictures = 1;
    EXPECT_EQ(actions(bubbleMenuEntries(filtered)), (QStringList{"roomentering", "copy", "download_image"}));

    BubbleMenuFacts own;
    own.mine = true;
    own.pictures = 3;
    own.canEdit = true;
    own.canDelete = true;
    const auto entries = bubbleMenuEntries(own);
    EXPECT_EQ(actions(entries),
              (QStringList{"reactions", "schedule", "reply", "copy", "download_images_all", "edit", "delete"}));
    EXPECT_EQ(entries[1].label, getLocalizedLabel(QStringLiteral("check_schedule")));
    EXPECT_TRUE(entries[4].label.contains(QStringLiteral("3")));
    EXPECT_TRUE(entries.last().endLine);
    EXPECT_FALSE(entries[5].endLine);

    own.scheduleMark = false;
    EXPECT_FALSE(actions(bubbleMenuEntries(own)).contains(QStringLiteral("schedule")));
    own.scheduleMark = true;
    own.hasSchedules = true;
    EXPECT_EQ(bubbleMenuEntries(own)[1].label, getLocalizedLabel(QStringLiteral("register_schedule")));
    own.processing = true;
    EXPECT_FALSE(actions(bubbleMenuEntries(own)).contains(QStringLiteral("schedule")));
}

// The reply count opens the thread of the pooled replies; a message picked
// there is handed to the host's jump.
TEST_F(KorvChatBubbleViewTest, TheReplyCountOpensTheThreadAndAPickJumps) {
    QWidget window;
    window.resize(420, 700);
    auto* layout = new QVBoxLayout(&window);
    auto parent = viewMsg("9600", QStringLiteral("Parent"));
    parent->replyCount = 2;
    auto late = viewMsg("9602", QStringLiteral("second"));
    auto early = viewMsg("9601", QStringLiteral("first"));
    late->parent = early->parent = QStringLiteral("9600");
    for (const auto& m : {parent, late, early}) {
        KORV_INTERFACE_PROVIDER::instance().chatMessagePool().append(m);
        pooled.push_back(m);
    }
    auto* bubble = new KorvChatBubble(configFor(parent), &window);
    layout->addWidget(bubble);
    window.show();
    ASSERT_NE(bubble->replyChip(), nullptr);
    EXPECT_EQ(bubble->replyChip()->text(), QStringLiteral(" 2 ↩"));
    bubble->replyChip()->click();
    reply_thread::ReplyThreadSheet* sheet = nullptr;
    ASSERT_TRUE(korvtest::waitUntil([&] { return (sheet = window.findChild<reply_thread::ReplyThreadSheet*>()) != nullptr; }));
    ASSERT_EQ(sheet->model()->rowCount(), 3);
    EXPECT_EQ(sheet->model()->recordAt(1)->msgcode, QStringLiteral("9601"));
    Q_EMIT sheet->messagePicked(late);
    ASSERT_TRUE(korvtest::waitUntil([&] { return events.contains(QStringLiteral("move:9602")); }));

    // In the assistant's filtered results no reply count is shown.
    KorvChatBubbleConfig filtered = configFor(parent);
    filtered.isAiFilteredMode = true;
    KorvChatBubble plain(filtered);
    EXPECT_EQ(plain.replyChip(), nullptr);
    EXPECT_EQ(plain.menuEntries().first().action, QStringLiteral("roomentering"));
}

TEST_F(KorvChatBubbleViewTest, AReactionIsGivenOnceAndTheRowShowsTheProvidersGroups) {
    auto m = viewMsg("9700", QStringLiteral("hello"));
    EmotionGroup thumbs;
    thumbs.expression = QStringLiteral("\U0001F44D");
    thumbs.usercodes = {QStringLiteral("1"), QStringLiteral("2")};
    reactions.groups = {thumbs};
    QWidget window;
    auto& bubble = *new KorvChatBubble(configFor(m), &window);
    ASSERT_NE(bubble.reactionRow(), nullptr);
    EXPECT_EQ(bubble.reactionRow()->text(), QStringLiteral("\U0001F44D2"));
    window.show();
    bubble.reactionRow()->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return window.findChild<bubbles::BubbleReactionSheetPanel*>() != nullptr; }));
    EXPECT_EQ(window.findChild<bubbles::BubbleReactionSheetPanel*>()->sections().size(), 1);
    korvtest::runTask(bubble.react(reactionSet()[0]));
    EXPECT_EQ(reactions.sent, QStringList{QStringLiteral("insert|7|9700|[{\"expression\":\"\u2764\uFE0F\"}]|12|N")});
}

TEST_F(KorvChatBubbleViewTest, DeletedAndProtectedMessagesOpenNoMenuAndCallsAreEntries) {
    auto deleted = viewMsg("9800", QStringLiteral("gone"));
    deleted->isDeleted = true;
    EXPECT_TRUE(KorvChatBubble(configFor(deleted)).menuEntries().isEmpty());
    auto call = viewMsg("9801", QStringLiteral("12:30"));
    KorvChatBubble callBubble(configFor(call));
    EXPECT_NE(callBubble.callEntry(), nullptr);
    EXPECT_EQ(callBubble.textLabel(), nullptr);
    EXPECT_EQ(callBubble.reactionRow(), nullptr);

    auto file = viewMsg("9802", QString());
    file->msgAttachmentDocuments << korv::Json{{"content_type", "DOCUMENT"},
                                               {"file", "https://h/getfile?code=a"},
                                               {"infomation", {{"filename", "plan.pdf"}, {"filesize", 2048}}}};
    KorvChatBubble fileBubble(configFor(file));
    auto* size = fileBubble.findChild<QLabel*>(QStringLiteral("korvFileSize"));
    ASSERT_NE(size, nullptr);
    EXPECT_TRUE(size->text().contains(QStringLiteral("2.0Kb"))) << size->text().toStdString();
    EXPECT_NE(fileBubble.findChild<QPushButton*>(QStringLiteral("korvFileSave")), nullptr);
    EXPECT_EQ(fileBubble.textLabel(), nullptr);
}

// Looked at: own and other messages, a call, a file card and an over-long text.
TEST_F(KorvChatBubbleViewTest, Snapshot) {
    korvtest::snapshotInBothThemes(QStringLiteral("korv_chat_bubble"), [this]() -> QWidget* {
        auto* page = new QWidget;
        page->resize(420, 1900);
        auto* v = new QVBoxLayout(page);
        auto other = viewMsg("9900", QStringLiteral("Tomorrow's field trip leaves at 8:30. Please bring lunch."));
        other->replyCount = 1;
        auto mine = viewMsg("9901", QStringLiteral("Thank you! 👍"), QStringLiteral("7"));
        mine->isEdited = true;
        auto emoji = viewMsg("9902", QStringLiteral("😆 😆"), QStringLiteral("7"));
        auto call = viewMsg("9903", QStringLiteral("소리콘 통화 03:25"));
        auto file = viewMsg("9904", QString());
        file->msgAttachmentDocuments << korv::Json{{"content_type", "DOCUMENT"},
                                                   {"file", "https://h/getfile?code=a"},
                                                   {"filename", "a.pdf"},
                                                   {"infomation", {{"filename", "trip-plan.pdf"}, {"extension", "pdf"}, {"filesize", 204800}}}};
        QString longText;
        for (int i = 0; i < 30; ++i) longText += QStringLiteral("Line %1 of a long notice\n").arg(i + 1);
        auto longMsg = viewMsg("9905", longText);
        auto linkMsg = viewMsg("9906", QStringLiteral("Newsletter https://school.example/news"));
        for (const auto& [m, own] : std::vector<std::pair<ChatMessagePtr, bool>>{
                 {other, false}, {mine, true}, {emoji, true}, {call, false}, {file, false}, {linkMsg, true},
                 {longMsg, false}}) {
            KorvChatBubbleConfig c = configFor(m);
            if (m == linkMsg) {
                c.linkDatas = {korv::Json{{"url", "https://school.example/news"},
                                          {"homepage", "https://www.school.example"},
                                          {"title", "March newsletter"},
                                          {"description", "Field trip, lunch menu and the spring concert."}}};
            }
            c.isUserSide = own;
            if (m != other) c.previousDateTime = QDateTime::fromSecsSinceEpoch(1'772'000'000);
            v->addWidget(new KorvChatBubble(c, page));
        }
        v->addStretch();
        return page;
    });
}

// The menu opens with the reactions not given yet; a click on the chip runs
// the tap, and a second click while it runs starts nothing.
TEST_F(KorvChatBubbleViewTest, TheMenuOffersTheMissingReactionsAndTheChipRunsItsTapOnce) {
    auto m = viewMsg("9750", QStringLiteral("see you at 3"), QStringLiteral("7"));
    EmotionGroup heart;
    heart.expression = reactionSet()[0];
    heart.usercodes = {QStringLiteral("7")};
    reactions.groups = {heart};
    KorvChatBubble bubble(configFor(m));
    bubble.showPopupMenu(QPoint(10, 10));
    ASSERT_NE(bubble.openMenu(), nullptr);
    const auto buttons = bubble.openMenu()->findChildren<QPushButton*>(QStringLiteral("korvReaction"));
    ASSERT_EQ(buttons.size(), 5);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("\U0001F44D"));
    buttons[0]->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return !reactions.sent.isEmpty(); }));
    EXPECT_TRUE(reactions.sent[0].startsWith(QStringLiteral("insert|7|9750|")));

    // The chip under the bubble, with a scripted model that answers later.
    m->korvSchedule.clear();
    auto answer = korv::Completer<korv::Unit>::create();
    int asked = 0;
    ScheduleAnalysisEnv env;
    env.ask = [&asked, answer](ScheduleRequest) -> QCoro::Task<korv::rest::Result<QString>> {
        ++asked;
        co_await answer->wait();
        co_return korv::rest::Result<QString>::success(QStringLiteral("[]"));
    };
    KorvScheduleChip chip(m, KorvScheduleChip::Placement::overBubble);
    chip.setAnalysisEnv(env);
    chip.resize(24, 24);
    QSignalSpy finished(&chip, &KorvScheduleChip::tapFinished);
    QTest::mouseClick(&chip, Qt::LeftButton);
    ASSERT_TRUE(korvtest::waitUntil([&] { return asked == 1; }));
    EXPECT_TRUE(m->isBusy);
    QTest::mouseClick(&chip, Qt::LeftButton);
    ASSERT_TRUE(korvtest::waitUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(finished[0][0].value<ScheduleTapResult>(), ScheduleTapResult::busy);
    answer->complete(korv::Unit{});
    ASSERT_TRUE(korvtest::waitUntil([&] { return finished.size() == 2; }));
    EXPECT_EQ(finished[1][0].value<ScheduleTapResult>(), ScheduleTapResult::noneFound);
    EXPECT_FALSE(m->isBusy);
    EXPECT_EQ(m->schedulesLoaded, false);
    EXPECT_EQ(asked, 1);
}

class RecordingOpener : public UrlOpener {
public:
    bool canOpen(const QUrl&) override { return true; }
    bool open(const QUrl& url, Mode) override {
        opened << url.toString();
        return succeed;
    }
    QStringList opened;
    bool succeed = true;
};

// The link card opens only web addresses, the home page when the link
// does not open; its image area keeps the preview's aspect within bounds.
TEST_F(KorvChatBubbleViewTest, TheLinkCardOpensWebAddressesOnlyAndSizesItsImage) {
    EXPECT_EQ(linkHostText(QStringLiteral("https://www.school.example/news")), QStringLiteral("school.example/news"));
    EXPECT_NEAR(linkImageHeight(256, korv::Json()), 144, 0.01);
    EXPECT_NEAR(linkImageHeight(256, korv::Json{{"width", 100}, {"height", 1000}}), 162, 0.01);
    EXPECT_NEAR(linkImageHeight(256, korv::Json{{"width", 1000}, {"height", 100}}), 108, 0.01);
    EXPECT_FALSE(webLink(QStringLiteral("javascript:alert(1)")));
    EXPECT_FALSE(webLink(QStringLiteral("file:///etc/passwd")));
    EXPECT_TRUE(webLink(QStringLiteral("https://school.example/a")));

    RecordingOpener opener;
    UrlOpener::setInstance(&opener);
    auto m = viewMsg("9760", QStringLiteral("look"));
    KorvChatBubbleConfig c = configFor(m);
    c.linkDatas = {korv::Json{{"url", "javascript:alert(1)"}, {"homepage", "https://school.example"}, {"title", "News"}}};
    KorvChatBubble bubble(c);
    auto* card = bubble.findChild<QPushButton*>(QStringLiteral("korvBubbleLinkCard"));
    ASSERT_NE(card, nullptr);
    card->click();
    EXPECT_EQ(opener.opened, QStringList{QStringLiteral("https://school.example")});
    UrlOpener::setInstance(nullptr);
}

}  // namespace

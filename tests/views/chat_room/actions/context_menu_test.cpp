// The bubble menu: which rows a message's state allows, that a deletion
// changes the message only once the server confirmed it, and reactions with
// the room's "EMOTION" task.
#include "room_actions_fixture.h"

#include <QTest>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "models/chat_message.h"
#include "library_widgets/bubbles/bubble_delegate.h"
#include "library_widgets/bubbles/bubble_list_model.h"
#include "library_widgets/bubbles/bubble_list_view.h"
#include "library_statusManager/emotion_interface_provider.h"
#include "support/widget_snapshots.h"
#include "views/chat_room/actions/chat_room_action_handler.h"
#include "views/chat_room/actions/chat_context_menu.h"

namespace korvtest {
namespace {

using chat_room_actions::ChatBubbleMenuInput;

class ContextMenuTest : public RoomActionsTest {
protected:
    ChatBubbleMenuInput inputFor(const ChatMessagePtr& m) {
        ChatBubbleMenuInput in;
        in.message = m;
        in.chatData = chat;
        return in;
    }
    static QStringList valuesOf(const ChatBubbleMenuInput& in) {
        QStringList out;
        for (const auto& e : chat_room_actions::chatBubbleMenuEntries(in)) out << e.value;
        return out;
    }
    ChatMessagePtr own(qint64 code) {
        ChatMessagePtr m = roomMsg(code, QStringLiteral("7"));
        m->insertDate = korv::nowMicros();
        return m;
    }
};

TEST_F(ContextMenuTest, RowsFollowTheMessagesState) {
    const QStringList others{"notice", "share", "report"};
    ChatMessagePtr text = roomMsg(1);
    EXPECT_EQ(valuesOf(inputFor(text)), QStringList({"reply", "copy"}) + others);

    ChatBubbleMenuInput bundled = inputFor(text);
    bundled.bundleCopyText = QStringLiteral("a\nb");
    EXPECT_EQ(valuesOf(bundled), QStringList({"reply", "copy", "copy_bundle"}) + others);

    ChatMessagePtr one = roomMsg(2);
    one->msgAttachmentImages << image(QStringLiteral("https://f/1.jpg"));
    ChatBubbleMenuInput clustered = inputFor(one);
    clustered.clusterMembers = QList<ChatMessagePtr>{one, roomMsg(3), roomMsg(4)};
    EXPECT_EQ(valuesOf(clustered), QStringList({"reply", "copy", "download_image", "download_cluster_images"}) + others);
    EXPECT_TRUE(chat_room_actions::chatBubbleMenuEntries(clustered)[3].label.contains(QLatin1Char('3')));

    ChatMessagePtr two = roomMsg(5);
    two->msgAttachmentImages << image(QStringLiteral("https://f/1.jpg")) << image(QStringLiteral("https://f/2.jpg"));
    EXPECT_EQ(valuesOf(inputFor(two)),
              QStringList({"reply", "copy", "download_images_all", "download_images_zip"}) + others);

    ChatMessagePtr mine = own(6);
    EXPECT_EQ(valuesOf(inputFor(mine)), QStringList({"reply", "copy", "notice", "share", "schedule", "edit", "delete"}));
    mine->msgAttachmentDocuments << korv::Json{{"file", "https://f/a.pdf"}};
    EXPECT_EQ(valuesOf(inputFor(mine)), QStringList({"reply", "copy", "notice", "share", "schedule", "delete"}));

    // Three days on, own messages can be neither edited nor deleted, unless they hold personal data.
    ChatMessagePtr old = roomMsg(7, QStringLiteral("7"));
    EXPECT_EQ(valuesOf(inputFor(old)), QStringList({"reply", "copy", "notice", "share", "schedule"}));
    old->containsPii = true;
    EXPECT_EQ(valuesOf(inputFor(old)).mid(5), QStringList({"edit", "delete"}));

    ChatMessagePtr deleted = own(8);
    deleted->isDeleted = true;
    EXPECT_TRUE(valuesOf(inputFor(deleted)).isEmpty());
}

TEST_F(ContextMenuTest, AnImageCanBeCopiedUnlessItIsBlocked) {
    ChatMessagePtr m = roomMsg(10);
    m->msgAttachmentImages << image(QStringLiteral("a")) << image(QStringLiteral("b"), QStringLiteral("blocked"));
    const struct {
        std::optional<int> index;
        bool copyable;
    } cases[] = {{std::nullopt, true}, {0, true}, {1, false}, {2, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index.value_or(99));
        EXPECT_EQ(chat_room_actions::canCopyMessageImage(*m, c.index), c.copyable);
    }
    m->msgAttachmentImages[0]["nsfw_status"] = "blocked";
    EXPECT_FALSE(chat_room_actions::canCopyMessageImage(*m));
    m->msgAttachmentImages[0]["nsfw_status"] = "ok";
    m->isProtected = true;
    EXPECT_FALSE(chat_room_actions::canCopyMessageImage(*m, 0));
}

TEST_F(ContextMenuTest, OnlyAConfirmedDeletionChangesTheMessage) {
    LogCapture socketLog({DebugArea::SOCKET});
    ChatMessagePtr m = own(123);
    int mutated = 0;
    auto del = [&](ChatMessagePtr message) {
        return runTask(chat_room_actions::confirmAndDeleteChatMessage(&window, message, chat, [&] { ++mutated; }));
    };

    dialogs->answerConfirms = 1;  // the user cancels
    EXPECT_FALSE(del(m));
    EXPECT_EQ(rest.count(QStringLiteral("deletechatmessage")), 0);

    dialogs->answerConfirms = 0;
    const QString failedText = korv_localization::getLocalizedLabel(QStringLiteral("chat_delete_failed"));
    const Response failures[] = {Response::json(korv::Json{{"success", false}, {"error", "not yours"}}),
                                 Response::json(korv::Json::object(), 500)};
    for (const Response& answer : failures) {
        rest.enqueue(QStringLiteral("deletechatmessage"), answer);
        EXPECT_FALSE(del(m));
        EXPECT_FALSE(m->isDeleted);
        EXPECT_EQ(m->message(), QStringLiteral("hi"));
        EXPECT_EQ(snackTexts().last(), failedText);
    }
    EXPECT_EQ(mutated, 0);
    EXPECT_FALSE(socketLog.has(QStringLiteral("MESSAGE_DELETED")));

    ChatMessagePtr temporary = roomMsg(0, QStringLiteral("7"));
    temporary->msgcode = QStringLiteral("temporary_code_1");
    const int requests = rest.count(QStringLiteral("deletechatmessage"));
    EXPECT_FALSE(del(temporary));
    EXPECT_EQ(rest.count(QStringLiteral("deletechatmessage")), requests);

    rest.enqueue(QStringLiteral("deletechatmessage"), Response::json(korv::Json{{"success", true}}));
    EXPECT_TRUE(del(m));
    EXPECT_EQ(rest.lastCall(QStringLiteral("deletechatmessage")).text("msgcode"), QStringLiteral("123"));
    EXPECT_TRUE(m->isDeleted);
    EXPECT_TRUE(pool().find(QStringLiteral("123"))->isDeleted);
    EXPECT_EQ(mutated, 1);
    EXPECT_TRUE(waitUntil([&] { return socketLog.has(QStringLiteral("code:MESSAGE_DELETED")); }));
}

TEST_F(ContextMenuTest, AReactionIsSentOnceAndAnnouncedOnlyWhenTaken) {
    LogCapture socketLog({DebugArea::SOCKET});
    ChatMessagePtr m = roomMsg(200);
    EXPECT_FALSE(runTask(chat_room_actions::giveChatReaction(QStringLiteral("👍"), m, chat)));
    EXPECT_FALSE(socketLog.has(QStringLiteral("code:EMOTION")));

    const korv::Json row = {{"emotioncode", "1"},        {"parenttype", "MSG"}, {"parentcode", "200"},
                            {"usercode", "7"},           {"del_yn", "N"},       {"origincode", "R1"},
                            {"emotioninfo", R"([{"expression":"👍"}])"}};
    rest.setJson(QStringLiteral("setemotion"), korv::Json::array({row}));
    EXPECT_TRUE(runTask(chat_room_actions::giveChatReaction(QStringLiteral("👍"), m, chat)));
    const RestCall call = rest.lastCall(QStringLiteral("setemotion"));
    EXPECT_EQ(call.text("parenttype"), QStringLiteral("MSG"));
    EXPECT_EQ(call.text("origincode"), QStringLiteral("R1"));
    EXPECT_EQ(korv::Json::parse(call.text("emotioninfo").toStdString()), korv::Json::parse(R"([{"expression":"👍"}])"));
    EXPECT_TRUE(waitUntil([&] { return socketLog.has(QStringLiteral("code:EMOTION")); }));
    // The server's answer reaches the bubbles through the reaction provider.
    const auto groups = EMOTION_INTERFACE_PROVIDER::instance().getSummaryForMSG(QStringLiteral("R1"), QStringLiteral("200"));
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(groups[0].usercodes, QStringList{QStringLiteral("7")});
    EMOTION_INTERFACE_PROVIDER::instance().clear();
}

TEST_F(ContextMenuTest, AReactionAlreadyGivenCannotBeChosenAgain) {
    ChatMessagePtr m = roomMsg(300);
    chat_room_actions::ChatBubbleMenuPopup popup(true, {QStringLiteral("👍")},
                                                 chat_room_actions::chatBubbleMenuEntries(inputFor(m)), false);
    popup.choose(1);  // 👍
    EXPECT_FALSE(popup.chosen().has_value());
    popup.choose(0);
    EXPECT_EQ(popup.chosen(), QStringLiteral("reaction:❤️"));
    popup.choose(6);  // the first action row
    EXPECT_EQ(popup.chosen(), QStringLiteral("reply"));

    ChatMessagePtr mine = own(301);
    mine->msgAttachmentImages << image(QStringLiteral("a")) << image(QStringLiteral("b"));
    for (const bool dark : {false, true}) {
        ChatBubbleMenuInput in = inputFor(mine);
        chat_room_actions::ChatBubbleMenuPopup shown(true, {QStringLiteral("✅")},
                                                     chat_room_actions::chatBubbleMenuEntries(in), dark);
        shown.resize(shown.sizeHint());
        const QImage picture = renderOnBackground(shown);
        picture.save(widgetSnapshotDir() + (dark ? QStringLiteral("/chat_bubble_menu_dark.png")
                                                 : QStringLiteral("/chat_bubble_menu_light.png")));
        EXPECT_EQ(shown.height(), 2 * 6 + 48 + 40 * static_cast<int>(chat_room_actions::chatBubbleMenuEntries(in).size()));
    }
}

// The Menu key on a bubble of a real list reaches the handler, which opens this
// menu; Escape closes it without an action.
TEST_F(ContextMenuTest, TheMenuKeyOnABubbleOpensTheMenu) {
    ChatMessagePtr m = roomMsg(400);
    chat_room_actions::ChatRoomActionCallbacks cb;
    cb.currentContext = [this] { return &window; };
    cb.findMessage = [this](const QString& code) { return find(code); };
    std::shared_ptr<korv::Signal> menuDone;
    cb.showBubbleMenu = [&](QWidget* ctx, QPoint pos, ChatMessagePtr message, std::optional<int> index) {
        ChatBubbleMenuInput in = inputFor(message);
        in.position = pos;
        in.imageIndex = index;
        menuDone = korv::startDetached([](QWidget* c, ChatBubbleMenuInput i) -> QCoro::Task<korv::Unit> {
            co_await chat_room_actions::showChatBubbleContextMenu(c, std::move(i));
            co_return korv::Unit{};
        }(ctx, std::move(in)));
    };
    chat_room_actions::ChatRoomActionHandlerV2 handler(chat, cb);

    bubbles::BubbleListModel model;
    bubbles::BubbleListView view(&window);
    view.bubbleDelegate()->setHandler(&handler);
    view.setBubbleModel(&model);
    auto record = std::make_shared<ChatBubbleData>();
    record->msgcode = QStringLiteral("400");
    record->roomcode = QStringLiteral("R1");
    record->text = QStringLiteral("hi");
    model.setRecords({record});
    window.resize(400, 300);
    view.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view.setCurrentIndex(model.index(0));
    QTest::keyClick(&view, Qt::Key_Menu);
    ASSERT_TRUE(menuDone);
    ASSERT_TRUE(waitUntil([] { return chat_room_actions::openChatBubbleMenu() != nullptr; }));
    QTest::keyClick(chat_room_actions::openChatBubbleMenu(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return menuDone->isCompleted(); }));
    EXPECT_EQ(rest.count(QStringLiteral("setemotion")), 0);
}

}  // namespace
}  // namespace korvtest

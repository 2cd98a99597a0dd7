// A room of 50,000 messages walked through on a real, fully assembled room
// window against the loopback server: open, scroll to the top of what is
// loaded, receive 100 live messages (most while scrolled up) and go back,
// send a text through the composer and a photo through the room's file
// intake, jump to a message 40,000 back from outside the room; a screenshot
// at each step under
// build/<preset>/widget_snapshots/ (run under Xvfb to see the window itself:
// QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1000x24" <binary>).
#include <iostream>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTest>

#include "lib_data/box_sync/local_data_epoch.h"
#include "library_widgets/chat_room/chat_composer_v2.h"
#include "library_widgets/chat_room/chat_room_file_intake.h"
#include "services/chat_room/chat_attachment_preview.h"
#include "services/chat_room/chat_message_list_controller.h"
#include "services/chat_send/send_fixture.h"
#include "support/pools_over_rest_fixture.h"
#include "support/widget_snapshots.h"
#include "views/chat_room/chat_room_assembly.h"
#include "views/chat_room/chat_room_message_list.h"
#include "views/chat_room/korv_chat_interface_v2.h"

namespace korvtest {
namespace {

QCoro::Task<korv::Unit> walkthroughUnitOf(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return korv::Unit{};
}

// The preview sheet of the file intake: sends what it was shown, one message per file.
struct SendingPreview : ChatAttachmentScreensSink {
    QCoro::Task<std::optional<FilePreviewAnswer>> showPreview(QWidget*, QList<PickedFile> files, ChatPhotoEdit,
                                                              ChatPhotoEditable) override {
        ++shown;
        co_return FilePreviewAnswer{QStringLiteral("send_individual"), files};
    }
    int shown = 0;
};

class ChatRoomWalkthroughTest : public ChatPoolOverRestTest {
protected:
    void SetUp() override {
        ChatPoolOverRestTest::SetUp();
        bumpLocalDataEpoch();
        ChatAttachmentScreensSink::install(&preview);
        chat = addChat(QStringLiteral("77"), QStringLiteral("1"));
        chat->getRoomInfo()->joiningdate = korv::TimePoint{};
        chat->getRoomInfo()->roomname = QStringLiteral("Grade 5 parents");
        chat->getRoomInfo()->overrideRoomName = QStringLiteral("Grade 5 parents");
        chat->getRoomInfo()->private_ = QStringLiteral("0");
        chat->getRoomInfo()->memberCodes = {QStringLiteral("7"), QStringLiteral("8")};
        // The jump waits and the highlight run on real time here, and the upload token is
        // valid for an hour of it.
        korv::Clock::setInstance(nullptr);
        chatsendtest::installUploadToken();
    }
    void TearDown() override {
        chat->getRoomInfo()->lastRead = QStringLiteral("9223372036854775807");
        ChatAttachmentScreensSink::install(nullptr);
        TokenStore::resetForTesting(std::make_shared<korv::MemorySecretStore>());
        ChatPoolOverRestTest::TearDown();
    }
    void add(qint64 code) {
        static const QStringList texts{QStringLiteral("내일 현장체험학습 준비물 안내드립니다."),
                                       QStringLiteral("네 확인했습니다!"),
                                       QStringLiteral("Bus leaves at 8:30 from the main gate."),
                                       QStringLiteral("도시락은 각자 준비해 주세요. 물은 학교에서 나눠 드립니다.")};
        auto m = msg(code, QStringLiteral("77"), code % 4 == 0 ? QStringLiteral("7") : QStringLiteral("8"),
                     texts[code % texts.size()] + QStringLiteral(" #%1").arg(code));
        m->utctime = QStringLiteral("2024-05-01T01:%1:00Z").arg(code % 60, 2, 10, QLatin1Char('0'));
        chat->messages << m;
        pool().append(m);
    }
    void shot(QWidget& w, const char* step) {
        processEvents();
        w.grab().save(widgetSnapshotDir() + QStringLiteral("/chat_room_walkthrough_%1.png").arg(QLatin1String(step)));
    }
    QString writePhoto() {
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor(0x4c, 0x8b, 0xd6));
        const QString path = dir.file(QStringLiteral("field_trip.png"));
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    KorvChatDataPtr chat;
    SendingPreview preview;
};

TEST_F(ChatRoomWalkthroughTest, OpenScrollToTheTopAndBackJumpFarBackReceiveLiveMessagesAndSend) {
    constexpr qint64 kCount = 50000;
    QElapsedTimer seeding;
    seeding.start();
    for (qint64 code = 1; code <= kCount; ++code) add(code);
    std::cout << "[walkthrough] seeded " << kCount << " messages in " << seeding.elapsed() << " ms\n";
    KorvChatInterfaceV2State::Config config;
    config.chatData = chat;
    KorvChatInterfaceV2 screen(config);
    assembleChatRoom(&screen);
    screen.resize(480, 800);
    screen.show();
    ChatRoomMessageList* list = screen.messageList();
    auto& state = screen.state();
    ASSERT_TRUE(waitUntil([&] { return list->rows().rowCount() == 100 && state.entryPositioned(); }));
    const auto lowestOnScreen = [&] {
        int lowest = INT_MAX;
        for (const auto& p : list->itemPositions()) lowest = std::min(lowest, p.index);
        return lowest;
    };
    const auto newestRow = [&] { return list->rows().recordAt(list->rows().rowCount() - 1); };
    ASSERT_TRUE(waitUntil([&] { return lowestOnScreen() == 0; }));
    shot(screen, "1_open");

    // To the top: each arrival at the top loads the next page and keeps the rows in view.
    for (int page = 0; page < 3; ++page) {
        const int before = list->rows().rowCount();
        list->verticalScrollBar()->setValue(0);
        ASSERT_TRUE(waitUntil([&] { return list->rows().rowCount() > before; })) << "page " << page;
    }
    ASSERT_TRUE(waitUntil([&] { return state.awayFromBottom() && screen.jumpButton()->isVisible(); }));
    shot(screen, "2_top");

    // 100 live messages, each on its own: 95 while scrolled up (the view stays, the tiny bubble
    // tells), then, back at the newest message through the jump button, 5 that scroll into view.
    const int lowestBefore = lowestOnScreen();
    QElapsedTimer live;
    live.start();
    for (qint64 code = kCount + 1; code <= kCount + 95; ++code) {
        add(code);
        state.listController()->syncFromDriver();
    }
    processEvents();
    std::cout << "[walkthrough] 95 live messages into a window of " << list->rows().rowCount() << " rows in "
              << live.elapsed() << " ms\n";
    EXPECT_EQ(lowestOnScreen(), lowestBefore + 95);
    EXPECT_EQ(newestRow()->msgcode, QString::number(kCount + 95));
    shot(screen, "3_live_scrolled_up");
    static_cast<QAbstractButton*>(screen.jumpButton())->click();
    ASSERT_TRUE(waitUntil([&] { return lowestOnScreen() == 0 && !state.awayFromBottom(); }));
    for (qint64 code = kCount + 96; code <= kCount + 100; ++code) {
        add(code);
        state.listController()->syncFromDriver();
    }
    ASSERT_TRUE(waitUntil([&] { return newestRow()->msgcode == QString::number(kCount + 100) && lowestOnScreen() == 0; }));
    shot(screen, "4_back_with_live_at_bottom");

    // A text typed into the composer and sent lands once under the server's code.
    auto* composer = screen.findChild<ChatComposerV2*>();
    ASSERT_TRUE(composer);
    const QString text = QStringLiteral("Thank you, see you at the gate!");
    QTest::keyClicks(composer->inputField(), text);
    QTest::mouseClick(composer->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        const auto row = newestRow();
        return row->text == text && !row->msgcode.startsWith(QLatin1String("temporary_code")) && lowestOnScreen() == 0;
    })) << newestRow()->msgcode.toStdString();
    EXPECT_EQ(routes.count(QStringLiteral("setchatonly")), 1);
    EXPECT_EQ(routes.lastCall(QStringLiteral("setchatonly")).text("message"), text);
    EXPECT_TRUE(composer->inputField()->toPlainText().isEmpty());
    shot(screen, "5_sent_text");

    // A photo dropped on the room goes through the preview and the upload and lands as a photo.
    auto* intake = screen.findChild<ChatRoomFileIntake*>();
    ASSERT_TRUE(intake);
    const QString photo = writePhoto();
    auto dropped = korv::startDetached(walkthroughUnitOf(intake->handleDroppedPaths({photo})));
    ASSERT_TRUE(waitUntil([&] {
        const auto row = newestRow();
        return dropped->isCompleted() && !row->msgcode.startsWith(QLatin1String("temporary_code")) &&
               routes.count(QStringLiteral("setchatonly")) == 2 && pool().find(row->msgcode) &&
               !pool().find(row->msgcode)->msgAttachmentImages.isEmpty() && lowestOnScreen() == 0;
    }, std::chrono::seconds(30))) << "preview " << preview.shown << ", flow done " << dropped->isCompleted() << ", posts "
                                  << routes.count(QStringLiteral("setchatonly")) << ", uploads "
                                  << server.requestsTo(QStringLiteral("/upload_multiple_content")).size() << ", newest "
                                  << newestRow()->msgcode.toStdString() << " " << newestRow()->text.toStdString()
                                  << ", lowest on screen " << lowestOnScreen() << ", status " << int(newestRow()->status)
                                  << ", upload answers " << server.requestsTo(QStringLiteral("/upload_multiple_content")).size();
    EXPECT_EQ(preview.shown, 1);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/upload_multiple_content")).size(), 1);
    EXPECT_FALSE(routes.lastCall(QStringLiteral("setchatonly")).text("attachedimages").isEmpty());
    shot(screen, "6_sent_photo");

    // A jump from outside the room to a message 40,000 back.
    const QString target = QString::number(kCount - 40000);
    QElapsedTimer jump;
    jump.start();
    provider().roomJumpHandler(QStringLiteral("77"))(target);
    ASSERT_TRUE(waitUntil([&] { return state.highlightCode() == target; }, std::chrono::seconds(120)));
    std::cout << "[walkthrough] jump 40,000 back highlighted after " << jump.elapsed() << " ms, "
              << list->rows().rowCount() << " of " << state.listController()->messages().size() << " rows shown\n";
    // The screen shows a window of the loaded rows, not all 40,000 of them.
    EXPECT_LE(list->rows().rowCount(), ChatRoomMessageList::kMaxRows);
    const auto codesOnScreen = [&] {
        QStringList codes;
        for (const auto& p : list->itemPositions()) codes << list->codeAtIndex(p.index);
        return codes;
    };
    EXPECT_TRUE(codesOnScreen().contains(target)) << codesOnScreen().join(QLatin1Char(' ')).toStdString();
    shot(screen, "7_jumped_40000_back");

    // Reading on from there both ways moves the window along: the rows on screen stay in
    // order, one message after another, and the window keeps its size.
    // Far back the seeded codes run one after another.
    const auto contiguous = [&](bool byCode) {
        const auto positions = list->itemPositions();
        for (qsizetype i = 1; i < positions.size(); ++i) {
            if (positions[i].index != positions[i - 1].index - 1) return false;
            const qint64 code = list->codeAtIndex(positions[i].index).toLongLong();
            if (byCode && code != list->codeAtIndex(positions[i - 1].index).toLongLong() + 1) return false;
        }
        return !positions.isEmpty();
    };
    const auto lowestCode = [&] { return list->codeAtIndex(lowestOnScreen()).toLongLong(); };
    for (const int direction : {-1, 1}) {
        const qint64 start = lowestCode();
        for (int step = 0; step < 60; ++step) {
            QScrollBar* bar = list->verticalScrollBar();
            bar->setValue(bar->value() + direction * list->viewport()->height());
            processEvents();
            ASSERT_TRUE(contiguous(true)) << "direction " << direction << " step " << step;
            ASSERT_LE(list->rows().rowCount(), ChatRoomMessageList::kMaxRows + ChatRoomMessageList::kEdgeRows);
        }
        // Sixty screens of at least a few messages each: well past one window's end.
        if (direction < 0) EXPECT_LT(lowestCode(), start - ChatRoomMessageList::kMaxRows / 2);
        if (direction > 0) EXPECT_GT(lowestCode(), start + ChatRoomMessageList::kMaxRows / 2);
    }
    shot(screen, "8_read_on_from_the_jump");

    // The jump button goes back to the newest message across the rows left out.
    static_cast<QAbstractButton*>(screen.jumpButton())->click();
    ASSERT_TRUE(waitUntil([&] { return lowestOnScreen() == 0 && !state.awayFromBottom(); }));
    EXPECT_EQ(newestRow()->msgcode, state.listController()->messages().first()->msgcode);
    EXPECT_TRUE(contiguous(false));
    shot(screen, "9_back_to_the_newest");
}

}  // namespace
}  // namespace korvtest

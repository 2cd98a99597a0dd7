// Files dropped on the room or pasted into its composer: what reaches the
// preview and the send, what is reported, and how a pasted image is made
// sendable.
#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/chat_room/chat_room_file_intake.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "platform/async.h"
#include "services/chat_room/chat_attachment_preview.h"
#include "services/chat_send/chat_upload_progress_registry.h"
#include "support/gtest_qt.h"
#include "support/scripted_dialogs.h"
#include "support/session_fixture.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

namespace korvtest {
namespace {

QCoro::Task<korv::Unit> unitOf(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return korv::Unit{};
}

// The preview sheet: records what it was shown and answers when the test releases it.
struct HeldPreview : ChatAttachmentScreensSink {
    QCoro::Task<std::optional<FilePreviewAnswer>> showPreview(QWidget*, QList<PickedFile> files, ChatPhotoEdit,
                                                              ChatPhotoEditable) override {
        previews << files;
        if (hold) co_await hold->wait();
        if (!answerAction) co_return std::nullopt;
        co_return FilePreviewAnswer{*answerAction, files};
    }
    QList<QList<PickedFile>> previews;
    korv::SignalPtr hold;
    std::optional<QString> answerAction;
};

QByteArray encoded(const char* format) {
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return out;
}

class ChatRoomFileIntakeTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ChatAttachmentScreensSink::install(&preview);
        dialogs = ScriptedDialogs::install();
        auto room = std::make_shared<RoomMain>(QStringLiteral("100"), korv::TimePoint{}, korv::TimePoint{},
                                               korv::TimePoint{}, QStringLiteral("55"), QString(), QString(),
                                               QStringLiteral("Room"), QStringLiteral("1"));
        KorvChatData::Init init;
        init.groupCode = QStringLiteral("100");
        init.roomInfo = room;
        chat = KorvChatData::create(init);
        screen = std::make_unique<QWidget>();
        screen->resize(400, 300);
        screen->show();
        ChatRoomFileIntake::Config config;
        config.chatData = chat;
        config.hooks.onOptimisticSend = [this](const ChatMessagePtr&) { ++placeholders; };
        config.hooks.removeOptimistic = [](const QString&) {};
        config.hooks.syncFromDriver = [this] { ++syncs; };
        config.hooks.startSend = [this](QWidget*, KorvChatDataPtr, QList<PickedFile> files, bool bundle) -> QCoro::Task<void> {
            sent << files;
            sentBundle = bundle;
            // Every send fails at once: the placeholders go at the first poll.
            QStringList codes;
            for (const auto& f : files) {
                if (const auto h = ChatUploadProgressRegistry::instance().byPath(f.path)) codes << h->tempCode;
            }
            markOptimisticAborted(codes);
            co_return;
        };
        intake = new ChatRoomFileIntake(screen.get(), config);
    }
    void TearDown() override {
        screen.reset();
        QGuiApplication::clipboard()->clear();
        ScriptedDialogs::uninstall();
        ChatAttachmentScreensSink::install(nullptr);
        SessionTest::TearDown();
    }

    QString file(const QString& name, const QByteArray& bytes = "data") {
        const QString path = dir.file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QStringList names(const QList<PickedFile>& files) {
        QStringList out;
        for (const auto& f : files) out << f.name;
        return out;
    }
    // Presses the button of each alert shown until the task is done.
    template <class T>
    T runAnsweringAlerts(QCoro::Task<T> task) {
        auto done = korv::startDetached(std::move(task));
        EXPECT_TRUE(waitUntil([&] {
            for (const auto& d : dialogs->open(lib_korv_ui::DialogKind::alert)) d->press(0);
            return done->isCompleted();
        }));
        return std::get<1>(done->result());
    }
    QStringList alertTexts() const {
        QStringList out;
        for (const auto& d : dialogs->ofKind(lib_korv_ui::DialogKind::alert)) out << d->request.text;
        return out;
    }

    TempDir dir;
    HeldPreview preview;
    std::shared_ptr<ScriptedDialogs> dialogs;
    KorvChatDataPtr chat;
    std::unique_ptr<QWidget> screen;
    ChatRoomFileIntake* intake = nullptr;
    int placeholders = 0;
    int syncs = 0;
    QList<QList<PickedFile>> sent;
    bool sentBundle = false;
};

TEST_F(ChatRoomFileIntakeTest, ADropPreviewsEachReadableFileOnceAndReportsTheOthers) {
    const QString photo = file(QStringLiteral("PHOTO.JPG"));
    const QString notes = file(QStringLiteral("notes.txt"));
    const QString gone = dir.file(QStringLiteral("deleted.pdf"));
    preview.answerAction = QStringLiteral("send_bundle");

    runAnsweringAlerts(unitOf(intake->handleDroppedPaths({photo, gone, photo, notes})));
    ASSERT_EQ(preview.previews.size(), 1);
    EXPECT_EQ(names(preview.previews.first()), (QStringList{"PHOTO.JPG", "notes.txt"}));
    EXPECT_EQ(preview.previews.first().first().identifier, QStringLiteral("korvani"));
    // The missing file is named to the user, not dropped silently.
    ASSERT_EQ(alertTexts().size(), 1);
    EXPECT_TRUE(alertTexts().first().contains(QStringLiteral("deleted.pdf")));
    // The choice is sent with placeholders and the list rebuilt.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sentBundle);
    EXPECT_EQ(placeholders, 2);  // the picture's and the document's
    EXPECT_EQ(syncs, 1);
}

TEST_F(ChatRoomFileIntakeTest, ADropEventOnTheRoomStartsTheFlowAndASecondOneWaitsForNothing) {
    const QString a = file(QStringLiteral("a.txt"));
    const QString b = file(QStringLiteral("b.txt"));
    preview.hold = korv::Signal::create();
    const auto drop = [&](const QString& path) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(screen.get(), &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(screen.get(), &event);
        return enter.isAccepted() && event.isAccepted();
    };
    EXPECT_TRUE(drop(a));
    ASSERT_TRUE(waitUntil([&] { return preview.previews.size() == 1; }));
    EXPECT_TRUE(intake->previewBusy());
    // A second drop while the first preview is open is ignored.
    drop(b);
    processEvents();
    EXPECT_EQ(preview.previews.size(), 1);
    preview.hold->complete(korv::Unit{});
    ASSERT_TRUE(waitUntil([&] { return !intake->previewBusy(); }));
    EXPECT_TRUE(sent.isEmpty());  // the sheet was closed without a choice
}

TEST_F(ChatRoomFileIntakeTest, PastedFilesAreCappedAndTextIsLeftToTheComposer) {
    QList<QUrl> urls;
    for (int i = 0; i < 40; ++i) urls << QUrl::fromLocalFile(file(QStringLiteral("f%1.txt").arg(i)));
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(mime);
    EXPECT_TRUE(runAnsweringAlerts(intake->handleComposerPasteFiles()));
    ASSERT_EQ(preview.previews.size(), 1);
    EXPECT_EQ(preview.previews.first().size(), 31);

    QGuiApplication::clipboard()->setText(QStringLiteral("just words"));
    EXPECT_FALSE(runAnsweringAlerts(intake->handleComposerPasteFiles()));
    EXPECT_EQ(preview.previews.size(), 1);
}

TEST_F(ChatRoomFileIntakeTest, PastedImagesAreSentAsTheServerReadsThem) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* expectedName;
        bool unchanged;
    };
    const QByteArray webp = QByteArray("RIFF") + QByteArray(4, '\0') + QByteArray("WEBPVP8 ") + QByteArray(8, 'x');
    const QList<Case> cases = {
        {"PNG screenshot", encoded("PNG"), "pasted.png", true},
        {"JPEG", encoded("JPG"), "pasted.jpg", true},
        {"WebP", webp, "pasted.jpg", true},
        {"BMP", encoded("BMP"), "pasted.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preview.previews.clear();
        auto* mime = new QMimeData;
        mime->setData(QStringLiteral("image/x-test"), c.bytes);
        QGuiApplication::clipboard()->setMimeData(mime);
        EXPECT_TRUE(runAnsweringAlerts(intake->handleComposerPasteFiles()));
        ASSERT_EQ(preview.previews.size(), 1);
        const PickedFile pasted = preview.previews.first().first();
        EXPECT_EQ(pasted.name, QString::fromLatin1(c.expectedName));
        QFile f(pasted.path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray written = f.readAll();
        if (c.unchanged) {
            EXPECT_EQ(written, c.bytes);
        } else {
            EXPECT_TRUE(ChatRoomFileIntake::isServerReadableImage(written));
            EXPECT_EQ(QImage::fromData(written).size(), QSize(6, 4));
        }
        EXPECT_TRUE(QFileInfo(pasted.path).dir().dirName().startsWith(QStringLiteral("korv-chat-paste-")));
    }
}

TEST_F(ChatRoomFileIntakeTest, AnImageNoCodecReadsIsReportedAndTheRequestGatesEveryStep) {
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("image/x-test"), QByteArray("not an image at all"));
    QGuiApplication::clipboard()->setMimeData(mime);
    EXPECT_TRUE(runAnsweringAlerts(intake->handleComposerPasteFiles()));
    EXPECT_TRUE(preview.previews.isEmpty());
    EXPECT_EQ(alertTexts(), QStringList{korv_localization::getLocalizedLabel(QStringLiteral("chatroom_paste_unsupported"))});

    // A page over the room: the drop shows no preview.
    screen->hide();
    runAnsweringAlerts(unitOf(intake->handleDroppedPaths({file(QStringLiteral("x.txt"))})));
    EXPECT_TRUE(preview.previews.isEmpty());
    screen->show();
    // The user switched groups while the sheet was open: nothing is sent.
    preview.answerAction = QStringLiteral("send_individual");
    preview.hold = korv::Signal::create();
    auto flow = korv::startDetached(unitOf(intake->handleDroppedPaths({file(QStringLiteral("y.txt"))})));
    ASSERT_TRUE(waitUntil([&] { return preview.previews.size() == 1; }));
    signIn(QStringLiteral("7"), QStringLiteral("200"), QStringLiteral("1"));
    preview.hold->complete(korv::Unit{});
    ASSERT_TRUE(waitUntil([&] { return flow->isCompleted(); }));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_FALSE(intake->previewBusy());
}

}  // namespace
}  // namespace korvtest

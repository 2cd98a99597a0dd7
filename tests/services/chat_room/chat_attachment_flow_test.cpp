// The room's attachment flow: placeholders for a send, their progress
// handles, the poll that removes them once the pipeline's own message is in
// the room, and the preview request that every later step of a flow checks.
#include <stdlib.h>

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QWidget>

#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/localization/korv_localization.h"
#include "services/chat_room/chat_attachment_handler.h"
#include "services/chat_room/chat_attachment_preview.h"
#include "services/chat_send/chat_upload_progress_registry.h"
#include "services/media_viewer/media_staging.h"
#include "support/pools_over_rest_fixture.h"

using korv::Json;
using namespace std::chrono_literals;

namespace korvtest {
namespace {

QCoro::Task<korv::Unit> asUnit(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return korv::Unit{};
}

struct FakeAttachmentScreens : ChatAttachmentScreensSink {
    QCoro::Task<std::optional<FilePreviewAnswer>> showPreview(QWidget*, QList<PickedFile> files, ChatPhotoEdit edit,
                                                              ChatPhotoEditable canEdit) override {
        previews << files;
        editAction = edit;
        if (duringPreview) duringPreview();
        // Edits made in the sheet, each of the first file; a later one replaces an earlier.
        QList<PickedFile> made;
        for (const QString& path : sheetEdits) {
            edited = path;
            QCoro::Task<std::optional<PickedFile>> editing = edit(files.first());
            const std::optional<PickedFile> one = co_await std::move(editing);
            if (one) made << *one;
        }
        if (answerWithEdits) co_return answerWithEdits(made);
        co_return answer;
    }
    QCoro::Task<std::optional<QString>> editPhoto(QWidget*, QString, std::function<bool()>) override {
        co_return edited;
    }
    QList<QList<PickedFile>> previews;
    std::optional<FilePreviewAnswer> answer;
    std::function<void()> duringPreview;
    ChatPhotoEdit editAction;
    std::optional<QString> edited;
    QStringList sheetEdits;
    std::function<std::optional<FilePreviewAnswer>(const QList<PickedFile>&)> answerWithEdits;
};

class ChatAttachmentFlowTest : public ChatPoolOverRestTest {
protected:
    void SetUp() override {
        ChatPoolOverRestTest::SetUp();
        ChatUploadProgressRegistry::instance().clear();
        ChatAttachmentScreensSink::install(&screens);
        chat = addChat(QStringLiteral("55"), QStringLiteral("1"));
        screen = std::make_unique<QWidget>();
        screen->show();
        hooks.onOptimisticSend = [this](const ChatMessagePtr& m) { shown << m; };
        hooks.removeOptimistic = [this](const QString& code) { removed << code; };
        hooks.syncFromDriver = [this] { ++syncs; };
        hooks.startSend = [this](QWidget*, KorvChatDataPtr, QList<PickedFile> files, bool bundle) -> QCoro::Task<void> {
            sends << files;
            bundles << bundle;
            if (onSend) onSend(files);
            co_return;
        };
    }
    void TearDown() override {
        ChatAttachmentScreensSink::install(nullptr);
        ChatUploadProgressRegistry::instance().clear();
        screen.reset();
        ChatPoolOverRestTest::TearDown();
    }

    static QList<PickedFile> docs(int n, qint64 size) {
        QList<PickedFile> out;
        for (int i = 0; i < n; ++i) out << PickedFile{QStringLiteral("/tmp/d%1.pdf").arg(i), QStringLiteral("d%1.pdf").arg(i), size, {}};
        return out;
    }
    QString writeImage(const QString& name, int w, int h) {
        const QString path = dir.file(name);
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    static PickedFile fileAt(const QString& path, const QString& name) {
        return PickedFile{path, name, QFileInfo(path).size(), QStringLiteral("korvani")};
    }
    // The code the pipeline would find for a file by its path.
    static QString tempCodeOf(const PickedFile& f) {
        const auto h = ChatUploadProgressRegistry::instance().byPath(f.path);
        return h ? h->tempCode : QString();
    }
    // Runs the send to its end, moving the clock one poll at a time.
    void sendToEnd(QList<PickedFile> files, bool bundle = false) {
        auto done = korv::startDetached(asUnit(sendAttachmentsWithOptimistic(screen.get(), chat, files, bundle, hooks)));
        for (int polls = 0; polls < 400 && !done->isCompleted(); ++polls) {
            processEvents();
            clock.advance(400ms);
        }
        ASSERT_TRUE(waitUntil([&] { return done->isCompleted(); }));
        if (done->hasError()) std::rethrow_exception(std::get<2>(done->result()));
    }
    static QStringList codes(const QList<ChatMessagePtr>& list) {
        QStringList out;
        for (const auto& m : list) out << m->msgcode;
        return out;
    }

    FakeAttachmentScreens screens;
    KorvChatDataPtr chat;
    std::unique_ptr<QWidget> screen;
    OptimisticAttachmentHooks hooks;
    QList<ChatMessagePtr> shown;
    QStringList removed;
    int syncs = 0;
    QList<QList<PickedFile>> sends;
    QList<bool> bundles;
    std::function<void(const QList<PickedFile>&)> onSend;
};

TEST_F(ChatAttachmentFlowTest, LimitsDecideWhetherPlaceholdersAreShown) {
    struct Case {
        const char* name;
        QList<PickedFile> files;
        int placeholders;
    };
    const QList<Case> cases = {
        {"30 files", docs(30, 10), 30},
        {"31 files", docs(31, 10), 0},
        {"exactly the byte limit", docs(2, 150051200), 2},
        {"one byte over", {PickedFile{"/a.pdf", "a.pdf", 150051200, {}}, PickedFile{"/b.pdf", "b.pdf", 150051201, {}}}, 0},
        {"nothing", {}, 0},
    };
    // The pipeline reports every send aborted: each placeholder goes at the first poll.
    onSend = [](const QList<PickedFile>& files) {
        QStringList aborted;
        for (const auto& f : files) aborted << tempCodeOf(f);
        aborted.removeAll(QString());
        markOptimisticAborted(aborted);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        removed.clear();
        sends.clear();
        sendToEnd(c.files);
        EXPECT_EQ(shown.size(), c.placeholders);
        // The pipeline always gets the whole list; over a limit it shows its own alert.
        ASSERT_EQ(sends.size(), 1);
        EXPECT_EQ(sends.first().size(), c.files.size());
        for (const auto& m : shown) EXPECT_TRUE(removed.contains(m->msgcode));
        EXPECT_TRUE(ChatUploadProgressRegistry::instance().abortedOptimisticTempCodes().isEmpty());
    }
}

TEST_F(ChatAttachmentFlowTest, FilesAreClassifiedByTheirLowerCasedExtension) {
    using chat_attachment_handler::classifyForOptimistic;
    const auto f = [](const char* name) { return PickedFile{QString("/x/") + name, name, 1, {}}; };
    const auto c = classifyForOptimistic({f("report.docx"), f("clip.MOV"), f("photo.JPG"), f("notes.pdf"), f("zip"),
                                          f("song.m4a"), f("a.tar.zip"), f("setup.exe"), f("pic.svg")});
    const auto names = [](const QList<PickedFile>& l) {
        QStringList out;
        for (const auto& p : l) out << p.name;
        return out;
    };
    EXPECT_EQ(names(c.images), (QStringList{"photo.JPG", "pic.svg"}));
    EXPECT_EQ(names(c.videos), QStringList{"clip.MOV"});
    EXPECT_EQ(names(c.documents), QStringList{"notes.pdf"});
    // A name without a dot is classified by the whole name.
    EXPECT_EQ(names(c.archives), (QStringList{"zip", "a.tar.zip"}));
    EXPECT_EQ(names(c.sounds), QStringList{"song.m4a"});
    EXPECT_EQ(names(c.executeables), QStringList{"setup.exe"});
    EXPECT_EQ(names(c.undefineds), QStringList{"report.docx"});
}

TEST_F(ChatAttachmentFlowTest, PlaceholdersComeInKindOrderWithTheirAttachmentMaps) {
    const PickedFile a = fileAt(writeImage("a.png", 40, 30), "a.png");
    const PickedFile b = fileAt(writeImage("b.png", 10, 20), "b.png");
    const PickedFile svg{dir.file("c.svg"), "c.svg", 5, QStringLiteral("korvani")};
    const PickedFile pdf{"/docs/r.pdf", "r.pdf", 7, QStringLiteral("korvani")};
    const PickedFile mov{"/clips/m.mov", "m.mov", 9, QStringLiteral("korvani")};
    const QList<PickedFile> picked{pdf, a, mov, b, svg};

    auto bundled = run(chat_attachment_handler::buildOptimisticTemps(
        chat, chat_attachment_handler::classifyForOptimistic(picked), true));
    ASSERT_EQ(bundled.size(), 3);
    const ChatMessage& photos = *bundled[0].message;
    EXPECT_TRUE(photos.msgcode.startsWith(QStringLiteral("temporary_code_")));
    EXPECT_EQ(photos.rawMessage, korv_localization::getLocalizedLabel(QStringLiteral("photo")));
    EXPECT_EQ(photos.usercode, QStringLiteral("7"));
    EXPECT_EQ(photos.roomcode, QStringLiteral("55"));
    EXPECT_TRUE(photos.isUserSide);
    ASSERT_EQ(photos.msgAttachmentImages.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const Json& m = photos.msgAttachmentImages[i];
        EXPECT_EQ(m["fileindex"], i);
        EXPECT_EQ(m["index"], 0);
        EXPECT_EQ(m["msgcode"], "undefined");
        EXPECT_EQ(m["infomation"]["content_type"], "IMAGE");
    }
    EXPECT_EQ(photos.msgAttachmentImages[0]["infomation"]["imagesize"], Json::array({40.0, 30.0}));
    EXPECT_FALSE(photos.msgAttachmentImages[2]["infomation"].contains("imagesize"));  // svg
    EXPECT_EQ(photos.msgAttachmentImages[1]["infomation"]["filename"], "b.png");
    EXPECT_EQ(photos.msgAttachmentImages[1]["infomation"]["extension"], "png");

    const ChatMessage& video = *bundled[1].message;
    ASSERT_EQ(video.msgAttachmentVideos.size(), 1);
    EXPECT_EQ(video.msgAttachmentVideos[0]["content_type"], "VIDEO");
    EXPECT_EQ(video.msgAttachmentVideos[0]["index"], 9999999);
    EXPECT_EQ(video.rawMessage, korv_localization::getLocalizedLabel(QStringLiteral("video_2")));
    EXPECT_EQ(bundled[2].message->msgAttachmentDocuments[0]["file"], "/docs/r.pdf");
    EXPECT_EQ(chat_attachment_handler::tempFilePaths(*bundled[2].message), QStringList{"/docs/r.pdf"});

    // Without the bundle flag, one placeholder per picture.
    auto single = run(chat_attachment_handler::buildOptimisticTemps(
        chat, chat_attachment_handler::classifyForOptimistic(picked), false));
    EXPECT_EQ(single.size(), 5);
    EXPECT_EQ(single[1].message->msgAttachmentImages[0]["fileindex"], 1);
    // One picture with the bundle flag is still one placeholder.
    EXPECT_EQ(run(chat_attachment_handler::buildOptimisticTemps(
                      chat, chat_attachment_handler::classifyForOptimistic({a}), true))
                  .size(),
              1);
}

TEST_F(ChatAttachmentFlowTest, ASettledPlaceholderGoesAtTheNextPollAndItsEventIsFetchedLate) {
    const QList<PickedFile> files = docs(2, 10);
    QStringList codesSent;
    // The pipeline's message for the first file already has its server code;
    // the second one still carries a temporary code.
    onSend = [&](const QList<PickedFile>& sent) {
        for (int i = 0; i < sent.size(); ++i) {
            const QString temp = tempCodeOf(sent[i]);
            codesSent << temp;
            auto m = msg(i == 0 ? 900 : 0, QStringLiteral("55"));
            if (i == 1) m->msgcode = QStringLiteral("temporary_code_pipeline");
            m->optimisticTempCode = temp;
            pool().append(m);
        }
    };
    sendToEnd(files);
    EXPECT_EQ(shown.size(), 2);
    // Removed at the first poll, and once more by the clean-up (a no-op for the list).
    QStringList atPoll = removed.mid(0, 2);
    atPoll.sort();
    codesSent.sort();
    EXPECT_EQ(atPoll, codesSent);
    // Both settled at the first poll; the handles are gone.
    for (const QString& code : codesSent) EXPECT_EQ(ChatUploadProgressRegistry::instance().byTempCode(code), nullptr);
    for (const auto& f : files) EXPECT_EQ(ChatUploadProgressRegistry::instance().byPath(f.path), nullptr);

    // Two seconds later, one event fetch: for the server code only.
    clock.advance(1900ms);
    processEvents();
    EXPECT_EQ(routes.count(QStringLiteral("getchateventbymsgcode")), 0);
    clock.advance(100ms);
    ASSERT_TRUE(waitUntil([&] { return routes.count(QStringLiteral("getchateventbymsgcode")) == 1; }));
    EXPECT_EQ(routes.lastCall(QStringLiteral("getchateventbymsgcode")).text("msgcode"), QStringLiteral("900"));
}

TEST_F(ChatAttachmentFlowTest, DelayedUploadsGetANoticeUnlessTheyShowAStatusAlready) {
    const QList<PickedFile> files = docs(2, 10);
    QStringList temps;
    onSend = [&](const QList<PickedFile>& sent) {
        for (const auto& f : sent) temps << tempCodeOf(f);
        ChatUploadProgressRegistry::instance().byTempCode(temps[1])->statusText.setValue(QStringLiteral("Waiting"));
    };
    auto done = korv::startDetached(asUnit(sendAttachmentsWithOptimistic(screen.get(), chat, files, false, hooks)));
    ASSERT_TRUE(waitUntil([&] { return temps.size() == 2; }));
    const auto first = ChatUploadProgressRegistry::instance().byTempCode(temps[0]);
    const auto second = ChatUploadProgressRegistry::instance().byTempCode(temps[1]);
    clock.advance(29600ms);
    EXPECT_FALSE(first->statusText.value().has_value());
    clock.advance(400ms);
    EXPECT_EQ(first->statusText.value(),
              korv_localization::getLocalizedLabel(QStringLiteral("upload_is_delayed_please_check")));
    EXPECT_EQ(second->statusText.value(), QStringLiteral("Waiting"));

    // Nothing settles: at the deadline the placeholders go and nothing is resent.
    clock.advance(91s);
    ASSERT_TRUE(waitUntil([&] { return done->isCompleted(); }));
    EXPECT_EQ(removed.size(), 2);
    EXPECT_EQ(sends.size(), 1);
}

TEST_F(ChatAttachmentFlowTest, ClosingTheRoomOrSwitchingSessionsStopsThePollAndRemovesThePlaceholders) {
    for (const bool closeScreen : {true, false}) {
        SCOPED_TRACE(closeScreen ? "screen closed" : "local data flushed");
        if (!screen) {
            screen = std::make_unique<QWidget>();
            screen->show();
        }
        shown.clear();
        removed.clear();
        auto done = korv::startDetached(asUnit(sendAttachmentsWithOptimistic(screen.get(), chat, docs(1, 10), false, hooks)));
        ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
        clock.advance(400ms);
        if (closeScreen) {
            screen.reset();
        } else {
            bumpLocalDataEpoch();
        }
        clock.advance(400ms);
        ASSERT_TRUE(waitUntil([&] { return done->isCompleted(); }));
        EXPECT_EQ(removed, QStringList{shown.first()->msgcode});
        EXPECT_EQ(ChatUploadProgressRegistry::instance().byTempCode(shown.first()->msgcode), nullptr);
    }
}

TEST_F(ChatAttachmentFlowTest, APipelineErrorRemovesThePlaceholdersAndPassesOn) {
    onSend = [](const QList<PickedFile>&) { throw std::runtime_error("pipeline broke"); };
    EXPECT_THROW(sendToEnd(docs(2, 10)), std::runtime_error);
    EXPECT_EQ(removed.size(), 2);
}

TEST_F(ChatAttachmentFlowTest, AResendOfPathsThatAreAllGoneShowsNothing) {
    EXPECT_FALSE(run(retryAttachmentPaths(screen.get(), chat, {dir.file("gone.pdf")}, false, hooks)));
    EXPECT_TRUE(sends.isEmpty());
    EXPECT_TRUE(shown.isEmpty());
}

// ---------------------------------------------------------------- preview request

TEST_F(ChatAttachmentFlowTest, ThePreviewAnswersOnlyWhileTheRequestIsReady) {
    const QList<PickedFile> files = docs(2, 10);
    const auto request = ChatAttachmentPreviewRequest::capture(screen.get(), chat);
    ASSERT_TRUE(request.readyToSend());

    screens.answer = FilePreviewAnswer{QStringLiteral("send_individual"), files};
    auto choice = run(request.show(files));
    ASSERT_TRUE(choice.has_value());
    EXPECT_FALSE(choice->bundle);
    EXPECT_EQ(choice->files, files);
    screens.answer = FilePreviewAnswer{QStringLiteral("send_bundle"), files};
    EXPECT_TRUE(run(request.show(files))->bundle);
    // An answer of another shape is a cancel.
    for (const FilePreviewAnswer& odd : {FilePreviewAnswer{QStringLiteral("edit"), files},
                                         FilePreviewAnswer{QStringLiteral("send_bundle"), {}}}) {
        screens.answer = odd;
        EXPECT_FALSE(run(request.show(files)).has_value());
    }

    // A group switch, a new room code or flushed local data while the sheet is open drop the choice.
    screens.answer = FilePreviewAnswer{QStringLiteral("send_bundle"), files};
    const QList<std::function<void()>> changes = {
        [] { signIn(QStringLiteral("7"), QStringLiteral("200"), QStringLiteral("1")); },
        [this] { chat->getRoomInfo()->roomcode = QStringLiteral("56"); },
        [] { bumpLocalDataEpoch(); },
    };
    for (const auto& change : changes) {
        const auto fresh = ChatAttachmentPreviewRequest::capture(screen.get(), chat);
        screens.duringPreview = change;
        EXPECT_FALSE(run(fresh.show(files)).has_value());
        EXPECT_FALSE(fresh.isCurrent());
    }
}

TEST_F(ChatAttachmentFlowTest, APageOrDialogOverTheRoomKeepsTheRequestCurrentButNotReady) {
    const auto request = ChatAttachmentPreviewRequest::capture(screen.get(), chat);
    screens.answer = FilePreviewAnswer{QStringLiteral("send_bundle"), docs(1, 10)};
    {
        QDialog over;
        over.setWindowModality(Qt::ApplicationModal);
        over.show();
        ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == &over; }));
        EXPECT_TRUE(request.isCurrent());
        EXPECT_FALSE(request.readyToSend());
        EXPECT_FALSE(run(request.show(docs(1, 10))).has_value());
    }
    // A page pushed over the room hides it in the navigator.
    screen->hide();
    EXPECT_TRUE(request.isCurrent());
    EXPECT_FALSE(request.readyToSend());
    EXPECT_TRUE(screens.previews.isEmpty());
    screen.reset();
    EXPECT_FALSE(request.isCurrent());
}

TEST_F(ChatAttachmentFlowTest, OnlyPhotosAreEditableAndAnEmptyEditKeepsTheOriginal) {
    const auto f = [](const QString& path, const char* name) { return PickedFile{path, name, 1, {}}; };
    EXPECT_TRUE(chat_attachment_preview::isEditableChatPhoto(f("/p/PHOTO.HEIC", "PHOTO.HEIC")));
    EXPECT_TRUE(chat_attachment_preview::isEditableChatPhoto(f("/p/a.webp", "a.webp")));
    EXPECT_FALSE(chat_attachment_preview::isEditableChatPhoto(f("/p/a.gif", "a.gif")));
    EXPECT_FALSE(chat_attachment_preview::isEditableChatPhoto(f("/p/a.dng", "a.dng")));
    EXPECT_FALSE(chat_attachment_preview::isEditableChatPhoto(f("", "a.png")));

    const auto request = ChatAttachmentPreviewRequest::capture(screen.get(), chat);
    const PickedFile original = fileAt(writeImage("orig.png", 4, 4), "orig.png");
    QFile empty(dir.file("edited-empty.png"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    screens.edited = empty.fileName();
    EXPECT_FALSE(run(request.edit(original)).has_value());
    const QString editedPath = writeImage("edited.png", 8, 8);
    screens.edited = editedPath;
    const auto edited = run(request.edit(original));
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(edited->path, editedPath);
    EXPECT_EQ(edited->name, QStringLiteral("edited.png"));
    EXPECT_EQ(edited->identifier, QStringLiteral("korvani"));
}

// Edited photos go once the flow has used them: a replaced edit when the
// sheet answers, the sent one after the send, every one of a cancelled sheet.
TEST_F(ChatAttachmentFlowTest, EditedPhotosAreRemovedOnceSentReplacedOrCancelled) {
    const auto stagedEdit = [] {
        QByteArray pattern = QFile::encodeName(media_staging::folder() + QStringLiteral("/korv-photo-edit-XXXXXX"));
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        const QString path = QFile::decodeName(pattern) + QStringLiteral("/edited.png");
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    };
    const PickedFile original = fileAt(writeImage("orig.png", 4, 4), "orig.png");
    const QString first = stagedEdit();
    const QString second = stagedEdit();
    screens.sheetEdits = {first, second};
    screens.answerWithEdits = [](const QList<PickedFile>& made) {
        return std::optional<FilePreviewAnswer>(FilePreviewAnswer{QStringLiteral("send_individual"), {made.last()}});
    };
    bool replacedGoneAtSend = false;
    bool sentPresentAtSend = false;
    onSend = [&](const QList<PickedFile>& files) {
        replacedGoneAtSend = !QFileInfo::exists(first);
        sentPresentAtSend = files.size() == 1 && files.first().path == second && QFileInfo::exists(second);
        auto m = msg(900, QStringLiteral("55"));
        m->optimisticTempCode = tempCodeOf(files.first());
        pool().append(m);
    };
    const auto request = ChatAttachmentPreviewRequest::capture(screen.get(), chat);
    auto done = korv::startDetached(
        asUnit(chat_attachment_handler::previewAndSend(screen.get(), chat, {original}, hooks, request)));
    // The flow polls on the test clock and also waits on worker threads: the
    // clock moves on only while the loop is waiting for the flow to end.
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(400ms);
        return done->isCompleted();
    }, std::chrono::seconds(60)));
    EXPECT_TRUE(replacedGoneAtSend);
    EXPECT_TRUE(sentPresentAtSend);
    EXPECT_FALSE(QFileInfo::exists(second)) << "removed after the send";
    EXPECT_TRUE(QFileInfo::exists(original.path)) << "the user's own file is never touched";

    const QString third = stagedEdit();
    screens.sheetEdits = {third};
    screens.answerWithEdits = {};
    screens.answer.reset();
    EXPECT_FALSE(run(request.show({original})).has_value());
    EXPECT_FALSE(QFileInfo::exists(third));
}

}  // namespace
}  // namespace korvtest

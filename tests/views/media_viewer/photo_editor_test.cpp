// The photo editor: one edit at a time, every ending turned into a status,
// the editor page's presets, turns and export into a private folder.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "../../services/media_viewer/photo_test_images.h"
#include "services/media_viewer/media_staging.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/widget_snapshots.h"
#include "lib_data/localization/korv_localization.h"
#include "views/media_viewer/image_info_dialog.h"
#include "views/media_viewer/photo_editor.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>

using namespace korvtest;

namespace {

QCoro::Task<std::optional<QString>> giving(std::optional<QString> path) { co_return path; }

QString writePhoto(const TempDir& dir, const QString& name, const QByteArray& bytes) {
    QFile f(dir.file(name));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return f.fileName();
}

}  // namespace

TEST(PhotoEditCoordinator, TurnsEveryEndingIntoAStatus) {
    TempDir dir;
    const QString input = writePhoto(dir, QStringLiteral("in.jpg"), QByteArray("x"));
    const QString edited = writePhoto(dir, QStringLiteral("out.jpg"), QByteArray("y"));
    const QString empty = writePhoto(dir, QStringLiteral("empty.jpg"), QByteArray());
    auto& c = KorvPhotoEditCoordinator::instance();
    const auto yes = [] { return true; };
    const auto editorGiving = [](std::optional<QString> out) {
        return KorvPhotoEditCoordinator::Editor([out](QString) { return giving(out); });
    };
    const auto editorThrowing = [](QString code) {
        return KorvPhotoEditCoordinator::Editor([code](QString) -> QCoro::Task<std::optional<QString>> {
            throw PhotoEditCodedError(code);
            co_return std::nullopt;
        });
    };
    const KorvPhotoEditCoordinator::Source source = [input] { return giving(input); };
    struct Case {
        const char* name;
        KorvPhotoEditCoordinator::Editor editor;
        KorvPhotoEditCoordinator::Source source;
        KorvPhotoEditStatus status;
        std::optional<QString> code;
    } cases[] = {
        {"confirmed", editorGiving(edited), source, KorvPhotoEditStatus::confirmed, std::nullopt},
        {"picker cancelled", editorGiving(edited), [] { return giving(std::nullopt); }, KorvPhotoEditStatus::cancelled, std::nullopt},
        {"editor closed", editorGiving(std::nullopt), source, KorvPhotoEditStatus::cancelled, std::nullopt},
        {"same path", editorGiving(input), source, KorvPhotoEditStatus::failed, std::nullopt},
        {"empty file", editorGiving(empty), source, KorvPhotoEditStatus::failed, std::nullopt},
        {"cancel code", editorThrowing(QStringLiteral("CANCELED")), source, KorvPhotoEditStatus::cancelled, QStringLiteral("CANCELED")},
        {"unsupported", editorThrowing(QStringLiteral("PHOTO_EDIT_UNSUPPORTED")), source, KorvPhotoEditStatus::failed,
         QStringLiteral("PHOTO_EDIT_UNSUPPORTED")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const KorvPhotoEditResult r = runTask(c.run(k.editor, yes, k.source));
        EXPECT_EQ(r.status, k.status);
        EXPECT_EQ(r.code, k.code);
        EXPECT_FALSE(c.busy());
    }
    // No longer wanted: cancelled, even for an error.
    EXPECT_EQ(runTask(c.run(editorThrowing(QStringLiteral("X")), [] { return false; }, source)).status,
              KorvPhotoEditStatus::cancelled);
    // An edited file whose caller stopped wanting it is removed, not handed on.
    {
        QByteArray pattern = QFile::encodeName(media_staging::folder() + QStringLiteral("/korv-photo-edit-XXXXXX"));
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        const QString made = QFile::decodeName(pattern) + QStringLiteral("/edited.jpg");
        QFile f(made);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("jpeg");
        f.close();
        bool wanted = true;
        KorvPhotoEditCoordinator::Editor leaving = [made, &wanted](QString) -> QCoro::Task<std::optional<QString>> {
            wanted = false;  // the calling screen went while the editor was open
            co_return made;
        };
        EXPECT_EQ(runTask(c.run(leaving, [&wanted] { return wanted; }, source)).status, KorvPhotoEditStatus::cancelled);
        EXPECT_FALSE(QFileInfo::exists(made));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(made).absolutePath()));
    }
    // A second edit while one is open is refused at once.
    auto gate = korv::Signal::create();
    KorvPhotoEditCoordinator::Editor waiting = [gate, edited](QString) -> QCoro::Task<std::optional<QString>> {
        co_await gate->wait();
        co_return edited;
    };
    auto first = korv::startDetached(c.run(waiting, yes, source));
    EXPECT_EQ(runTask(c.run(editorGiving(edited), yes, source)).status, KorvPhotoEditStatus::busy);
    gate->complete(korv::Unit{});
    EXPECT_EQ(runTask(first->wait()).status, KorvPhotoEditStatus::confirmed);

    struct Key {
        std::optional<QString> code;
        const char* key;
    } keys[] = {{QStringLiteral("PHOTO_EDIT_UNSUPPORTED"), "photo_edit_unavailable"},
                {QStringLiteral("photo_access_denied"), "no_album_permission"},
                {QStringLiteral("CAMERA_PERMISSION_DENIED"), "no_camera_permission"},
                {std::nullopt, "common_error_try_again"}};
    for (const Key& k : keys) EXPECT_EQ(photoEditFailureKey(k.code), QString::fromLatin1(k.key));
}

class PhotoEditorPageTest : public ::testing::Test {
protected:
    KorvPhotoEditorPage* open(const QString& path, int height = 700) {
        window.resize(600, height);
        window.show();
        auto* page = new KorvPhotoEditorPage(path, std::nullopt, [] { return true; }, &window);
        page->setGeometry(window.rect());
        page->show();
        page->load();
        return page;
    }
    TempDir dir;
    QWidget window;
};

TEST_F(PhotoEditorPageTest, PresetsTurnsAndAPrivateExport) {
    const QString path = writePhoto(dir, QStringLiteral("p.jpg"), phototest::encoded(phototest::filled(1200, 900), "JPEG"));
    QPointer<KorvPhotoEditorPage> page = open(path);
    ASSERT_TRUE(waitUntil([&] { return page->photo() != nullptr; }));
    EXPECT_EQ(page->crop(), (PhotoRect{0, 0, 1, 1}));

    page->selectPreset(CropPreset::square);
    EXPECT_EQ(page->crop(), (PhotoRect{0.125, 0, 0.875, 1}));
    page->rotate();  // 900 x 1200 now: a full-width square
    EXPECT_EQ(page->preset(), CropPreset::square);
    EXPECT_EQ(page->crop(), (PhotoRect{0, 0.125, 1, 0.875}));
    page->selectPreset(CropPreset::original);
    EXPECT_NEAR(page->crop().width(), 1, 1e-12);
    EXPECT_NEAR(page->crop().height(), 1, 1e-12);
    EXPECT_NEAR(*page->pixelAspectRatio(), 0.75, 1e-12);
    page->reset();
    EXPECT_EQ(page->quarterTurns(), 0);
    EXPECT_EQ(page->preset(), CropPreset::free);
    EXPECT_FALSE(page->pixelAspectRatio().has_value());

    // Confirming without a change still writes a new, re-encoded file of this user only.
    auto done = page->done;
    runTask(page->confirm());
    ASSERT_TRUE(done->isCompleted());
    const auto outcome = std::get<1>(done->result());
    ASSERT_TRUE(outcome && outcome->file);
    const QFileInfo out(*outcome->file);
    EXPECT_EQ(out.fileName(), QStringLiteral("edited.jpg"));
    EXPECT_TRUE(out.absolutePath().startsWith(media_staging::folder() + QStringLiteral("/korv-photo-edit-")));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(out.absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(out.filePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QImage(out.filePath()).size(), QSize(1200, 900));
    removeEditedPhotos();
    EXPECT_FALSE(out.exists());
}

TEST_F(PhotoEditorPageTest, AnUnsupportedPhotoEndsWithItsCodeAndLowWindowsHideTheHint) {
    const QString gif = writePhoto(dir, QStringLiteral("a.gif"), phototest::animatedGif());
    QPointer<KorvPhotoEditorPage> page = open(gif, 380);
    auto done = page->done;
    ASSERT_TRUE(waitUntil([&] { return done->isCompleted(); }));
    const auto outcome = std::get<1>(done->result());
    ASSERT_TRUE(outcome && outcome->error);
    try {
        std::rethrow_exception(outcome->error);
    } catch (const PhotoEditCodedError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("PHOTO_EDIT_UNSUPPORTED"));
    }
    QPointer<KorvPhotoEditorPage> low = open(writePhoto(dir, QStringLiteral("s.png"), phototest::encoded(phototest::filled(40, 30), "PNG")), 380);
    ASSERT_TRUE(waitUntil([&] { return low->photo() != nullptr; }));
    bool anyHintVisible = false;
    for (QLabel* l : low->findChildren<QLabel*>()) {
        if (l->text() == korv_localization::getLocalizedLabel(QStringLiteral("photo_edit_hint")) && l->isVisible()) anyHintVisible = true;
    }
    EXPECT_FALSE(anyHintVisible);
    low->cancel();
    EXPECT_FALSE(std::get<1>(low->done->result()).has_value());
}

// The editor page over a window, with the square preset chosen.
// A page or a modal dialog over the editor holds back its failure and its
// close until the editor is on top again.
TEST_F(PhotoEditorPageTest, AFailureOrCloseWaitsWhileAnotherPageOrDialogCoversTheEditor) {
    const QString gif = writePhoto(dir, QStringLiteral("a.gif"), phototest::animatedGif());
    QPointer<KorvPhotoEditorPage> page = open(gif);
    auto* cover = new QWidget(&window);
    cover->setGeometry(window.rect());
    cover->show();
    EXPECT_FALSE(page->onTop());
    auto done = page->done;
    ASSERT_TRUE(waitUntil([&] { return page->hasPendingFailure(); }));
    processEvents();
    EXPECT_FALSE(done->isCompleted()) << "not reported under the other page";
    delete cover;
    ASSERT_TRUE(waitUntil([&] { return done->isCompleted(); }));
    const auto outcome = std::get<1>(done->result());
    ASSERT_TRUE(outcome && outcome->error);
    EXPECT_THROW(std::rethrow_exception(outcome->error), PhotoEditCodedError);

    // A close asked for under a modal dialog happens, without outcome, once it is gone.
    QPointer<KorvPhotoEditorPage> second = open(writePhoto(dir, QStringLiteral("s.png"), phototest::encoded(phototest::filled(40, 30), "PNG")));
    ASSERT_TRUE(waitUntil([&] { return second->photo() != nullptr; }));
    auto secondDone = second->done;
    auto* dialog = new QDialog(&window);
    dialog->setModal(true);
    dialog->show();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == dialog; }));
    second->cancel();
    EXPECT_TRUE(second->pendingClose());
    processEvents();
    EXPECT_FALSE(secondDone->isCompleted());
    dialog->hide();
    ASSERT_TRUE(waitUntil([&] { return secondDone->isCompleted(); }));
    EXPECT_FALSE(std::get<1>(secondDone->result()).has_value());
    delete dialog;
}

// The window closing under an open editor ends the edit as cancelled and
// frees the window's one edit.
TEST_F(PhotoEditorPageTest, AnEditorTornDownWithItsWindowEndsTheEdit) {
    const QString path = writePhoto(dir, QStringLiteral("p.png"), phototest::encoded(phototest::filled(40, 30), "PNG"));
    auto* host = new QWidget;
    host->resize(600, 700);
    host->show();
    auto editing = korv::startDetached(editKorvPhoto(host, path, std::nullopt, [] { return true; }));
    ASSERT_TRUE(waitUntil([&] { return host->findChild<KorvPhotoEditorPage*>() != nullptr; }));
    EXPECT_TRUE(KorvPhotoEditCoordinator::instance().busy());
    delete host;
    ASSERT_TRUE(waitUntil([&] { return editing->isCompleted(); }));
    EXPECT_FALSE(std::get<1>(editing->result()).has_value());
    EXPECT_FALSE(KorvPhotoEditCoordinator::instance().busy());
}

TEST_F(PhotoEditorPageTest, EditorSnapshots) {
    QImage picture = phototest::filled(1200, 800, QColor(180, 90, 60));
    {
        QPainter p(&picture);
        p.setBrush(QColor(240, 240, 200));
        p.drawEllipse(QPoint(600, 400), 250, 250);
    }
    const QString path = writePhoto(dir, QStringLiteral("snap.png"), phototest::encoded(picture, "PNG"));
    for (const char* lang : {"en", "ko"}) {
        korv_localization::applyForcedLanguage(QString::fromLatin1(lang));
        snapshotInBothThemes(QStringLiteral("photo_editor_") + QString::fromLatin1(lang), [&]() -> QWidget* {
            auto* host = new QWidget;
            host->resize(640, 720);
            host->show();
            auto* page = new KorvPhotoEditorPage(path, std::nullopt, [] { return true; }, host);
            page->setGeometry(host->rect());
            page->show();
            page->load();
            waitUntil([page] { return page->photo() != nullptr; });
            page->selectPreset(CropPreset::square);
            return host;
        });
    }
    korv_localization::applyForcedLanguage(std::nullopt);
}

// The staff information dialog: nothing for anyone else, the stored analysis
// as text for staff.
TEST(ImageInfoDialogTest, OnlyStaffSeeTheStoredAnalysis) {
    QWidget window;
    window.show();
    const korv::Json stored = {{"imageAnalysis", {{"labels", {"cat"}}, {"analysisVersion", 1}, {"analyzedAt", "2024-01-02T03:04:05.000Z"}}}};
    ImageInfoDialog::isStaff = [] { return false; };
    runTask(ImageInfoDialog::show(&window, std::nullopt, QStringLiteral("https://h/x.jpg"), stored));
    EXPECT_EQ(window.findChild<ImageInfoDialog*>(), nullptr);

    ImageInfoDialog::isStaff = [] { return true; };
    runTask(ImageInfoDialog::show(&window, std::nullopt, std::nullopt, stored));
    EXPECT_EQ(window.findChild<ImageInfoDialog*>(), nullptr);  // neither a file nor an address
    runTask(ImageInfoDialog::show(&window, std::nullopt, QStringLiteral("https://h/x.jpg"), stored));
    auto* dialog = window.findChild<ImageInfoDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->text().contains(QStringLiteral("URL: https://h/x.jpg")));
    EXPECT_TRUE(dialog->text().contains(QStringLiteral("  cat (100%)")));
    dialog->close();
    ImageInfoDialog::isStaff = {};
}

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QToolButton>
#include <QImage>
#include <QPushButton>
#include <qcoro/qcorotimer.h>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/attachment_preview/korv_attachment_preview_sheet.h"
#include "platform/async.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/widget_snapshots.h"

namespace {

QCoro::Task<bool> editOf(FilePreviewSheetState* state) {
    co_await state->editImage();
    co_return true;
}

PickedFile file(const QString& name, qint64 size = 2048) { return PickedFile{QStringLiteral("/x/") + name, name, size, {}}; }

TEST(FilePreviewSheet, RemovingTheLastFileClosesItWithNoAnswer) {
    FilePreviewSheetState state({file(QStringLiteral("a.pdf"))});
    state.removeFile(file(QStringLiteral("a.pdf")));
    EXPECT_FALSE(state.active());
    EXPECT_FALSE(state.answer());
}

TEST(FilePreviewSheet, DownToOneImageTheBundleIsOnAgain) {
    FilePreviewSheetState state({file(QStringLiteral("a.png")), file(QStringLiteral("b.JPG")), file(QStringLiteral("c.pdf"))});
    state.setBundle(false);
    EXPECT_FALSE(state.bundle());
    state.removeFile(file(QStringLiteral("a.png")));
    EXPECT_TRUE(state.bundle());
    state.send();
    state.send();  // a second tap changes nothing
    ASSERT_TRUE(state.answer());
    EXPECT_EQ(state.answer()->action, QStringLiteral("send_bundle"));
    EXPECT_EQ(state.answer()->files.size(), 2);
}

TEST(FilePreviewSheet, AnEditBlocksTheOtherActionsAndAnEmptyEditChangesNothing) {
    auto release = korv::Completer<std::optional<PickedFile>>::create();
    PreviewEditImage edit = [release](PickedFile) -> QCoro::Task<std::optional<PickedFile>> {
        co_return co_await release->wait();
    };
    FilePreviewSheetState state({file(QStringLiteral("photo.heic"))}, edit);
    EXPECT_TRUE(state.editable());
    auto running = korv::startDetached(editOf(&state));
    EXPECT_TRUE(state.busy());
    state.send();
    state.removeFile(file(QStringLiteral("photo.heic")));
    EXPECT_FALSE(state.answer());
    release->complete(std::nullopt);
    ASSERT_TRUE(korvtest::waitUntil([&] { return running->isCompleted(); }));
    EXPECT_FALSE(state.busy());
    EXPECT_EQ(state.files(), QList<PickedFile>{file(QStringLiteral("photo.heic"))});

    // Two files, or a caller that refuses the photo: no edit.
    FilePreviewSheetState two({file(QStringLiteral("a.png")), file(QStringLiteral("b.pdf"))}, edit);
    EXPECT_FALSE(two.editable());
    FilePreviewSheetState refused({file(QStringLiteral("a.png"))}, edit, [](const PickedFile&) { return false; });
    EXPECT_FALSE(refused.editable());
}

TEST(FilePreviewSheet, DismissingAnswersNothing) {
    FilePreviewSheetState state({file(QStringLiteral("a.png"))});
    state.dismiss();
    EXPECT_FALSE(state.answer());
}

TEST(FilePreviewSheet, TheViewShowsTheSwitchFromTwoImagesAndTheConfirmLabel) {
    korvtest::TempDir dir;
    QList<PickedFile> files;
    for (const auto& [name, colour] : {std::pair{"sky.png", Qt::blue}, std::pair{"grass.png", Qt::darkGreen}}) {
        QImage img(240, 160, QImage::Format_RGB32);
        img.fill(colour);
        const QString path = dir.file(QString::fromLatin1(name));
        img.save(path);
        files << PickedFile{path, QString::fromLatin1(name), QFileInfo(path).size(), {}};
    }
    files << file(QStringLiteral("field-trip-consent-form.pdf"), 184320);
    for (const bool confirm : {false, true}) {
        FilePreviewSheetState state(files);
        KorvAttachmentPreviewSheet view(&state, {confirm});
        EXPECT_EQ(view.findChildren<QCheckBox*>().size(), 1);
        auto* ok = view.findChild<QPushButton*>(QStringLiteral("photo-preview-send"));
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->text(), korv_localization::getLocalizedLabel(confirm ? QStringLiteral("ok") : QStringLiteral("send")));
    }
    FilePreviewSheetState one({files.first(), files.last()});
    KorvAttachmentPreviewSheet single(&one, {});
    EXPECT_TRUE(single.findChildren<QCheckBox*>().isEmpty());

    for (const char* lang : {"en", "ko"}) {
        korv_localization::applyForcedLanguage(QString::fromLatin1(lang));
        korvtest::snapshotInBothThemes(QStringLiteral("attachment_preview_sheet_") + QString::fromLatin1(lang), [&] {
            auto* state = new FilePreviewSheetState(files);
            auto* w = new KorvAttachmentPreviewSheet(state, {});
            state->setParent(w);
            w->resize(560, 420);
            EXPECT_TRUE(korvtest::waitUntil([w] { return !w->picturesPending(); }));
            korvtest::processEvents();
            return w;
        });
    }
    korv_localization::applyForcedLanguage(std::nullopt);
}

TEST(FilePreviewSheet, SizesMarksAndColumnsFollowTheirRules) {
    const std::pair<qint64, const char*> sizes[] = {{512, "512 B"},       {1023, "1023 B"},     {1024, "1.0 KB"},
                                                    {1536, "1.5 KB"},     {1048576, "1.0 MB"},  {1073741824, "1.0 GB"}};
    for (const auto& [n, text] : sizes) EXPECT_EQ(KorvAttachmentPreviewSheet::fileSizeText(n), QLatin1String(text)) << n;
    for (const char* name : {"IMG.JPG", "raw.CR3", "photo.heic"}) EXPECT_TRUE(KorvAttachmentPreviewSheet::isImage(file(QLatin1String(name)))) << name;
    for (const char* name : {"clip.MOV", "Report.PDF", "notes.txt", "jpg"}) EXPECT_FALSE(KorvAttachmentPreviewSheet::isImage(file(QLatin1String(name)))) << name;
    using Mark = KorvAttachmentPreviewSheet::FileMark;
    EXPECT_EQ(KorvAttachmentPreviewSheet::markFor(QStringLiteral("clip.MOV")), Mark::video);
    EXPECT_EQ(KorvAttachmentPreviewSheet::markFor(QStringLiteral("Report.PDF")), Mark::pdf);
    EXPECT_EQ(KorvAttachmentPreviewSheet::markFor(QStringLiteral("notes.txt")), Mark::file);
    const std::pair<int, int> columns[] = {{640, 4}, {639, 3}, {480, 3}, {479, 2}};
    for (const auto& [width, n] : columns) EXPECT_EQ(KorvAttachmentPreviewSheet::gridColumns(width), n) << width;
    EXPECT_EQ(KorvAttachmentPreviewSheet::decodeWidth(96, 1), 320);
    EXPECT_EQ(KorvAttachmentPreviewSheet::decodeWidth(480, 2), 960);
    EXPECT_EQ(KorvAttachmentPreviewSheet::decodeWidth(1000, 2), 1440);
}

TEST(FilePreviewSheet, LayoutByImageCountAndBusyMakesEveryControlInert) {
    korvtest::TempDir dir;
    QImage img(300, 150, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    const QString path = dir.file(QStringLiteral("wide.png"));
    img.save(path);
    const PickedFile photo{path, QStringLiteral("wide.png"), QFileInfo(path).size(), {}};
    const PickedFile doc = file(QStringLiteral("a.pdf"));

    // One image alone is shown whole, with its ratio; beside a file it is a square tile.
    {
        FilePreviewSheetState state({photo});
        KorvAttachmentPreviewSheet view(&state, {});
        view.resize(560, 600);
        // The picture is decoded off the UI thread; the sheet shows it with its ratio once it is there.
        ASSERT_TRUE(korvtest::waitUntil([&] {
            for (QWidget* tile : view.findChildren<QWidget*>(QStringLiteral("attachment-preview-tile"))) {
                if (tile->width() == 2 * tile->height()) return true;
            }
            return false;
        }));
    }
    {
        FilePreviewSheetState state({photo, doc, file(QStringLiteral("b.txt")), file(QStringLiteral("c.txt"))});
        KorvAttachmentPreviewSheet view(&state, {});
        auto* tile = view.findChild<QWidget*>(QStringLiteral("attachment-preview-tile"));
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->width(), tile->height());
        EXPECT_EQ(view.findChildren<QWidget*>(QStringLiteral("attachment-preview-file")).size(), 3);
        EXPECT_FALSE(view.findChild<QWidget*>(QStringLiteral("attachment-preview-bundle")));
        auto* count = view.findChild<QLabel*>(QStringLiteral("attachment-preview-count"));
        ASSERT_TRUE(count);
        EXPECT_EQ(count->text(), QStringLiteral("4"));
        const auto removes = view.findChildren<QToolButton*>(QStringLiteral("attachment-preview-remove"));
        ASSERT_EQ(removes.size(), 4);
        EXPECT_EQ(removes.last()->toolTip().section(QStringLiteral(": "), 1), QStringLiteral("c.txt"));
    }
    // A file with no path shows the placeholder; the bundle row from two images on.
    {
        FilePreviewSheetState state({photo, PickedFile{QString(), QStringLiteral("memo.png"), 10, {}}});
        KorvAttachmentPreviewSheet view(&state, {});
        EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("attachment-preview-bundle")));
        EXPECT_EQ(view.findChildren<QWidget*>(QStringLiteral("attachment-preview-tile")).size(), 2);
    }
    // While an edit runs (busy), nothing acts and every control is drawn disabled.
    {
        PreviewEditImage edit = [](PickedFile) -> QCoro::Task<std::optional<PickedFile>> {
            co_await QCoro::sleepFor(std::chrono::hours(1));
            co_return std::nullopt;
        };
        FilePreviewSheetState state({photo}, edit);
        KorvAttachmentPreviewSheet view(&state, {});
        ASSERT_TRUE(view.findChild<QPushButton*>(QStringLiteral("photo-preview-edit")));
        korv::runDetached(state.editImage(), "test edit");
        ASSERT_TRUE(state.busy());
        korvtest::processEvents();
        for (const char* name : {"photo-preview-edit", "photo-preview-cancel", "photo-preview-send"}) {
            auto* button = view.findChild<QPushButton*>(QLatin1String(name));
            ASSERT_TRUE(button) << name;
            EXPECT_FALSE(button->isEnabled()) << name;
        }
        for (auto* remove : view.findChildren<QToolButton*>(QStringLiteral("attachment-preview-remove")))
            EXPECT_FALSE(remove->isEnabled());
        state.removeFile(photo);
        EXPECT_EQ(state.files().size(), 1);
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QPushButton>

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
        auto* ok = view.findChild<QPushButton*>(QStringLiteral("previewConfirm"));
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
            return w;
        });
    }
    korv_localization::applyForcedLanguage(std::nullopt);
}

}  // namespace

#include "utils/chat_attachment_screens_app.h"
#include "views/media_viewer/photo_editor.h"

#include <QFileDialog>
#include <QPointer>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/attachment_preview/korv_attachment_preview_sheet.h"

QCoro::Task<ChatAttachmentScreensSink::Pick> AppChatAttachmentScreens::pickFiles(QWidget* context, bool imagesOnly) {
    const QString filter =
        imagesOnly ? QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.heic *.heif *.svg *.tiff *.psd)")
                   : QString();
    Pick pick;
    // The platform dialog runs its own loop; the flow re-checks its request afterwards.
    pick.paths = QFileDialog::getOpenFileNames(context, QString(), QString(), filter);
    co_return pick;
}

QCoro::Task<std::optional<FilePreviewAnswer>> AppChatAttachmentScreens::showPreview(QWidget* context,
                                                                                   QList<PickedFile> files,
                                                                                   ChatPhotoEdit edit,
                                                                                   ChatPhotoEditable canEdit) {
    co_return co_await showFilePreviewDialog(context, files, false, edit, canEdit);
}

QCoro::Task<std::optional<QString>> AppChatAttachmentScreens::editPhoto(QWidget* context, QString path,
                                                                        std::function<bool()> stillCurrent) {
    QCoro::Task<std::optional<QString>> editing = editKorvPhoto(context, path, std::nullopt, std::move(stillCurrent));
    co_return co_await std::move(editing);
}

#pragma once
// The room's attachment flows reach the window's file dialog and the preview
// sheet through this object; the composition root installs it.
#include "services/chat_room/chat_attachment_preview.h"

class AppChatAttachmentScreens final : public ChatAttachmentScreensSink {
public:
    QCoro::Task<Pick> pickFiles(QWidget* context, bool imagesOnly) override;
    QCoro::Task<std::optional<FilePreviewAnswer>> showPreview(QWidget* context, QList<PickedFile> files,
                                                              ChatPhotoEdit edit, ChatPhotoEditable canEdit) override;
    // The photo editor over the calling window; the edited copy's path.
    QCoro::Task<std::optional<QString>> editPhoto(QWidget* context, QString path,
                                                  std::function<bool()> stillCurrent) override;
};

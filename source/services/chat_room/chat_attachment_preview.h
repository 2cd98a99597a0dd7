#pragma once
// The context an attachment flow of the room screen captures before its
// first wait (picker, preview sheet, photo edit, send) and tests after every
// one: the same screen still mounted, the same signed-in user, group, room
// and local data, and (to send) no other page or dialog over the room. A
// flow started in one room never sends into another or after the screen closed.
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/sink_slot.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "models/korv_chat_data.h"
#include "services/chat_send/chat_send_ui.h"

class QWidget;

using ChatPhotoEdit = std::function<QCoro::Task<std::optional<PickedFile>>(PickedFile)>;
using ChatPhotoEditable = std::function<bool(const PickedFile&)>;

// The screens behind an attachment flow: the file picker, the preview sheet
// and the photo editor. The composition root installs the real ones.
class ChatAttachmentScreensSink : public SinkSlot<ChatAttachmentScreensSink> {
public:
    static constexpr const char* kSinkName = "ChatAttachmentScreensSink";
    virtual ~ChatAttachmentScreensSink() = default;

    // Paths picked (empty when cancelled); error set when the picker failed.
    struct Pick {
        QStringList paths;
        QString error;
    };
    virtual QCoro::Task<Pick> pickFiles(QWidget* context, bool imagesOnly) {
        notWired("pickFiles");
        co_return Pick{};
    }
    // The preview sheet's answer, none when it was closed without one.
    virtual QCoro::Task<std::optional<FilePreviewAnswer>> showPreview(QWidget* context, QList<PickedFile> files,
                                                                      ChatPhotoEdit edit, ChatPhotoEditable canEdit) {
        notWired("showPreview");
        co_return std::nullopt;
    }
    // The edited image's path, none when cancelled or stillCurrent() turned false.
    virtual QCoro::Task<std::optional<QString>> editPhoto(QWidget* context, QString path,
                                                          std::function<bool()> stillCurrent) {
        notWired("editPhoto");
        co_return std::nullopt;
    }
};

struct ChatAttachmentPreviewSelection {
    QList<PickedFile> files;
    bool bundle = false;
};

class ChatAttachmentPreviewRequest {
public:
    static ChatAttachmentPreviewRequest capture(QWidget* context, KorvChatDataPtr chatData);

    QWidget* context() const { return _context; }
    // Same screen, user, group, room and local data.
    bool isCurrent() const;
    // Current, shown, and no dialog or popup over it.
    bool readyToSend() const;
    QCoro::Task<std::optional<ChatAttachmentPreviewSelection>> show(QList<PickedFile> files) const;
    // The preview sheet's image edit.
    QCoro::Task<std::optional<PickedFile>> edit(PickedFile file) const;
    // Removes the edited photos this flow made; the sender calls it once the
    // send has ended (show() already drops those the answer left out).
    void releaseEdited() const;

private:
    bool stillSameTarget() const;

    QPointer<QWidget> _context;
    KorvChatDataPtr _chatData;
    QString _userCode, _userGroup, _roomCode, _chatGroup;
    LocalDataFence _epoch;
    // Shared by the copies the flow's steps hold.
    std::shared_ptr<QStringList> _edited = std::make_shared<QStringList>();
};

namespace chat_attachment_preview {
// Photos the preview sheet may edit: png, jpg, jpeg, bmp, webp, heic, heif (any case).
bool isEditableChatPhoto(const PickedFile& file);
// A non-empty file at path as a record of its own, or none.
std::optional<PickedFile> chatPhotoFile(const QString& path);
}  // namespace chat_attachment_preview

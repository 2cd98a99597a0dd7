#pragma once
// Files that reach the room besides the composer's pickers: dragged from the
// desktop and dropped anywhere on the room, or pasted into the composer (a
// list of files, or an image on the clipboard). Both end in the preview sheet
// and the optimistic send of the room. A pasted image is sent unchanged when
// the server reads its format, else re-encoded to PNG on a worker, and
// written to a temporary file first. A file that cannot be read is reported
// to the user, never dropped silently.
//
// Owned by the room screen (a child of its widget); one preview at a time.
#include <functional>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "models/korv_chat_data.h"
#include "services/chat_room/chat_attachment_handler.h"
#include "services/chat_send/chat_send_ui.h"

class ChatAttachmentPreviewRequest;
class QWidget;

class ChatRoomFileIntake : public QObject {
    Q_OBJECT
public:
    struct Config {
        KorvChatDataPtr chatData;
        OptimisticAttachmentHooks hooks;
        // The widget a flow shows its sheets on (the scaffold's inside); the screen when empty or null.
        std::function<QWidget*()> flowContext;
    };
    // Accepts drops on the screen widget at once.
    ChatRoomFileIntake(QWidget* screen, Config config);

    // Further drop targets (the screen's content when it is its own widget).
    void installDropTarget(QWidget* target);

    QCoro::Task<void> handleDroppedPaths(QStringList paths);
    // True when the paste was taken (the composer then pastes no text).
    QCoro::Task<bool> handleComposerPasteFiles();
    QCoro::Task<void> previewAndSendFiles(QList<PickedFile> files, ChatAttachmentPreviewRequest request);
    bool previewBusy() const { return _previewBusy; }

    // ---- the steps
    static constexpr int kMaxPastedPaths = 31;
    struct Baked {
        QList<PickedFile> files;
        QStringList unreadable;  // paths given that are missing or cannot be read
    };
    // Repeated paths once each, in input order.
    static Baked bakeFromPaths(const QStringList& paths);
    // PNG, JPEG, GIF or WebP by signature.
    static bool isServerReadableImage(const QByteArray& bytes);
    // Decodes any format the image codecs know and encodes PNG; none when nothing decodes it.
    static std::optional<QByteArray> reencodePastedImageToPng(const QByteArray& bytes);
    // The bytes as they are when the server reads them, else re-encoded on a worker.
    static QCoro::Task<std::optional<QByteArray>> uploadablePastedImageBytes(QByteArray bytes);
    // "pasted.png" (PNG bytes) or "pasted.jpg" in a new "korv-chat-paste-" folder of the temporary directory.
    static std::optional<PickedFile> bakePastedImageBytes(const QByteArray& bytes);
    // Local files on the clipboard, and an image's bytes (raw image data, else a PNG of its picture).
    static QStringList clipboardFilePaths();
    static QCoro::Task<std::optional<QByteArray>> clipboardImageBytes();

Q_SIGNALS:
    void previewBusyChanged(bool busy);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* flowWidget() const;
    QCoro::Task<void> reportUnreadable(QStringList paths, ChatAttachmentPreviewRequest request);
    void setPreviewBusy(bool busy);

    QPointer<QWidget> _screen;
    Config _config;
    bool _previewBusy = false;
};

#pragma once
// What the outgoing pipeline asks of the screens: alerts, the clipboard, the
// progress overlay of a share, the file preview sheet, the recipient picker
// and the open room views. The composition root installs the real object
// (utils/chat_send_ui_app.*); until then each call logs "not wired" once and
// answers neutrally (no alert, a cancelled sheet or picker).
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/sink_slot.h"
#include "models/korv_chat_data.h"
#include "models/user.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

// A file picked by the user or handed over by a share.
struct PickedFile {
    QString path;
    QString name;
    qint64 size = 0;
    std::optional<QString> identifier;
    bool operator==(const PickedFile&) const = default;
};

// The preview sheet's answer: "send_bundle" or "send_individual" and the files left.
struct FilePreviewAnswer {
    QString action;
    QList<PickedFile> files;
};

// The recipient picker's answer.
struct SharePickerAnswer {
    QList<UserPtr> users;
    QList<KorvChatDataPtr> chatdrivers;
    bool exturn = false;
};

// One progress overlay entry; each end acts once.
class ShareProgressHandle {
public:
    virtual ~ShareProgressHandle() = default;
    virtual void setProgress(double value) = 0;
    virtual void done() = 0;
    virtual void fail() = 0;
    virtual void dismiss() = 0;
};

class ChatSendUiSink : public SinkSlot<ChatSendUiSink> {
public:
    static constexpr const char* kSinkName = "ChatSendUiSink";
    virtual ~ChatSendUiSink() = default;

    // A modal alert (title key may be empty; text already localized).
    virtual void alert(const QString& titleKey, const QString& text) { notWired("alert"); }
    virtual void setClipboardText(const QString& text) { notWired("setClipboardText"); }

    // ---- open room views
    // The open room view of this handle handled the removal (dialog, close).
    virtual bool handleKickedFromSend(const KorvChatDataPtr& chat) {
        notWired("handleKickedFromSend");
        return false;
    }
    virtual void popRoomCreateFailed(const KorvChatDataPtr& chat) { notWired("popRoomCreateFailed"); }
    virtual void onRoomCreated(const KorvChatDataPtr& chat) { notWired("onRoomCreated"); }
    // Refreshes an open legacy chat screen of the room (whole screen without a code).
    virtual void refreshCurrentCIF(const QString& roomCode) { notWired("refreshCurrentCIF"); }
    // The composer takes the keyboard focus again after a send.
    virtual void focusComposer() { notWired("focusComposer"); }

    // ---- share flows
    virtual std::shared_ptr<ShareProgressHandle> startProgress(const QString& label, const QString& subtitle) {
        notWired("startProgress");
        return nullptr;
    }
    virtual QCoro::Task<std::optional<FilePreviewAnswer>> showFilePreview(QList<PickedFile> files, bool confirmMode) {
        notWired("showFilePreview");
        co_return std::nullopt;
    }
    virtual QCoro::Task<std::optional<SharePickerAnswer>> pickShareTargets(ChatMessagePtr forwarded) {
        notWired("pickShareTargets");
        co_return std::nullopt;
    }
    // Tells the user which targets of a share failed (the completion text).
    virtual void showShareOutcome(const QString& text, bool anyFailure) { notWired("showShareOutcome"); }
};

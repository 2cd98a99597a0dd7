#pragma once
// What the outgoing pipeline asks of this window's screens: alerts over the
// window, the clipboard, the progress overlay, the file preview sheet, the
// share recipient picker and the legacy chat screen's refresh.
#include "services/chat_send/chat_send_ui.h"

class AppChatSendUi final : public ChatSendUiSink {
public:
    void alert(const QString& titleKey, const QString& text) override;
    void setClipboardText(const QString& text) override;
    bool handleKickedFromSend(const KorvChatDataPtr& chat) override;
    void popRoomCreateFailed(const KorvChatDataPtr& chat) override;
    void onRoomCreated(const KorvChatDataPtr& chat) override;
    void refreshCurrentCIF(const QString& roomCode) override;
    void focusComposer() override;
    std::shared_ptr<ShareProgressHandle> startProgress(const QString& label, const QString& subtitle) override;
    QCoro::Task<std::optional<FilePreviewAnswer>> showFilePreview(QList<PickedFile> files, bool confirmMode) override;
    QCoro::Task<std::optional<SharePickerAnswer>> pickShareTargets(ChatMessagePtr forwarded) override;
    void showShareOutcome(const QString& text, bool anyFailure) override;
};

#include "utils/chat_send_ui_app.h"

#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/progress_notifier.h"
#include "library_communication/sinks/open_screens_sink.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "library_statusManager/room_title_helper.h"
#include "services/chat_room/chat_presence_controller.h"
#include "library_widgets/attachment_preview/korv_attachment_preview_sheet.h"
#include "library_widgets/korv_adaptive_alert.h"
#include "library_widgets/progress/korv_progress_hud.h"
#include "models/room_main.h"
#include "platform/net_errors.h"
#include "views/mobile_main/chat_list/share_targets.h"

using korv_localization::getLocalizedLabel;

namespace chat_send_ui_detail {

QWidget* windowContext() {
    try {
        return NotificationsProvider::getContext();
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[ChatSendUi] 화면 컨텍스트 없음: ") + korv::errorText(std::current_exception()));
    }
    return nullptr;
}

class HudHandle final : public ShareProgressHandle {
public:
    HudHandle(const QString& label, const QString& subtitle) : _value(std::make_unique<korv::ProgressNotifier>()) {
        lib_korv_ui::KorvProgressOptions o;
        o.progress = _value.get();
        if (!subtitle.isEmpty()) o.subtitle = subtitle;
        _handle = lib_korv_ui::KorvProgress::start(label, o);
    }
    void setProgress(double value) override {
        _value->setValue(value);
        _handle.update(value);
    }
    void done() override { _handle.done(); }
    void fail() override { _handle.fail(); }
    void dismiss() override { _handle.dismiss(); }

private:
    std::unique_ptr<korv::ProgressNotifier> _value;
    lib_korv_ui::KorvProgressHandle _handle;
};

}  // namespace chat_send_ui_detail

using namespace chat_send_ui_detail;

void AppChatSendUi::alert(const QString& titleKey, const QString& text) {
    showKorvAdaptiveAlert(windowContext(), titleKey.isEmpty() ? QString() : getLocalizedLabel(titleKey), text);
}

void AppChatSendUi::setClipboardText(const QString& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

// ---- the open room's presence controller takes removals and failed creations
bool AppChatSendUi::handleKickedFromSend(const KorvChatDataPtr& chat) {
    return ChatPresenceController::kickedFromSend(chat);
}
void AppChatSendUi::popRoomCreateFailed(const KorvChatDataPtr& chat) { ChatPresenceController::roomCreateFailed(chat); }
void AppChatSendUi::onRoomCreated(const KorvChatDataPtr& chat) {
    // The session lists already hold the room; its screens redraw from there.
    if (chat) KORV_INTERFACE_PROVIDER::instance().notifyListeners();
    ChatPresenceController::onRoomCreated(chat);
}

void AppChatSendUi::refreshCurrentCIF(const QString& roomCode) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    if (!session.mountedChatScreenRoom) return;
    const auto room = session.mountedChatScreenRoom();
    if (!room) return;
    if (roomCode.isEmpty()) {
        OpenScreensSink::instance().legacyRefresh();
    } else if (room->roomcode == roomCode) {
        OpenScreensSink::instance().legacyUpdateRecentChatmessages(QStringLiteral("refreshCurrentCIF"));
    }
}

void AppChatSendUi::focusComposer() { KORV_INTERFACE_PROVIDER::instance().notifyListeners(); }

std::shared_ptr<ShareProgressHandle> AppChatSendUi::startProgress(const QString& label, const QString& subtitle) {
    return std::make_shared<HudHandle>(label, subtitle);
}

QCoro::Task<std::optional<FilePreviewAnswer>> AppChatSendUi::showFilePreview(QList<PickedFile> files, bool confirmMode) {
    co_return co_await showFilePreviewDialog(windowContext(), files, confirmMode);
}

QCoro::Task<std::optional<SharePickerAnswer>> AppChatSendUi::pickShareTargets(ChatMessagePtr forwarded) {
    const std::optional<KorvReceiveSharingIntentView::Result> result =
        co_await showShareTargetScreen(windowContext(), std::move(forwarded));
    if (!result) co_return std::nullopt;
    co_return SharePickerAnswer{result->users, result->chatdrivers, result->exturn};
}

void AppChatSendUi::showShareOutcome(const QString& text, bool) { showKorvAdaptiveAlert(windowContext(), QString(), text); }

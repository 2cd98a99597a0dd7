#include "services/chat_room/chat_composer_controller.h"

#include <algorithm>

#include <QRegularExpression>

#include "common/debug_log.h"
#include "common/korv_json.h"
#include "common/room_group_context.h"
#include "lib_data/chat_outbox/chat_outbox.h"
#include "lib_data/http_helpers/http_chat_helper.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/localization/korv_localization.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/json_read.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "models/room_main.h"
#include "models/user.h"
#include "platform/async.h"
#include "platform/net_errors.h"
#include "services/chat_send/chat_message_send.h"
#include "services/chat_send/outgoing_message_builder.h"
#include "services/chat_send/send_result.h"

using namespace std::chrono_literals;

namespace composer_detail {

QString composerDeletedLabel() { return korv_localization::getLocalizedLabel(QStringLiteral("deleted_message")); }

// The text a message shows (the deleted label for a deleted one).
QString composerShownText(const ChatMessage& m) { return m.isDeleted ? composerDeletedLabel() : m.rawMessage; }

bool composerUnsetRoom(const QString& code) { return code.isEmpty() || code == QLatin1String("0"); }

const User& composerSignedIn() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo(); }

}  // namespace composer_detail

using namespace composer_detail;

// ---- text model

void ComposerTextModel::setText(const QString& text, std::optional<int> caret) {
    const int at = std::clamp(caret.value_or(static_cast<int>(text.size())), 0, static_cast<int>(text.size()));
    const bool textDiffers = text != _text;
    const bool selectionDiffers = _base != at || _extent != at;
    _text = text;
    _base = _extent = at;
    if (textDiffers) Q_EMIT textChanged();
    if (selectionDiffers) Q_EMIT selectionChanged();
}

void ComposerTextModel::setSelection(int base, int extent) {
    const int n = static_cast<int>(_text.size());
    base = std::clamp(base, 0, n);
    extent = std::clamp(extent, 0, n);
    if (base == _base && extent == _extent) return;
    _base = base;
    _extent = extent;
    Q_EMIT selectionChanged();
}

// ---- controller

ChatComposerController::ChatComposerController(std::shared_ptr<KorvChatData> chatData, bool isNew, QObject* parent)
    : QObject(parent), _chatData(std::move(chatData)), _isNew(isNew), _startedNew(isNew),
      _text(new ComposerTextModel(this)) {
    _polishHooks.mask = [](QString text) { return ServerPiiMask::mask(std::move(text)); };
    _polishHooks.polish = [](QString text) { return ai_text_polish::polishText(std::move(text)); };
    // Restored before the listener is attached, so restoring writes nothing back.
    const QString draft = getKorvPreferString(kDraftPreference, _groupCode(), _roomCode());
    if (!draft.isEmpty()) _text->setText(draft);
    connect(_text, &ComposerTextModel::textChanged, this, &ChatComposerController::_onTextChanged);
}

ChatComposerController::~ChatComposerController() { dispose(); }

QString ChatComposerController::_roomCode() const {
    const RoomMainPtr room = _chatData ? _chatData->getRoomInfo() : nullptr;
    return room ? room->roomcode : QString();
}

QString ChatComposerController::_groupCode() const { return _chatData ? _chatData->groupCode : QString(); }

bool ChatComposerController::hasText() const { return !_text->text().trimmed().isEmpty(); }

void ChatComposerController::_safeNotify() {
    if (!_disposed) Q_EMIT changed();
}

void ChatComposerController::_writeDraft(const QString& text) {
    setKorvPreferStringInBackground(kDraftPreference, _groupCode(), _roomCode(), text);
}

void ChatComposerController::_onTextChanged() {
    _onTextChangedForPolish();
    if (!_editingMessage) _writeDraft(_text->text());
    _safeNotify();
}

void ChatComposerController::_putBack(const QString& text) {
    if (_disposed) return;
    _text->setText(text);
}

void ChatComposerController::clearInput() {
    _text->clear();
    _writeDraft(QString());
    _safeNotify();
}

void ChatComposerController::enterEdit(const ChatMessagePtr& message) {
    if (!message) return;
    if (!_editingMessage) _draftBeforeEdit = _text->text();
    _editingMessage = message;
    _replyTarget.reset();
    _text->setText(composerShownText(*message));
    _safeNotify();
}

void ChatComposerController::_endEdit() {
    _editingMessage.reset();
    // The text typed before the edit comes back (and is still the stored draft).
    _text->setText(std::exchange(_draftBeforeEdit, QString()));
    _safeNotify();
}

void ChatComposerController::cancelEdit() {
    if (!_editingMessage) return;
    _endEdit();
}

void ChatComposerController::setReplyTarget(const ChatMessagePtr& message) {
    _replyTarget = message;
    if (message && _editingMessage) {
        _editingMessage.reset();
        _draftBeforeEdit.clear();
    }
    _safeNotify();
}

void ChatComposerController::dispose() {
    if (_disposed) return;
    _disposed = true;
    auto& clock = korv::Clock::instance();
    if (_blankPolishTimer) clock.cancel(*_blankPolishTimer);
    if (_polishNoticeTimer) clock.cancel(*_polishNoticeTimer);
    _blankPolishTimer.reset();
    _polishNoticeTimer.reset();
    disconnect(_text, nullptr, this, nullptr);
}

// ---- sending

QCoro::Task<void> ChatComposerController::sendText(QWidget* context) {
    if (_isSending || _editingMessage) co_return;
    const QString text = _text->text().trimmed();
    if (text.isEmpty()) co_return;

    const ChatMessagePtr reply = _replyTarget;
    _dropPolishResult();
    _replyTarget.reset();
    _text->clear();
    _writeDraft(QString());

    // The pipeline's code, made once: the bubble, the outbox entry and the
    // server's echo all carry it.
    const QString tempCode = mintTemporaryMessageCode();
    const User& me = composerSignedIn();
    OutgoingMessageFields f;
    f.text = text;
    f.tempCode = tempCode;
    f.senderImage = me.userImagethumb;
    f.senderName = me.userName;
    f.senderCode = me.userCode;
    f.roomCode = _roomCode();
    f.parentCode = reply ? reply->msgcode : QString();
    const ChatMessagePtr optimistic = _buildChatMessage(f);

    const bool roomIsNew = _isNew && composerUnsetRoom(_roomCode());
    QSet<QString> roomSnapshot;
    for (const ChatMessagePtr& m : _chatData->messages) {
        if (m) roomSnapshot.insert(m->msgcode);
    }
    // Only messages of this room (or of a room not created yet) can stand
    // for the sent one, so the pool snapshot holds those alone.
    QSet<QString> poolSnapshot;
    const MessagePool& pool = KORV_INTERFACE_PROVIDER::instance().chatMessagePool();
    QStringList rooms{_roomCode()};
    if (_startedNew) rooms << QString() << QStringLiteral("0");
    for (const QString& r : rooms) {
        for (const ChatMessagePtr& m : pool.roomMessages(r)) poolSnapshot.insert(m->msgcode);
    }

    _isSending = true;
    _safeNotify();
    if (onOptimisticSend) onOptimisticSend(optimistic);

    bool removeTemp = false;
    try {
        SendMessageOptions o;
        o.message = text;
        o.isReplyMode = static_cast<bool>(reply);
        o.replyTargetMessage = reply;
        o.isNew = roomIsNew;
        o.resendTempCode = tempCode;
        const SendResult result = co_await _bound(ChatSendService::instance().send(context, _chatData, o));
        if (roomIsNew && !composerUnsetRoom(_roomCode())) _isNew = false;
        removeTemp = _settle(result, roomSnapshot, poolSnapshot, tempCode, text);
    } catch (...) {
        qaivDebugCIF(QStringLiteral("[ChatComposerV2] sendText error: ") + korv::errorText(std::current_exception()));
    }
    // Settled even when the screen closed meanwhile: the list controller
    // ignores calls after its own dispose.
    _isSending = false;
    _safeNotify();
    if (removeTemp) {
        if (onRemoveOptimistic) onRemoveOptimistic(tempCode);
    } else {
        optimistic->isFailed = true;
    }
    if (onSyncFromDriver) onSyncFromDriver();
}

bool ChatComposerController::_settle(const SendResult& result, const QSet<QString>& roomSnapshot,
                                     const QSet<QString>& poolSnapshot, const QString& tempCode, const QString& text) {
    if (result.isSuccess()) {
        const QString msgCode = result.msgcode.value_or(QString());
        const QString roomCode = result.roomcode.isEmpty() ? _roomCode() : result.roomcode;
        const QString userCode = composerSignedIn().userCode;
        if (!msgCode.isEmpty() && !roomCode.isEmpty() && !userCode.isEmpty()) {
            korv::Clock::instance().schedule(2s, this, [this, msgCode, roomCode, userCode] {
                korv::runDetached(_followUpFetch(msgCode, roomCode, userCode), "ChatComposerV2 follow-up fetch");
            });
        }
        return true;
    }
    bool removeTemp = true;
    if (result.status != SendStatus::aborted && result.isRecoverable) {
        removeTemp = _sendReplacementRendered(roomSnapshot, poolSnapshot, tempCode, composerSignedIn().userCode, text);
        if (result.reason == QStringLiteral("room_create_failed")) {
            _writeDraft(text);
            _putBack(text);
        }
    } else if (result.status == SendStatus::aborted) {
        _putBack(text);
    }
    qaivDebugCIF(QStringLiteral("[ChatComposerV2] sendText non-success: ") + result.toString() +
                 QStringLiteral(" (removeTemp=") + (removeTemp ? QStringLiteral("true") : QStringLiteral("false")) +
                 QLatin1Char(')'));
    return removeTemp;
}

bool ChatComposerController::_sendReplacementRendered(const QSet<QString>& roomSnapshot,
                                                      const QSet<QString>& poolSnapshot, const QString& tempCode,
                                                      const QString& userCode, const QString& text) const {
    const auto matches = [&](const ChatMessage& m) {
        return m.msgcode != tempCode && m.usercode == userCode && composerShownText(m) == text;
    };
    for (const ChatMessagePtr& m : _chatData->messages) {
        if (m && matches(*m) && !roomSnapshot.contains(m->msgcode)) return true;
    }
    const QString room = _roomCode();
    QStringList rooms{room};
    if (_startedNew) rooms << QString() << QStringLiteral("0");
    const MessagePool& pool = KORV_INTERFACE_PROVIDER::instance().chatMessagePool();
    for (const QString& r : rooms) {
        for (const ChatMessagePtr& m : pool.roomMessages(r)) {
            if (matches(*m) && !poolSnapshot.contains(m->msgcode)) return true;
        }
    }
    return false;
}

QCoro::Task<void> ChatComposerController::_followUpFetch(QString msgCode, QString roomCode, QString userCode) {
    if (_disposed) co_return;
    try {
        const bool found = co_await _bound(CHAT_EVENT_INTERFACE_PROVIDER::instance().fallbackFetchByMsgCode(
            _chatData->messages, msgCode, roomCode, userCode));
        if (found && !_disposed && onSyncFromDriver) onSyncFromDriver();
    } catch (...) {
        qaivDebugCIF(QStringLiteral("[ChatComposerV2][MED-4 fallbackFetchByMsgCode] 오류: ") +
                     korv::errorText(std::current_exception()));
    }
}

// ---- editing

QCoro::Task<void> ChatComposerController::completeEdit() {
    if (!_editingMessage) co_return;
    const ChatMessagePtr target = _editingMessage;
    const QString text = _text->text().trimmed();
    if (text.isEmpty() || text == composerShownText(*target)) {
        cancelEdit();
        co_return;
    }
    const std::optional<qint64> code = korv::json::parseInt(QStringView(target->msgcode));
    if (!code) {
        // A message the server has not confirmed cannot be edited.
        cancelEdit();
        co_return;
    }
    const QList<qint64> mentions = _extractMentionsFromText(text);
    const QString roomCode = _roomCode();
    bool saved = false;
    try {
        std::shared_ptr<HttpChatHelper> helper = HttpChatHelper::create();
        const std::optional<korv::Json> answer =
            co_await _bound(helper->editChatMessage(*code, text, composerSignedIn().userCode, mentions, roomCode));
        const bool success = answer && answer->is_object() && answer->contains("success") &&
                             (*answer)["success"].is_boolean() && (*answer)["success"].get<bool>();
        if (success) {
            _applyEditLocally(target->msgcode, text, korv::nowMicros(), mentions);
            KORV_SOCKETSERVICE_PROVIDER::instance().sendTaskSignal_MESSAGE_EDITED(roomCode, *code, text, mentions);
            saved = true;
        } else {
            qaivDebugCIF(QStringLiteral("[ChatComposerV2] editChatMessage failed: ") +
                         (answer ? QString::fromStdString(answer->dump()) : QStringLiteral("null")));
        }
    } catch (...) {
        qaivDebugCIF(QStringLiteral("[ChatComposerV2] completeEdit error: ") + korv::errorText(std::current_exception()));
    }
    // A failed edit keeps the typed text and edit mode, so the user can try again.
    if (saved && _editingMessage == target) _endEdit();
    if (onSyncFromDriver) onSyncFromDriver();
}

QList<qint64> ChatComposerController::_extractMentionsFromText(const QString& text) const {
    static const QRegularExpression mention(QStringLiteral("@(\\S+)"));
    QList<qint64> out;
    const RoomMainPtr room = _chatData ? _chatData->getRoomInfo() : nullptr;
    if (!room) return out;
    const QStringList members = KORV_INTERFACE_PROVIDER::instance().getRoomMemberCodes(room->roomcode);
    const QString groupCode = room_group_context::roomGroupCodeOf(*room);
    auto it = mention.globalMatch(text);
    while (it.hasNext()) {
        const QString token = it.next().captured(1);
        for (const QString& memberCode : members) {
            const auto user = KORV_GROUP_PROVIDER::instance().PickUserFromPool(groupCode, memberCode, false);
            if (!user || user->userName != token) continue;
            const qint64 userCode = korv::json::parseInt(QStringView(user->userCode)).value_or(0);
            if (userCode >= 1 && !out.contains(userCode)) out << userCode;
            break;
        }
    }
    return out;
}

void ChatComposerController::_applyEditLocally(const QString& msgCode, const QString& text, korv::TimePoint at,
                                               const QList<qint64>& mentions) {
    const auto apply = [&](ChatMessage& m) {
        m.rawMessage = text;
        m.isEdited = true;
        m.editedAt = at;
        m.mentions = mentions;
    };
    for (const ChatMessagePtr& m : _chatData->messages) {
        if (m && m->msgcode == msgCode) {
            apply(*m);
            break;
        }
    }
    if (const ChatMessagePtr pooled = KORV_INTERFACE_PROVIDER::instance().chatMessagePool().find(msgCode)) apply(*pooled);
    if (_editingMessage && _editingMessage->msgcode == msgCode) apply(*_editingMessage);
}

// Failed sends in the room: restoring the unsent sends of earlier runs,
// retry and delete, and withdrawing a failed bubble once its copy landed.
#include <QWidget>

#include "common/codes.h"
#include "common/debug_log.h"
#include "common/korv_time_text.h"
#include "lib_data/chat_outbox/chat_landed_copy.h"
#include "lib_data/chat_outbox/chat_outbox_service.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "platform/async.h"
#include "platform/net_errors.h"
#include "services/chat_room/chat_message_list_controller.h"
#include "services/chat_send/chat_message_send.h"
#include "views/chat_room/korv_chat_interface_v2_state.h"
#include "views/chat_room/room_tasks.h"


namespace chat_room_screen::failed_detail {

const QString kTempPrefix = QStringLiteral("temporary_code_");

using chat_room_tasks::bound;
using chat_room_tasks::unitOf;

LandedCandidate candidateOf(const ChatMessage& m) {
    return LandedCandidate{m.msgcode, m.usercode, shownText(m), korv::parseDateTime(QStringView(m.utctime)),
                           m.isDeleted};
}

bool isServerCode(const QString& code) {
    bool ok = false;
    code.toLongLong(&ok);
    return ok;
}

}  // namespace chat_room_screen::failed_detail

namespace fd = chat_room_screen::failed_detail;

bool KorvChatInterfaceV2State::_alreadyOnServer(const ChatMessage& message, bool wide) const {
    QList<const ChatMessage*> copies;
    for (const auto& m : std::as_const(_config.chatData->messages))
        if (m->usercode == message.usercode) copies << m.get();
    const QString room = roomCode();
    for (const auto& m : KORV_INTERFACE_PROVIDER::instance().chatMessagePool().list())
        if (m->roomcode == room && m->usercode == message.usercode) copies << m.get();

    // The server's copy names the temporary code it was sent under: that copy
    // is this message's, whatever its text or time.
    for (const ChatMessage* c : copies) {
        if (c->optimisticTempCode && *c->optimisticTempCode == message.msgcode && fd::isServerCode(c->msgcode) &&
            !c->isDeleted)
            return true;
    }
    // Text only as a fallback, and never against a copy that names another
    // send: the user may have sent the same text twice on purpose.
    QList<LandedCandidate> candidates;
    for (const ChatMessage* c : copies) {
        if (c->optimisticTempCode && !c->optimisticTempCode->isEmpty() && *c->optimisticTempCode != message.msgcode)
            continue;
        candidates << fd::candidateOf(*c);
    }
    const korv::Micros window = wide ? korv::Micros(std::chrono::seconds(60)) : korv::Micros(std::chrono::seconds(1));
    return hasLandedCopy(korv::parseDateTime(QStringView(message.utctime)), candidates, message.usercode,
                         chat_room_screen::shownText(message), window);
}

bool KorvChatInterfaceV2State::_hasEchoedCopy(const QString& tempCode) const {
    const auto echoes = [&](const ChatMessagePtr& m) {
        return m->optimisticTempCode == tempCode && fd::isServerCode(m->msgcode) && !m->isDeleted;
    };
    for (const auto& m : std::as_const(_config.chatData->messages))
        if (echoes(m)) return true;
    const QString room = roomCode();
    for (const auto& m : KORV_INTERFACE_PROVIDER::instance().chatMessagePool().list())
        if (m->roomcode == room && echoes(m)) return true;
    return false;
}

bool KorvChatInterfaceV2State::_isSessionFailedText(const ChatMessage& message) const {
    return message.isFailed && message.msgcode.contains(QLatin1String("temporary_code")) &&
           !message.hasAttachments() && !message.message().trimmed().isEmpty() &&
           message.usercode == KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode &&
           !_restoredFailedCodes.contains(message.msgcode) && !_retryingCodes.contains(message.msgcode);
}

QCoro::Task<void> KorvChatInterfaceV2State::_restoreFailedBubblesFromOutbox() {
    const QString room = roomCode();
    try {
        const User me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
        const auto restored = co_await fd::bound(this, ChatOutboxRestore::failedMessagesForRoom(me, room));
        if (restored.isEmpty() || !mounted() || _fenceStale()) co_return;
        int shown = 0, skipped = 0;
        for (const ChatMessagePtr& m : restored) {
            bool present = false;
            for (const auto& v : _listController->messages()) present |= v->msgcode == m->msgcode;
            for (const auto& v : std::as_const(_config.chatData->messages)) present |= v->msgcode == m->msgcode;
            if (present) continue;
            if (_alreadyOnServer(*m, true)) {
                korv::runDetached(ChatOutboxService::instance().removeByTempCode(m->msgcode, room),
                                  "CIF_V2 outbox remove");
                ++skipped;
                continue;
            }
            _restoredFailedCodes.insert(m->msgcode);
            _listController->addOptimistic(m);
            ++shown;
        }
        if (shown + skipped > 0)
            qaivDebugOUTBOX(QStringLiteral("실패 말풍선 복원 — room=") + room + QLatin1Char(' ') +
                            QString::number(shown) + QStringLiteral("건 표시 · ") + QString::number(skipped) +
                            QStringLiteral("건 생략(이미 서버에 있음) · 전송 없음"));
    } catch (...) {
        qaivDebugOUTBOX(QStringLiteral("실패 말풍선 복원 실패 room=") + room + QStringLiteral(": ") +
                        korv::errorText(std::current_exception()));
    }
}

void KorvChatInterfaceV2State::_removeLocalMessage(const QString& code) {
    _config.chatData->messages.removeIf([&](const ChatMessagePtr& m) { return m->msgcode == code; });
    auto& pool = KORV_INTERFACE_PROVIDER::instance().chatMessagePool();
    if (pool.contains(code)) pool.removeCodes({code});
    if (_listController) _listController->removeOptimistic(code);
    _restoredFailedCodes.remove(code);
}

QCoro::Task<void> KorvChatInterfaceV2State::_onRetryMessage(ChatMessagePtr message) {
    if (!message || !mounted()) co_return;
    const QString code = message->msgcode;
    if (_retryingCodes.contains(code)) co_return;
    _retryingCodes.insert(code);
    // The code leaves the set however the retry ends, unless the screen is gone with it.
    struct Release {
        QPointer<KorvChatInterfaceV2State> state;
        QString code;
        ~Release() {
            if (state) state->_retryingCodes.remove(code);
        }
    } release{this, code};
    const QString room = roomCode();

    if (message->hasAttachments()) {
        // Attachment resending belongs to the attachment hooks; until they are
        // connected the bubble and its outbox entry stay as they are.
        if (!retryAttachment) co_return;
        bool ok = false;
        try {
            ok = co_await fd::bound(this, retryAttachment(message));
        } catch (...) {
            qaivDebugPrint(QStringLiteral("[CIF_V2] 첨부 retry 실패: ") + korv::errorText(std::current_exception()));
        }
        if (!mounted() || !ok) co_return;
        korv::runDetached(ChatOutboxService::instance().removeByTempCode(code, room), "CIF_V2 outbox remove");
        _removeLocalMessage(code);
        _listController->syncFromDriver();
        co_return;
    }

    // Pre-check: the message may have landed after all.
    try {
        QSet<QString> before;
        for (const auto& m : std::as_const(_config.chatData->messages)) before.insert(m->msgcode);
        co_await fd::bound(this, fd::unitOf(_listController->refreshNow()));
        if (!mounted() || _fenceStale()) co_return;
        bool landed = false;
        for (const auto& m : std::as_const(_config.chatData->messages)) {
            if (before.contains(m->msgcode) || m->msgcode.startsWith(fd::kTempPrefix) || m->usercode != message->usercode)
                continue;
            // A new copy that names another send is another message of the same text.
            if (m->optimisticTempCode && *m->optimisticTempCode != code) continue;
            if (chat_room_screen::shownText(*m) == chat_room_screen::shownText(*message)) landed = true;
        }
        if (!landed) landed = _alreadyOnServer(*message, _restoredFailedCodes.contains(code));
        if (landed) {
            qaivDebugPrint(QStringLiteral("[CIF_V2] retry 사전확인: 이미 전달됨 → 재전송 생략"));
            korv::runDetached(ChatOutboxService::instance().removeByTempCode(code, room), "CIF_V2 outbox remove");
            _removeLocalMessage(code);
            _listController->syncFromDriver();
            co_return;
        }
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] retry 사전확인 실패(fail-open → 재전송): ") +
                       korv::errorText(std::current_exception()));
    }
    if (!mounted() || _fenceStale()) co_return;

    std::optional<SendResult> result;
    try {
        SendMessageOptions options;
        options.message = chat_room_screen::shownText(*message);
        if (code.startsWith(fd::kTempPrefix)) options.resendTempCode = code;
        result = co_await fd::bound(this, ChatSendService::instance().send(_context, _config.chatData, std::move(options)));
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] retry 실패: ") + korv::errorText(std::current_exception()));
    }
    if (!mounted() || _fenceStale()) co_return;
    if (result && result->status == SendStatus::success) _removeLocalMessage(code);
    _listController->syncFromDriver();
}

void KorvChatInterfaceV2State::_onDeleteFailedMessage(const ChatMessagePtr& message) {
    if (!message || !mounted()) return;
    const QString code = message->msgcode;
    if (_retryingCodes.contains(code)) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] 재전송 진행 중 — 삭제 무시: ") + code);
        return;
    }
    _removeLocalMessage(code);
    korv::runDetached(ChatOutboxService::instance().removeByTempCode(code, roomCode()), "CIF_V2 outbox remove");
    _listController->syncFromDriver();
}

QCoro::Task<void> KorvChatInterfaceV2State::_sweepRestoredGhosts() {
    if (_ghostSweepRunning || !mounted()) co_return;
    _ghostSweepRunning = true;
    const QString room = roomCode();
    try {
        QSet<QString> drop;
        for (const QString& code : std::as_const(_restoredFailedCodes)) {
            if (_retryingCodes.contains(code)) continue;
            ChatMessagePtr shown;
            for (const auto& m : _listController->messages())
                if (m->msgcode == code) shown = m;
            if (!shown) {
                // Gone from the list: forgotten, and its outbox entry goes only
                // when a copy naming its temporary code arrived.
                if (_hasEchoedCopy(code)) {
                    qaivDebugOUTBOX(QStringLiteral("복원 말풍선 철회 — 서버 도착 확인 temp=") + code +
                                    QStringLiteral(" room=") + room);
                    korv::runDetached(ChatOutboxService::instance().removeByTempCode(code, room), "CIF_V2 outbox remove");
                }
                drop.insert(code);
                continue;
            }
            if (_alreadyOnServer(*shown, true)) {
                qaivDebugOUTBOX(QStringLiteral("복원 말풍선 철회 — 서버 도착 확인 temp=") + code +
                                QStringLiteral(" room=") + room);
                korv::runDetached(ChatOutboxService::instance().removeByTempCode(code, room), "CIF_V2 outbox remove");
                drop.insert(code);
            }
        }
        for (const QString& code : std::as_const(drop)) {
            const bool landed = [&] {
                for (const auto& m : _listController->messages())
                    if (m->msgcode == code) return true;
                return false;
            }();
            if (landed) _removeLocalMessage(code);
            _restoredFailedCodes.remove(code);
        }
        QList<ChatMessagePtr> session;
        for (const auto& m : _listController->messages())
            if (_isSessionFailedText(*m)) session << m;
        int removed = 0;
        for (const auto& m : std::as_const(session)) {
            if (!_alreadyOnServer(*m, false)) continue;
            qaivDebugOUTBOX(QStringLiteral("실패 말풍선 철회 — 서버 도착 확인(이번 세션) temp=") + m->msgcode +
                            QStringLiteral(" room=") + room);
            korv::runDetached(ChatOutboxService::instance().removeByTempCode(m->msgcode, room), "CIF_V2 outbox remove");
            _removeLocalMessage(m->msgcode);
            ++removed;
        }
        _ghostSweepRunning = false;
        if (removed > 0) _listController->syncFromDriver();
    } catch (...) {
        _ghostSweepRunning = false;
        throw;
    }
    co_return;
}

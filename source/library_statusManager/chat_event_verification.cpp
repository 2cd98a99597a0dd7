// Checking one room's events against the server, and fetching the event of a
// single message that a screen expects.
#include "common/debug_log.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/http_helpers/http_chat_helper.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "library_statusManager/chat_event_provider_p.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/message_pool.h"
#include "library_statusManager/session_fence.h"

namespace chat_event_verify_detail {

const QString kVerifiedCountBase = QStringLiteral("VERIFIED_EVT_COUNT_");

QString verifiedKey(const QString& groupCode, const QString& roomCode) {
    return groupCode + QLatin1Char('_') + roomCode;
}

QStringList distinctChatNos(const QList<ChatEvent>& events) {
    QStringList out;
    QSet<QString> seen;
    for (const ChatEvent& e : events) {
        if (!seen.contains(e.chatNo)) {
            seen.insert(e.chatNo);
            out << e.chatNo;
        }
    }
    return out;
}

}  // namespace chat_event_verify_detail

std::optional<int> CHAT_EVENT_INTERFACE_PROVIDER::_loadVerifiedEventCount(const QString& groupCode,
                                                                          const QString& roomCode) {
    namespace d = chat_event_verify_detail;
    const QString key = d::verifiedKey(groupCode, roomCode);
    if (const auto it = verifiedEventCounts.constFind(key); it != verifiedEventCounts.cend())
        return *it;
    try {
        const QString text =
            getKorvPreferString(d::kVerifiedCountBase + key, groupCode, roomCode, QString());
        bool ok = false;
        const int count = text.toInt(&ok);
        if (text.isEmpty() || !ok) return std::nullopt;
        verifiedEventCounts.insert(key, count);
        return count;
    } catch (const std::exception& e) {
        qaivDebugCHAT_EVENT(QStringLiteral("[EVENT_MISSING] 검증 카운트 로드 실패: ") +
                            QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

void CHAT_EVENT_INTERFACE_PROVIDER::_saveVerifiedEventCount(const QString& groupCode,
                                                            const QString& roomCode, int count) {
    namespace d = chat_event_verify_detail;
    const QString key = d::verifiedKey(groupCode, roomCode);
    verifiedEventCounts.insert(key, count);
    try {
        setKorvPreferString(d::kVerifiedCountBase + key, groupCode, roomCode,
                            QString::number(count));
    } catch (const std::exception& e) {
        qaivDebugCHAT_EVENT(QStringLiteral("[EVENT_MISSING] 검증 카운트 저장 실패: ") +
                            QString::fromUtf8(e.what()));
    }
}

QCoro::Task<QList<ChatEvent>> CHAT_EVENT_INTERFACE_PROVIDER::checkAndSyncMissingChatEvents(
    QString groupCode, QString roomCode, QString userCode) {
    namespace d = chat_event_verify_detail;
    if (groupCode.isEmpty() || roomCode.isEmpty() || roomCode == QLatin1String("0") ||
        userCode == QLatin1String("0")) {
        co_return {};
    }
    const QList<ChatEvent> held = getEventsForRoom(roomCode);
    QStringList codes = d::distinctChatNos(held);
    const int count = static_cast<int>(codes.size());
    qaivDebugCHAT_EVENT(QStringLiteral("[EVENT_SYNC] 시작 — room:") + roomCode +
                        QStringLiteral(" group:") + groupCode + QStringLiteral(" localEvents:") +
                        QString::number(held.size()) + QStringLiteral(" distinctChatNos:") +
                        QString::number(count));
    const std::optional<int> verified = _loadVerifiedEventCount(groupCode, roomCode);
    const QString verifiedText = verified ? QString::number(*verified) : QStringLiteral("null");
    if (verified && *verified == count) {
        qaivDebugCHAT_EVENT(QStringLiteral("[EVENT_SYNC] 스킵 — verifiedCount:") + verifiedText +
                            QStringLiteral(" == eventCount:") + QString::number(count));
        co_return {};
    }
    qaivDebugCHAT_EVENT(QStringLiteral("[EVENT_SYNC] 검증 필요 — verifiedCount:") + verifiedText +
                        QStringLiteral(" eventCount:") + QString::number(count));
    if (codes.size() > 50) codes = codes.mid(0, 50);
    qaivDebugCHAT_EVENT(QStringLiteral("[EVENT_SYNC] 서버 요청 — checkNos:") +
                        QString::number(codes.size()) + QStringLiteral("개 count:") +
                        QString::number(count));

    const SessionFence fence;
    const auto rest = HttpChatHelper::create();
    const korv::rest::Result<MissingEventsAnswer> checked =
        co_await rest->checkMissingChatEvents(count, codes, roomCode, userCode);
    if (fence.stale()) co_return {};
    // A failed check says nothing about the room: it stays unverified and is checked again.
    if (!checked.ok()) {
        qaivDebugCHAT_EVENT(QStringLiteral("[EVENT_SYNC] 서버 확인 실패 — 검증 보류: ") +
                            checked.status.text());
        co_return {};
    }
    const MissingEventsAnswer& answer = checked.value;
    qaivDebugCHAT_EVENT(QStringLiteral("[EVENT_SYNC] 서버 응답 — hasMissing:") +
                        (answer.hasMissing ? QStringLiteral("true") : QStringLiteral("false")) +
                        QStringLiteral(" serverCount:") +
                        (answer.serverCount ? QString::fromStdString(answer.serverCount->dump())
                                            : QStringLiteral("null")) +
                        QStringLiteral(" data:") + QString::number(answer.data.size()) +
                        QStringLiteral("개"));
    if (!answer.hasMissing) {
        _saveVerifiedEventCount(groupCode, roomCode, count);
        qaivDebugCHAT_EVENT(QStringLiteral("[EVENT_SYNC] 누락 없음 — 검증 완료"));
        co_return {};
    }
    if (answer.data.isEmpty()) {
        _saveVerifiedEventCount(groupCode, roomCode, count);
        qaivDebugCHAT_EVENT(
            QStringLiteral("[EVENT_SYNC] hasMissing=true인데 data 비어있음 — 스킵"));
        co_return {};
    }
    QList<ChatEvent> found;
    for (const korv::Json& item : answer.data) {
        try {
            found << ChatEvent::fromJson(item);
        } catch (const std::exception& e) {
            qaivDebugCHAT_EVENT(QStringLiteral("[EVENT_MISSING] 이벤트 파싱 실패: ") +
                                QString::fromUtf8(e.what()) + QStringLiteral(" / raw: ") +
                                QString::fromStdString(item.dump()));
        }
    }
    if (found.isEmpty()) {
        _saveVerifiedEventCount(groupCode, roomCode, count);
        co_return {};
    }
    qaivDebugCHAT_EVENT(QStringLiteral("[EVENT_MISSING] 누락 이벤트 ") +
                        QString::number(found.size()) + QStringLiteral("개 발견 - room:") +
                        roomCode + QStringLiteral(" serverCount:") +
                        (answer.serverCount ? QString::fromStdString(answer.serverCount->dump())
                                            : QStringLiteral("null")) +
                        QStringLiteral(" clientCount:") + QString::number(count));
    updateOrAdd(found);
    co_await recordChatEvents(found, QStringLiteral("missingEventSync"));
    if (fence.stale()) co_return {};

    const QList<ChatMessagePtr> applied = chat_event_store_detail::applyToPool(found, false);
    if (!applied.isEmpty()) {
        co_await recordChatMessages(applied, QStringLiteral("missingEventSync:applyToMessages"));
        qaivDebugCHAT_EVENT(QStringLiteral("[EVENT_MISSING] ") + QString::number(applied.size()) +
                            QStringLiteral("개 메시지에 누락 이벤트 적용 완료"));
    }
    if (fence.stale()) co_return {};
    _saveVerifiedEventCount(
        groupCode, roomCode,
        static_cast<int>(d::distinctChatNos(getEventsForRoom(roomCode)).size()));
    co_return found;
}

QCoro::Task<bool> CHAT_EVENT_INTERFACE_PROVIDER::fallbackFetchByMsgCode(
    QList<ChatMessagePtr> messages, QString msgCode, QString roomCode, QString userCode) {
    if (msgCode.isEmpty() || userCode.isEmpty() || roomCode.isEmpty() ||
        hasEventForMsgCode(msgCode))
        co_return false;
    const SessionFence fence;
    const auto rest = HttpChatHelper::create();
    const std::optional<korv::Json> answer =
        co_await rest->getChatEventByMsgCode(msgCode, userCode);
    // Another path may have delivered the event during the request; it wins.
    if (!answer || fence.stale() || hasEventForMsgCode(msgCode)) co_return false;
    ChatEvent event;
    try {
        event = ChatEvent::fromJson(*answer);
    } catch (const std::exception& e) {
        qaivDebugCHAT_EVENT(QStringLiteral("[EVENT_MISSING] fallback 이벤트 해석 실패: ") +
                            QString::fromUtf8(e.what()));
        co_return false;
    }
    const QList<ChatEvent> fetched{event};
    updateOrAdd(fetched);
    co_await recordChatEvents(fetched, QStringLiteral("fallback:msgcode"));
    if (fence.stale()) co_return false;
    co_await applyChatEventsToRoomMessages(roomCode, messages);
    co_return true;
}

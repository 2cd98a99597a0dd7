#include "lib_data/chat_outbox/chat_outbox_service.h"

#include "common/debug_log.h"
#include "platform/net_errors.h"
#include "common/korv_time_text.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/user.h"

using korv::Json;

namespace {

KorvDatabaseHelper* db() { return KORV_INTERFACE_PROVIDER::instance().databaseHelper(); }

void outboxLog(const QString& line) { qaivDebugOUTBOX(line); }

QString sendKey(const QString& tempCode, const QString& roomCode) { return tempCode + QLatin1Char('\x1f') + roomCode; }

}  // namespace

// ------------------------------------------------------------------ repository

QCoro::Task<void> SqliteChatOutboxRepository::put(ChatOutboxEntry entry) {
    if (KorvDatabaseHelper* h = db()) co_await h->upsertChatOutbox(entry.toMap());
}

QCoro::Task<std::optional<ChatOutboxEntry>> SqliteChatOutboxRepository::findByKey(QString key) {
    KorvDatabaseHelper* h = db();
    if (!h) co_return std::nullopt;
    const std::optional<Json> row = co_await h->loadChatOutboxByKey(key);
    co_return row ? ChatOutboxEntry::fromMap(*row) : std::nullopt;
}

QCoro::Task<std::optional<ChatOutboxEntry>> SqliteChatOutboxRepository::findByTempCode(QString tempCode,
                                                                                        QString roomCode) {
    KorvDatabaseHelper* h = db();
    if (!h) co_return std::nullopt;
    const std::optional<Json> row = co_await h->loadChatOutboxByTempCode(tempCode, roomCode);
    co_return row ? ChatOutboxEntry::fromMap(*row) : std::nullopt;
}

QCoro::Task<void> SqliteChatOutboxRepository::updateState(QString key, qint64 attempts, std::optional<QString> error,
                                                          ChatOutboxState state, qint64 timeMs) {
    if (KorvDatabaseHelper* h = db()) {
        co_await h->updateChatOutboxState(key, static_cast<int>(attempts), error, chatOutboxStateName(state), timeMs);
    }
}

QCoro::Task<bool> ChatOutboxRepository::settle(QString key, std::optional<QString> error, ChatOutboxState state,
                                               qint64 timeMs) {
    const std::optional<ChatOutboxEntry> e = co_await findByKey(key);
    if (!e) co_return false;
    co_await updateState(key, e->attempt_count, error, state, timeMs);
    co_return true;
}

QCoro::Task<bool> SqliteChatOutboxRepository::settle(QString key, std::optional<QString> error, ChatOutboxState state,
                                                     qint64 timeMs) {
    KorvDatabaseHelper* h = db();
    if (!h) co_return false;
    co_return co_await h->settleChatOutboxState(key, error, chatOutboxStateName(state), timeMs) > 0;
}

QCoro::Task<QList<ChatOutboxEntry>> SqliteChatOutboxRepository::listUnsent(QString userCode, bool includeFailed,
                                                                          std::optional<QString> roomCode) {
    QList<ChatOutboxEntry> out;
    KorvDatabaseHelper* h = db();
    if (!h) co_return out;
    for (const Json& row : co_await h->loadChatOutboxUnsent(userCode, includeFailed, roomCode)) {
        if (auto e = ChatOutboxEntry::fromMap(row)) out << *e;
    }
    co_return out;
}

QCoro::Task<void> SqliteChatOutboxRepository::purgeOlderThan(ChatOutboxState state, qint64 timeMs) {
    if (KorvDatabaseHelper* h = db()) co_await h->deleteChatOutboxOlderThan(chatOutboxStateName(state), timeMs);
}

QCoro::Task<void> SqliteChatOutboxRepository::purgeUpdatedBefore(ChatOutboxState state, qint64 timeMs) {
    if (KorvDatabaseHelper* h = db()) co_await h->deleteChatOutboxUpdatedBefore(chatOutboxStateName(state), timeMs);
}

QCoro::Task<void> SqliteChatOutboxRepository::remove(QString key) {
    if (KorvDatabaseHelper* h = db()) co_await h->deleteChatOutbox(key);
}

// ------------------------------------------------------------------ service

ChatOutboxService& ChatOutboxService::instance() {
    static auto* service = new ChatOutboxService();
    return *service;
}

ChatOutboxRepository& ChatOutboxService::repo() { return _override ? *_override : _sqlite; }

qint64 ChatOutboxService::nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(korv::nowMicros().time_since_epoch()).count();
}

QCoro::Task<QString> ChatOutboxService::registerSend(QString groupCode, ChatOutboxPayload payload, QString roomCode,
                                                     QString tempCode, QString userCode) {
    co_return co_await _register(groupCode, payload, roomCode, tempCode, userCode, false, nullptr);
}

QCoro::Task<QString> ChatOutboxService::beginSend(QString groupCode, ChatOutboxPayload payload, QString roomCode,
                                                  QString tempCode, QString userCode) {
    std::optional<ChatOutboxEntry> reused;
    const QString key = co_await _register(groupCode, payload, roomCode, tempCode, userCode, true, &reused);
    if (reused) co_await _markSendingFrom(*reused);
    co_return key;
}

QCoro::Task<QString> ChatOutboxService::_register(QString groupCode, ChatOutboxPayload payload, QString roomCode,
                                                  QString tempCode, QString userCode, bool sending,
                                                  std::optional<ChatOutboxEntry>* reused) {
    const QString send = sendKey(tempCode, roomCode);
    std::optional<QString> key;
    try {
        const std::optional<ChatOutboxEntry> existing = co_await repo().findByTempCode(tempCode, roomCode);
        if (existing && existing->state != ChatOutboxState::sent) {
            key = existing->client_msg_id;
            _keysBySend.insert(send, *key);
            if (reused) *reused = existing;
            outboxLog(QStringLiteral("registerSend: 기존 키 재사용 temp=") + tempCode + QStringLiteral(" room=") + roomCode +
                QStringLiteral(" key=") + *key + QStringLiteral(" attempts=") + QString::number(existing->attempt_count));
            co_return *key;
        }
        if (!existing) {
            // No row (the database refused it or is not there): a retry in
            // this process still goes out under the key of its first attempt.
            if (const auto held = _keysBySend.constFind(send); held != _keysBySend.cend()) {
                const QString heldKey = *held;
                if (sending) co_await markSending(heldKey);
                co_return heldKey;
            }
        }
        const qint64 now = nowMs();
        key = mintClientMsgId();
        _keysBySend.insert(send, *key);
        ChatOutboxEntry entry;
        entry.client_msg_id = *key;
        entry.tempcode = tempCode;
        entry.usercode = userCode;
        entry.roomcode = roomCode;
        entry.groupcode = groupCode;
        entry.payload = payload;
        entry.created_at = now;
        entry.updated_at = now;
        if (sending) {
            entry.state = ChatOutboxState::sending;
            entry.attempt_count = 1;
        }
        co_await repo().put(entry);
        outboxLog(QStringLiteral("registerSend: 신규 등록 temp=") + tempCode + QStringLiteral(" key=") + *key +
            QStringLiteral(" room=") + roomCode);
        co_return *key;
    } catch (...) {
        if (!key) {
            const auto held = _keysBySend.constFind(send);
            key = held != _keysBySend.cend() ? *held : mintClientMsgId();
            _keysBySend.insert(send, *key);
        }
        outboxLog(QStringLiteral("registerSend 실패(키만 발급하고 진행): ") + korv::errorText(std::current_exception()) +
            QStringLiteral(" key=") + *key);
    }
    // Registration failed part way: a row stored under the key is still marked.
    if (sending) co_await markSending(*key);
    co_return *key;
}

QCoro::Task<void> ChatOutboxService::markSending(QString key) {
    std::optional<ChatOutboxEntry> e;
    try {
        e = co_await repo().findByKey(key);
    } catch (...) {
        outboxLog(QStringLiteral("markSending 실패 key=") + key + QStringLiteral(": ") + korv::errorText(std::current_exception()));
    }
    if (e) co_await _markSendingFrom(*e);
}

QCoro::Task<void> ChatOutboxService::_markSendingFrom(ChatOutboxEntry e) {
    try {
        co_await repo().updateState(e.client_msg_id, e.attempt_count + 1, e.last_error, ChatOutboxState::sending, nowMs());
    } catch (...) {
        outboxLog(QStringLiteral("markSending 실패 key=") + e.client_msg_id + QStringLiteral(": ") +
                  korv::errorText(std::current_exception()));
    }
}

QCoro::Task<void> ChatOutboxService::markSent(QString key) {
    try {
        for (auto it = _keysBySend.begin(); it != _keysBySend.end();) {
            it = it.value() == key ? _keysBySend.erase(it) : std::next(it);
        }
        const qint64 now = nowMs();
        if (!co_await repo().settle(key, std::nullopt, ChatOutboxState::sent, now)) co_return;
        if (_lastSentPurgeMs && now >= *_lastSentPurgeMs && now - *_lastSentPurgeMs < kSentPurgeIntervalMs) co_return;
        _lastSentPurgeMs = now;
        co_await repo().purgeOlderThan(ChatOutboxState::sent, now - kSentRetentionMs);
    } catch (...) {
        outboxLog(QStringLiteral("markSent 실패 key=") + key + QStringLiteral(": ") + korv::errorText(std::current_exception()));
    }
}

QCoro::Task<ChatOutboxState> ChatOutboxService::markAttemptFailed(QString key, QString reason) {
    try {
        const auto e = co_await repo().findByKey(key);
        if (!e) co_return ChatOutboxState::pending;
        const ChatOutboxState next = e->attempt_count < kMaxAttempts ? ChatOutboxState::pending : ChatOutboxState::failed;
        co_await repo().updateState(key, e->attempt_count, reason, next, nowMs());
        outboxLog(QStringLiteral("markAttemptFailed key=") + key + QStringLiteral(" attempts=") +
            QString::number(e->attempt_count) + QStringLiteral("/3 → ") + chatOutboxStateName(next) +
            QStringLiteral(" (") + reason + QLatin1Char(')'));
        co_return next;
    } catch (...) {
        outboxLog(QStringLiteral("markAttemptFailed 실패 key=") + key + QStringLiteral(": ") +
            korv::errorText(std::current_exception()));
    }
    co_return ChatOutboxState::pending;
}

QCoro::Task<void> ChatOutboxService::markPermanentlyFailed(QString key, QString reason) {
    try {
        if (!co_await repo().settle(key, reason, ChatOutboxState::failed, nowMs())) co_return;
        outboxLog(QStringLiteral("markPermanentlyFailed key=") + key + QStringLiteral(" (") + reason + QLatin1Char(')'));
    } catch (...) {
        outboxLog(QStringLiteral("markPermanentlyFailed 실패 key=") + key + QStringLiteral(": ") +
            korv::errorText(std::current_exception()));
    }
}

QCoro::Task<int> ChatOutboxService::purgeExpiredSentAtStartup(QString userCode) {
    try {
        const qint64 now = nowMs();
        co_await repo().purgeOlderThan(ChatOutboxState::sent, now - kSentRetentionMs);
        co_await repo().purgeUpdatedBefore(ChatOutboxState::failed, now - kFailedRetentionMs);
        const QList<ChatOutboxEntry> unsent = co_await repo().listUnsent(userCode, false);
        if (!unsent.isEmpty()) {
            outboxLog(QStringLiteral("시동 점검 — 미전송 ") + QString::number(unsent.size()) +
                QStringLiteral("건 보존(방 진입 시 실패 말풍선으로 표시, 자동 전송 없음)"));
        }
        co_return static_cast<int>(unsent.size());
    } catch (...) {
        outboxLog(QStringLiteral("purgeExpiredSentAtStartup 실패 user=") + userCode + QStringLiteral(": ") +
            korv::errorText(std::current_exception()));
    }
    co_return 0;
}

QCoro::Task<void> ChatOutboxService::removeByTempCode(QString tempCode, QString roomCode) {
    try {
        _keysBySend.remove(sendKey(tempCode, roomCode));
        const auto e = co_await repo().findByTempCode(tempCode, roomCode);
        if (!e) co_return;
        co_await repo().remove(e->client_msg_id);
        outboxLog(QStringLiteral("사용자 삭제 — temp=") + tempCode + QStringLiteral(" room=") + roomCode +
            QStringLiteral(" key=") + e->client_msg_id);
    } catch (...) {
        outboxLog(QStringLiteral("removeByTempCode 실패 temp=") + tempCode + QStringLiteral(" room=") + roomCode +
            QStringLiteral(": ") + korv::errorText(std::current_exception()));
    }
}

QCoro::Task<QList<ChatOutboxEntry>> ChatOutboxService::listUnsentForRoom(QString userCode, QString roomCode) {
    QList<ChatOutboxEntry> out;
    if (userCode.isEmpty() || userCode == QLatin1String("0") || roomCode.isEmpty() || roomCode == QLatin1String("0")) {
        co_return out;
    }
    try {
        for (const ChatOutboxEntry& e : co_await repo().listUnsent(userCode, true, roomCode)) {
            if (e.roomcode == roomCode) out << e;
        }
    } catch (...) {
        outboxLog(QStringLiteral("listUnsentForRoom 실패 room=") + roomCode + QStringLiteral(": ") +
            korv::errorText(std::current_exception()));
        out.clear();
    }
    co_return out;
}

// ------------------------------------------------------------------ failed bubbles

QCoro::Task<QList<ChatMessagePtr>> ChatOutboxRestore::failedMessagesForRoom(User user, QString roomCode) {
    QList<ChatMessagePtr> out;
    if (user.userCode.isEmpty() || user.userCode == QLatin1String("0") || roomCode.isEmpty()) co_return out;
    const QList<ChatOutboxEntry> entries =
        co_await ChatOutboxService::instance().listUnsentForRoom(user.userCode, roomCode);
    for (const ChatOutboxEntry& e : entries) {
        if (e.usercode == QLatin1String("1")) continue;
        const qint64 ms = e.updated_at > 0 ? e.updated_at : e.created_at;
        const korv::TimePoint at{std::chrono::milliseconds(ms)};
        const ChatOutboxPayload& p = e.payload;
        auto m = std::make_shared<ChatMessage>(p.boxcode.isEmpty() ? std::nullopt : std::optional<QString>(p.boxcode),
                                               p.message, e.tempcode, user.userImagethumb, user.userName, e.roomcode,
                                               korv::formatUtcText(at), e.usercode, at);
        m->parent = p.parentcode;
        m->msglinkDatas = p.linkdatas;
        m->msgAttachmentImages = p.images;
        m->msgAttachmentVideos = p.videos;
        m->msgAttachmentSounds = p.sounds;
        m->msgAttachmentDocuments = p.documents;
        m->msgAttachmentArchives = p.archives;
        m->msgAttachmentExecuteables = p.executeables;
        m->msgAttachmentUndefineds = p.undefineds;
        m->mentions = p.mentions;
        m->msgVersion = p.msgversion;
        m->msgType = p.msgtype;
        m->isUserSide = true;
        m->isFailed = true;
        out << m;
    }
    co_return out;
}

#pragma once
// The chat outbox service: every chat send is registered before it is posted,
// marked sending before each attempt and settled from the answer. Unsent
// entries are never sent again on their own; they come back as failed bubbles
// when their room opens.
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "lib_data/chat_outbox/chat_outbox.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;
class User;

class ChatOutboxRepository {
public:
    virtual ~ChatOutboxRepository() = default;
    virtual QCoro::Task<void> put(ChatOutboxEntry entry) = 0;
    virtual QCoro::Task<std::optional<ChatOutboxEntry>> findByKey(QString key) = 0;
    virtual QCoro::Task<std::optional<ChatOutboxEntry>> findByTempCode(QString tempCode, QString roomCode) = 0;
    virtual QCoro::Task<void> updateState(QString key, qint64 attempts, std::optional<QString> error,
                                          ChatOutboxState state, qint64 timeMs) = 0;
    // The state and error of an entry, its attempts kept; false without such an entry.
    virtual QCoro::Task<bool> settle(QString key, std::optional<QString> error, ChatOutboxState state, qint64 timeMs);
    // Oldest first, at most 50; with a room code the limit counts that room's rows only.
    virtual QCoro::Task<QList<ChatOutboxEntry>> listUnsent(QString userCode, bool includeFailed = false,
                                                           std::optional<QString> roomCode = std::nullopt) = 0;
    // Entries of the state registered before the time.
    virtual QCoro::Task<void> purgeOlderThan(ChatOutboxState state, qint64 timeMs) = 0;
    // Entries of the state last changed before the time.
    virtual QCoro::Task<void> purgeUpdatedBefore(ChatOutboxState state, qint64 timeMs) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

// Over the main database helper of the session (nothing in a sub-window).
class SqliteChatOutboxRepository : public ChatOutboxRepository {
public:
    QCoro::Task<void> put(ChatOutboxEntry entry) override;
    QCoro::Task<std::optional<ChatOutboxEntry>> findByKey(QString key) override;
    QCoro::Task<std::optional<ChatOutboxEntry>> findByTempCode(QString tempCode, QString roomCode) override;
    QCoro::Task<void> updateState(QString key, qint64 attempts, std::optional<QString> error, ChatOutboxState state,
                                  qint64 timeMs) override;
    // One statement, nothing read first.
    QCoro::Task<bool> settle(QString key, std::optional<QString> error, ChatOutboxState state, qint64 timeMs) override;
    QCoro::Task<QList<ChatOutboxEntry>> listUnsent(QString userCode, bool includeFailed = false,
                                                   std::optional<QString> roomCode = std::nullopt) override;
    QCoro::Task<void> purgeOlderThan(ChatOutboxState state, qint64 timeMs) override;
    QCoro::Task<void> purgeUpdatedBefore(ChatOutboxState state, qint64 timeMs) override;
    QCoro::Task<void> remove(QString key) override;
};

class ChatOutboxService {
public:
    static constexpr qint64 kSentRetentionMs = 3600000;
    // A failed send stays a failed bubble for a week after its last attempt;
    // without an end, old failures pile up in the table.
    static constexpr qint64 kFailedRetentionMs = 7LL * 24 * 3600000;
    static constexpr qint64 kMaxAttempts = 3;
    // A sent send purges the expired sent entries at most this often: the
    // purge reads the whole table, which would cost every send its size.
    static constexpr qint64 kSentPurgeIntervalMs = 60000;

    static ChatOutboxService& instance();
    // Tests: a repository of their own (not owned); nullptr restores SQLite.
    void setRepository(ChatOutboxRepository* repository) { _override = repository; }

    // The key to send under: the existing entry's for the same temporary code
    // and room unless it was sent, else a new one. A key is minted once per
    // send, also when storing fails.
    QCoro::Task<QString> registerSend(QString groupCode, ChatOutboxPayload payload, QString roomCode,
                                      QString tempCode, QString userCode);
    QCoro::Task<void> markSending(QString key);
    // registerSend then markSending in one step: a new entry is stored once,
    // already sending, and an earlier one is marked from the row just read.
    QCoro::Task<QString> beginSend(QString groupCode, ChatOutboxPayload payload, QString roomCode, QString tempCode,
                                   QString userCode);
    QCoro::Task<void> markSent(QString key);
    // Pending again before the third attempt, failed from then on.
    QCoro::Task<ChatOutboxState> markAttemptFailed(QString key, QString reason);
    QCoro::Task<void> markPermanentlyFailed(QString key, QString reason);
    // Purges sent entries older than an hour and failed ones unchanged for a
    // week; answers the user's unsent count (at most 50).
    QCoro::Task<int> purgeExpiredSentAtStartup(QString userCode);
    QCoro::Task<void> removeByTempCode(QString tempCode, QString roomCode);
    QCoro::Task<QList<ChatOutboxEntry>> listUnsentForRoom(QString userCode, QString roomCode);

    // Logout: keys minted for the account that left are not reused.
    void clearForLogout() { _keysBySend.clear(); }
    bool hasMintedKeys() const { return !_keysBySend.isEmpty(); }

private:
    ChatOutboxService() = default;
    ChatOutboxRepository& repo();
    static qint64 nowMs();
    // With `sending`, a new entry is stored as its first attempt and an
    // earlier entry found is handed back through `reused` for the caller to mark.
    QCoro::Task<QString> _register(QString groupCode, ChatOutboxPayload payload, QString roomCode, QString tempCode,
                                   QString userCode, bool sending, std::optional<ChatOutboxEntry>* reused);
    QCoro::Task<void> _markSendingFrom(ChatOutboxEntry entry);

    SqliteChatOutboxRepository _sqlite;
    ChatOutboxRepository* _override = nullptr;
    // Keys minted in this process by temporary code and room, so a retry keeps
    // its key even when the row could not be stored.
    QHash<QString, QString> _keysBySend;
    std::optional<qint64> _lastSentPurgeMs;
};

class ChatOutboxRestore {
public:
    // The user's unsent sends of the room as failed bubbles.
    static QCoro::Task<QList<ChatMessagePtr>> failedMessagesForRoom(User user, QString roomCode);
};

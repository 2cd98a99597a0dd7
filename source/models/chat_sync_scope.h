#pragma once
// The identity under which chat sync records are valid (signed-in user, local
// database instance, local-data epoch), the key-value store those records
// live in, the process-wide stores built on it, and the logout reset.
#include <memory>
#include <optional>

#include <QHash>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

struct ChatSyncScope {
    QString user;
    QString db;
    qint64 epoch = -1;

    bool sameAs(const ChatSyncScope& other) const {
        return user == other.user && db == other.db && epoch == other.epoch;
    }
    // The key of the per-scope in-memory tables: user, "@", epoch.
    QString key() const { return user + QLatin1Char('@') + QString::number(epoch); }
    QString toString() const;
    static ChatSyncScope empty() { return {}; }
};

// A text key-value store: reads are synchronous, writes complete later.
class ChatSyncKeyValue {
public:
    virtual ~ChatSyncKeyValue() = default;
    virtual std::optional<QString> read(const QString& key) const = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

class InMemoryChatSyncKeyValue : public ChatSyncKeyValue {
public:
    std::optional<QString> read(const QString& key) const override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QHash<QString, QString> _map;
};

// A memory copy written through to the application preferences under the bare
// key. Reads prefer the preferences, except for a key whose last write or
// removal did not reach them: the memory copy is then the truth.
class PrefsChatSyncKeyValue : public ChatSyncKeyValue {
public:
    std::optional<QString> read(const QString& key) const override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    InMemoryChatSyncKeyValue _memory;
    QSet<QString> _memoryOnly;
};

class MessageSyncCursorStore;
class RoomCompleteStore;
class RoomHoleStore;
class JoinBoundaryBook;
class TieredFillRunner;
class SyncContinuationBudget;

// The signed-in user's scope, or none (nobody signed in, or no database id
// cached yet). Synchronous.
std::optional<ChatSyncScope> chatSyncScopeNow();
// The scope of the given user (default the signed-in one); caches the
// database instance id. None without a user or a database.
QCoro::Task<std::optional<ChatSyncScope>> currentChatSyncScope(std::optional<QString> userCode = std::nullopt);
// Never none: the empty scope when nobody is signed in.
QCoro::Task<ChatSyncScope> currentLoginChatSyncScope();
QCoro::Task<bool> chatSyncScopeStillCurrent(ChatSyncScope scope);
// True once the preferences are open, so writes persist.
bool chatSyncKeyValueDurable();
// Forgets every chat sync record (logout, after the epoch was raised).
QCoro::Task<void> clearChatSyncLocalState();

ChatSyncKeyValue& chatSyncKeyValue();
MessageSyncCursorStore& chatSyncCursorStore();
RoomCompleteStore& roomCompleteStore();
RoomHoleStore& roomHoleStore();
JoinBoundaryBook& joinBoundaryBook();
TieredFillRunner& loginTieredFill();
SyncContinuationBudget& syncContinuationBudget();

namespace chat_sync_detail {
// Tests: forget the cached database id and every process-wide store.
void resetForTesting();
}  // namespace chat_sync_detail

#include "models/chat_sync_scope.h"

#include "common/debug_log.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/chat_sync/message_sync_cursor.h"
#include "lib_data/chat_sync/room_paging.h"
#include "lib_data/chat_sync/tiered_fill.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/room_hole.h"
#include "models/room_pages.h"
#include "platform/preference_store.h"

QString ChatSyncScope::toString() const {
    return QStringLiteral("ChatSyncScope(") + user + QStringLiteral(", db=") + db + QStringLiteral(", epoch=") +
           QString::number(epoch) + QLatin1Char(')');
}

// ------------------------------------------------------------------ key-value stores

std::optional<QString> InMemoryChatSyncKeyValue::read(const QString& key) const {
    const auto it = _map.constFind(key);
    if (it == _map.cend()) return std::nullopt;
    return *it;
}

QCoro::Task<void> InMemoryChatSyncKeyValue::write(QString key, QString value) {
    _map.insert(key, value);
    co_return;
}

QCoro::Task<void> InMemoryChatSyncKeyValue::remove(QString key) {
    _map.remove(key);
    co_return;
}

std::optional<QString> PrefsChatSyncKeyValue::read(const QString& key) const {
    if (!_memoryOnly.contains(key)) {
        if (const korv::PreferenceStore* prefs = KORV_INTERFACE_PROVIDER::instance().preferenceStore()) {
            if (auto v = prefs->getString(key)) return v;
        }
    }
    return _memory.read(key);
}

QCoro::Task<void> PrefsChatSyncKeyValue::write(QString key, QString value) {
    co_await _memory.write(key, value);
    // Until the preferences hold this value the memory copy answers reads.
    _memoryOnly.insert(key);
    try {
        if (korv::PreferenceStore* prefs = KORV_INTERFACE_PROVIDER::instance().preferenceStore()) {
            prefs->setString(key, value);
            co_await prefs->persist();
            _memoryOnly.remove(key);
        }
    } catch (const std::exception& e) {
        qaivDebugCHATMSG(QStringLiteral("chat sync store: preference write failed (memory copy kept) ") + key +
                         QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> PrefsChatSyncKeyValue::remove(QString key) {
    co_await _memory.remove(key);
    _memoryOnly.insert(key);
    try {
        if (korv::PreferenceStore* prefs = KORV_INTERFACE_PROVIDER::instance().preferenceStore()) {
            prefs->remove(key);
            co_await prefs->persist();
            _memoryOnly.remove(key);
        }
    } catch (const std::exception& e) {
        qaivDebugCHATMSG(QStringLiteral("chat sync store: preference removal failed ") + key + QStringLiteral(": ") +
                         QString::fromUtf8(e.what()));
    }
}

// ------------------------------------------------------------------ process-wide objects

namespace {

struct ChatSyncState {
    std::optional<QString> cachedDbId;
    std::unique_ptr<PrefsChatSyncKeyValue> keyValue;
    std::unique_ptr<MessageSyncCursorStore> cursors;
    std::unique_ptr<RoomCompleteStore> complete;
    std::unique_ptr<RoomHoleStore> holes;
    std::unique_ptr<JoinBoundaryBook> boundaries;
    std::unique_ptr<TieredFillRunner> fill;
    std::unique_ptr<SyncContinuationBudget> continuation;
};

ChatSyncState& state() {
    static ChatSyncState s;
    return s;
}

QString signedInUserCode() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode; }

bool noUser(const QString& code) { return code.isEmpty() || code == QLatin1String("0"); }

}  // namespace

ChatSyncKeyValue& chatSyncKeyValue() {
    auto& s = state();
    if (!s.keyValue) s.keyValue = std::make_unique<PrefsChatSyncKeyValue>();
    return *s.keyValue;
}

MessageSyncCursorStore& chatSyncCursorStore() {
    auto& s = state();
    if (!s.cursors) s.cursors = std::make_unique<MessageSyncCursorStore>(chatSyncKeyValue());
    return *s.cursors;
}

RoomCompleteStore& roomCompleteStore() {
    auto& s = state();
    if (!s.complete) s.complete = std::make_unique<RoomCompleteStore>(chatSyncKeyValue());
    return *s.complete;
}

RoomHoleStore& roomHoleStore() {
    auto& s = state();
    if (!s.holes) s.holes = std::make_unique<RoomHoleStore>(chatSyncKeyValue());
    return *s.holes;
}

JoinBoundaryBook& joinBoundaryBook() {
    auto& s = state();
    if (!s.boundaries) s.boundaries = std::make_unique<JoinBoundaryBook>(chatSyncKeyValue());
    return *s.boundaries;
}

TieredFillRunner& loginTieredFill() {
    auto& s = state();
    if (!s.fill) {
        s.fill = std::make_unique<TieredFillRunner>(
            chatSyncKeyValue(), [] { return chatSyncScopeNow(); }, &_fetchNewestForTieredFill,
            &tieredFillConcurrency, [](const QString& line) { qaivDebugCHATMSG(line); });
    }
    return *s.fill;
}

SyncContinuationBudget& syncContinuationBudget() {
    auto& s = state();
    if (!s.continuation) s.continuation = std::make_unique<SyncContinuationBudget>();
    return *s.continuation;
}

void chat_sync_detail::resetForTesting() { state() = ChatSyncState{}; }

// ------------------------------------------------------------------ scopes

std::optional<ChatSyncScope> chatSyncScopeNow() {
    const QString user = signedInUserCode();
    if (noUser(user)) return std::nullopt;
    const auto& id = state().cachedDbId;
    if (!id) return std::nullopt;
    return ChatSyncScope{user, *id, localDataEpoch()};
}

QCoro::Task<std::optional<ChatSyncScope>> currentChatSyncScope(std::optional<QString> userCode) {
    const QString user = userCode.value_or(signedInUserCode());
    if (noUser(user)) co_return std::nullopt;
    auto& provider = KORV_INTERFACE_PROVIDER::instance();
    if (provider.isSubWindow()) co_return std::nullopt;
    KorvDatabaseHelper* db = provider.databaseHelper();
    if (!db) co_return std::nullopt;
    std::optional<QString> id;
    try {
        id = co_await db->localDbInstanceId();
    } catch (const std::exception& e) {
        qaivDebugLOCALDB(QStringLiteral("[error] localDbInstanceId: ") + QString::fromUtf8(e.what()));
    }
    if (!id) co_return std::nullopt;
    state().cachedDbId = id;
    co_return ChatSyncScope{user, *id, localDataEpoch()};
}

QCoro::Task<ChatSyncScope> currentLoginChatSyncScope() {
    const std::optional<ChatSyncScope> scope = co_await currentChatSyncScope();
    co_return scope.value_or(ChatSyncScope::empty());
}

QCoro::Task<bool> chatSyncScopeStillCurrent(ChatSyncScope scope) {
    const ChatSyncScope now = co_await currentLoginChatSyncScope();
    co_return scope.sameAs(now);
}

bool chatSyncKeyValueDurable() { return KORV_INTERFACE_PROVIDER::instance().preferenceStore() != nullptr; }

QCoro::Task<void> clearChatSyncLocalState() {
    state().cachedDbId.reset();
    syncContinuationBudget().reset();
    syncContinuationBudget().pending = false;
    co_await joinBoundaryBook().clear();
    co_await chatSyncCursorStore().clear();
    co_await roomHoleStore().clear();
    co_await roomCompleteStore().clear();
    co_await loginTieredFill().clear();
}

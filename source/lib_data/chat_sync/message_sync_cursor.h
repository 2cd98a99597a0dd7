#pragma once
// The persisted cursor of the incremental message sync, the in-memory
// back-offs that keep failing all-rooms requests and failing saves from
// hammering the server, the decision between the three ways of fetching, the
// cursor arithmetic around it, and one incremental pass.
#include <algorithm>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "models/chat_sync_scope.h"

// Failures of one kind of request: 30 s after the first, doubling, at most 300 s.
struct AllRoomsInitBackoff {
    int count = 0;
    std::optional<korv::TimePoint> lastFailure;
    std::optional<korv::TimePoint> nextAllowed;

    static std::optional<korv::Micros> delay(int count);
    void noteFailure(korv::TimePoint now);
    void noteSuccess();
    bool allowed(korv::TimePoint now) const { return !nextAllowed || now >= *nextAllowed; }
};

enum class SyncCursorState { unseeded, seeded };
QString syncCursorStateName(SyncCursorState state);

struct StoredSyncCursor {
    bool repairPending = false;
    QString user;
    QString db;
    SyncCursorState state = SyncCursorState::unseeded;
    QString code = QStringLiteral("0");

    QString toJsonText() const;
    // None unless the four texts are there and the state name is known.
    static std::optional<StoredSyncCursor> fromJsonText(const QString& text);
    QString toString() const;
};

inline const QString kChatSyncCursorKey = QStringLiteral("chat_sync_cursor_v1");

class MessageSyncCursorStore {
public:
    explicit MessageSyncCursorStore(ChatSyncKeyValue& store) : _store(store) {}

    // The stored cursor when it belongs to the scope's user and database.
    std::optional<StoredSyncCursor> readFor(const ChatSyncScope& scope) const;
    // False without writing when scope and current are not the same scope. A
    // seeded cursor only moves up unless allowLower; repairPending none keeps
    // the stored flag.
    QCoro::Task<bool> write(ChatSyncScope scope, ChatSyncScope current, SyncCursorState state,
                            QString code = QStringLiteral("0"), bool allowLower = false,
                            std::optional<bool> repairPending = std::nullopt);
    QCoro::Task<void> clear();

    // True the first time for this user and epoch.
    bool takeLaunchClamp(const ChatSyncScope& scope);
    bool allRoomsInitAllowed(const ChatSyncScope& scope, korv::TimePoint now);
    bool incrementalAllowed(const ChatSyncScope& scope, korv::TimePoint now) const;
    void noteAllRoomsResult(const ChatSyncScope& scope, korv::TimePoint now, bool ok);
    // True when this failure armed (or lengthened) the incremental back-off:
    // the third failed save in a row and every later one.
    bool noteIncrementalSave(const ChatSyncScope& scope, korv::TimePoint now, bool ok);
    // Lets every pending all-rooms request go at most 10 s after its last failure.
    void allowImmediateAllRoomsInit();

private:
    ChatSyncKeyValue& _store;
    QHash<QString, AllRoomsInitBackoff> _allRooms;
    QSet<QString> _launchClamps;
    QHash<QString, AllRoomsInitBackoff> _incremental;
    QHash<QString, int> _saveFailures;
};

enum class PoolSyncKind { allRoomsInit, incremental, skip };
QString poolSyncKindName(PoolSyncKind kind);

struct PoolSyncDecision {
    bool migration = false;
    bool reacquire = false;
    // The stored cursor is ahead of the local rows and comes down to this.
    std::optional<QString> clampedTo;
    PoolSyncKind kind = PoolSyncKind::skip;
    bool login = false;
    int limit = 0;
    QString req = QStringLiteral("0");
    QString base = QStringLiteral("0");
    bool legacy = false;
    bool unseeded = false;
    std::optional<QString> migratedSeed;

    QString toString() const;
};

struct PoolSyncInputs {
    bool allRoomsInitAllowed = true;
    bool scoped = false;
    int gap = 0;
    bool incrementalAllowed = true;
    bool isLaunchTime = false;
    bool isLoginTime = false;
    std::optional<qint64> launchClamp;
    QString legacyCursor = QStringLiteral("0");
    QStringList poolCodes;
    bool storeDurable = false;
    std::optional<StoredSyncCursor> stored;
    bool tieredInit = false;
};

PoolSyncDecision decidePoolSync(const PoolSyncInputs& in);

// A counting code: non-empty, an integer, not negative.
std::optional<qint64> syncCodeValue(const QString& code);
QString advanceSyncCursor(const QString& current, const QString& candidate);
QString deriveSyncCursor(const QStringList& codes, int gap);
// A code the sync cursor can stand on: an integer above 0, not temporary.
std::optional<qint64> syncCursorCandidate(const QString& code);
// The candidates among the items' codes, ascending.
template <class Range, class CodeOf>
std::vector<qint64> sortedSyncCursorCodes(const Range& items, CodeOf codeOf) {
    std::vector<qint64> values;
    values.reserve(static_cast<std::size_t>(std::size(items)));
    for (const auto& item : items) {
        if (const std::optional<qint64> v = syncCursorCandidate(codeOf(item))) values.push_back(*v);
    }
    std::sort(values.begin(), values.end());
    return values;
}
// The code gap places below the highest of the sorted candidates, the lowest
// when gap reaches past it; "0" when there are none.
QString syncCursorAtGap(const std::vector<qint64>& sorted, int gap);
QString migrationSyncCursor(const QStringList& codes);
QString syncRequestCursor(const QString& cursor, int gap);
QString seedSyncCursorFromInit(const QStringList& codes);

// An open gap of message codes in one room.
struct CodeGap {
    qint64 lower = 0;
    qint64 upper = 0;
    bool operator==(const CodeGap&) const = default;
};
// Rooms whose server newest lies above their local newest (and within the
// local rows), below the new cursor: the gap each must fill, in server order.
QList<QPair<QString, CodeGap>> migrationHoles(qint64 localMax, const QHash<QString, qint64>& localRoomMax,
                                              const QString& seedCursor,
                                              const QList<QPair<QString, qint64>>& serverNewest);

bool syncContinuationStillValid(qint64 scheduledEpoch, const QString& scheduledUser, qint64 currentEpoch,
                                const QString& currentUser);

template <class T>
struct SyncPage {
    QList<T> messages;
    bool hasMore = false;
    QString lastChatCode;
    bool failed = false;
};

template <class T>
struct SyncPassResult {
    QList<T> rows;
    QString cursor = QStringLiteral("0");
    int pages = 0;
    bool failed = false;
    bool more = false;
};

// One page after req; the cursor moves up to the page's last code.
template <class T>
QCoro::Task<SyncPassResult<T>> runIncrementalSyncPass(QString base,
                                                      std::function<QCoro::Task<SyncPage<T>>(QString)> fetchPage,
                                                      QString req) {
    SyncPassResult<T> result;
    result.cursor = advanceSyncCursor(base, QStringLiteral("0"));
    SyncPage<T> page = co_await fetchPage(req);
    result.pages = 1;
    if (page.failed) {
        result.failed = true;
        co_return result;
    }
    result.rows = std::move(page.messages);
    result.cursor = advanceSyncCursor(result.cursor, page.lastChatCode);
    result.more = page.hasMore;
    co_return result;
}

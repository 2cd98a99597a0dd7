#include "lib_data/chat_sync/message_sync_cursor.h"

#include <algorithm>

#include "common/korv_json.h"

using korv::Json;

// ------------------------------------------------------------------ back-off

std::optional<korv::Micros> AllRoomsInitBackoff::delay(int count) {
    if (count <= 0) return std::nullopt;
    qint64 seconds = 30;
    for (int i = 1; i < count && seconds < 300; ++i) seconds *= 2;
    return std::chrono::seconds(std::min<qint64>(seconds, 300));
}

void AllRoomsInitBackoff::noteFailure(korv::TimePoint now) {
    ++count;
    lastFailure = now;
    nextAllowed = now + *delay(count);
}

void AllRoomsInitBackoff::noteSuccess() {
    count = 0;
    lastFailure.reset();
    nextAllowed.reset();
}

// ------------------------------------------------------------------ stored cursor

QString syncCursorStateName(SyncCursorState state) {
    return state == SyncCursorState::seeded ? QStringLiteral("seeded") : QStringLiteral("unseeded");
}

QString StoredSyncCursor::toJsonText() const {
    Json j = {{"user", user.toStdString()},
              {"db", db.toStdString()},
              {"state", syncCursorStateName(state).toStdString()},
              {"code", code.toStdString()}};
    if (repairPending) j["repair"] = true;
    return QString::fromStdString(j.dump());
}

std::optional<StoredSyncCursor> StoredSyncCursor::fromJsonText(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const Json j = Json::parse(text.toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    for (const char* key : {"user", "db", "state", "code"}) {
        if (!j.contains(key) || !j[key].is_string()) return std::nullopt;
    }
    StoredSyncCursor c;
    const std::string state = j["state"].get<std::string>();
    if (state == "seeded") {
        c.state = SyncCursorState::seeded;
    } else if (state == "unseeded") {
        c.state = SyncCursorState::unseeded;
    } else {
        return std::nullopt;
    }
    c.user = QString::fromStdString(j["user"].get<std::string>());
    c.db = QString::fromStdString(j["db"].get<std::string>());
    c.code = QString::fromStdString(j["code"].get<std::string>());
    const auto repair = j.find("repair");
    c.repairPending = repair != j.end() && repair->is_boolean() && repair->get<bool>();
    return c;
}

QString StoredSyncCursor::toString() const {
    return QStringLiteral("StoredSyncCursor(") + syncCursorStateName(state) + QLatin1Char(' ') + code +
           QStringLiteral(" user=") + user + QStringLiteral(" db=") + db + QLatin1Char(')');
}

// ------------------------------------------------------------------ store

std::optional<StoredSyncCursor> MessageSyncCursorStore::readFor(const ChatSyncScope& scope) const {
    const std::optional<QString> text = _store.read(kChatSyncCursorKey);
    if (!text) return std::nullopt;
    auto cursor = StoredSyncCursor::fromJsonText(*text);
    if (!cursor || cursor->user != scope.user || cursor->db != scope.db) return std::nullopt;
    return cursor;
}

QCoro::Task<bool> MessageSyncCursorStore::write(ChatSyncScope scope, ChatSyncScope current, SyncCursorState state,
                                                QString code, bool allowLower, std::optional<bool> repairPending) {
    if (!scope.sameAs(current)) co_return false;
    const std::optional<StoredSyncCursor> stored = readFor(scope);
    StoredSyncCursor next;
    next.user = scope.user;
    next.db = scope.db;
    next.state = state;
    next.code = code;
    if (state == SyncCursorState::seeded && !allowLower && stored && stored->state == SyncCursorState::seeded) {
        next.code = advanceSyncCursor(stored->code, code);
    }
    next.repairPending = repairPending.value_or(stored ? stored->repairPending : false);
    co_await _store.write(kChatSyncCursorKey, next.toJsonText());
    co_return true;
}

QCoro::Task<void> MessageSyncCursorStore::clear() {
    _allRooms.clear();
    _launchClamps.clear();
    _incremental.clear();
    _saveFailures.clear();
    co_await _store.remove(kChatSyncCursorKey);
}

bool MessageSyncCursorStore::takeLaunchClamp(const ChatSyncScope& scope) {
    const QString key = scope.key();
    if (_launchClamps.contains(key)) return false;
    _launchClamps.insert(key);
    return true;
}

bool MessageSyncCursorStore::allRoomsInitAllowed(const ChatSyncScope& scope, korv::TimePoint now) {
    return _allRooms[scope.key()].allowed(now);
}

bool MessageSyncCursorStore::incrementalAllowed(const ChatSyncScope& scope, korv::TimePoint now) const {
    const auto it = _incremental.constFind(scope.key());
    return it == _incremental.cend() || it->allowed(now);
}

void MessageSyncCursorStore::noteAllRoomsResult(const ChatSyncScope& scope, korv::TimePoint now, bool ok) {
    AllRoomsInitBackoff& b = _allRooms[scope.key()];
    if (ok) {
        b.noteSuccess();
    } else {
        b.noteFailure(now);
    }
}

bool MessageSyncCursorStore::noteIncrementalSave(const ChatSyncScope& scope, korv::TimePoint now, bool ok) {
    const QString key = scope.key();
    if (ok) {
        _saveFailures.remove(key);
        _incremental.remove(key);
        return false;
    }
    const int count = ++_saveFailures[key];
    if (count < 3) return false;
    _incremental[key].noteFailure(now);
    return true;
}

void MessageSyncCursorStore::allowImmediateAllRoomsInit() {
    for (AllRoomsInitBackoff& b : _allRooms) {
        if (!b.lastFailure) {
            b.nextAllowed.reset();
            continue;
        }
        const korv::TimePoint soon = *b.lastFailure + std::chrono::seconds(10);
        b.nextAllowed = b.nextAllowed ? std::min(soon, *b.nextAllowed) : soon;
    }
}

// ------------------------------------------------------------------ decision

QString poolSyncKindName(PoolSyncKind kind) {
    switch (kind) {
        case PoolSyncKind::allRoomsInit: return QStringLiteral("allRoomsInit");
        case PoolSyncKind::incremental: return QStringLiteral("incremental");
        case PoolSyncKind::skip: break;
    }
    return QStringLiteral("skip");
}

namespace {
QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
}  // namespace

QString PoolSyncDecision::toString() const {
    return QStringLiteral("PoolSyncDecision(") + QStringLiteral("PoolSyncKind.") + poolSyncKindName(kind) +
           QStringLiteral(" login=") + flag(login) + QStringLiteral(" limit=") + QString::number(limit) +
           QStringLiteral(" req=") + req + QStringLiteral(" base=") + base + QStringLiteral(" legacy=") +
           flag(legacy) + QStringLiteral(" unseeded=") + flag(unseeded) + QStringLiteral(" migrated=") +
           migratedSeed.value_or(QStringLiteral("null")) + QLatin1Char(')');
}

namespace {

struct AllRooms {
    bool login = false;
    bool markUnseeded = false;
    std::optional<QString> migratedSeed{};
    bool migration = false;
    bool reacquire = false;
};

PoolSyncDecision skipDecision() { return PoolSyncDecision{}; }

PoolSyncDecision allRoomsDecision(const PoolSyncInputs& in, const AllRooms& a) {
    if (in.tieredInit && !in.allRoomsInitAllowed) return skipDecision();
    PoolSyncDecision d;
    d.kind = PoolSyncKind::allRoomsInit;
    d.login = a.login;
    d.limit = in.tieredInit ? 1 : (a.login ? 100 : 20);
    d.legacy = !in.scoped;
    d.unseeded = a.markUnseeded && in.scoped;
    d.migratedSeed = a.migratedSeed;
    d.migration = a.migration;
    d.reacquire = a.reacquire;
    return d;
}

PoolSyncDecision incremental(QString req, QString base) {
    PoolSyncDecision d;
    d.kind = PoolSyncKind::incremental;
    d.req = std::move(req);
    d.base = std::move(base);
    return d;
}

bool anyCodeAboveZero(const QStringList& codes) {
    for (const QString& c : codes) {
        bool ok = false;
        if (c.toLongLong(&ok) > 0 && ok) return true;
    }
    return false;
}

}  // namespace

PoolSyncDecision decidePoolSync(const PoolSyncInputs& in) {
    if (in.scoped) {
        if (in.isLaunchTime && in.isLoginTime) return allRoomsDecision(in, {.login = true, .markUnseeded = true});
        if (!in.stored && anyCodeAboveZero(in.poolCodes)) {
            if (!in.storeDurable) return skipDecision();
            const QString seed = migrationSyncCursor(in.poolCodes);
            if (in.tieredInit) return allRoomsDecision(in, {.migratedSeed = seed, .migration = true});
            PoolSyncDecision d = incremental(syncRequestCursor(seed, in.gap), seed);
            d.migratedSeed = seed;
            return d;
        }
        if (!in.stored || in.stored->state != SyncCursorState::seeded) {
            return allRoomsDecision(in, {.markUnseeded = !in.stored});
        }
        const qint64 storedCode = syncCodeValue(in.stored->code).value_or(0);
        if (in.launchClamp && *in.launchClamp == 0 && storedCode > 0 && in.tieredInit && in.allRoomsInitAllowed) {
            return allRoomsDecision(in, {.reacquire = true});
        }
        QString c = in.stored->code;
        std::optional<QString> clampedTo;
        if (in.launchClamp && *in.launchClamp > 0 && *in.launchClamp < storedCode) {
            c = QString::number(*in.launchClamp);
            clampedTo = c;
        }
        if (in.stored->repairPending && in.tieredInit && in.allRoomsInitAllowed) {
            PoolSyncDecision d = allRoomsDecision(in, {.migratedSeed = c, .migration = true});
            d.clampedTo = clampedTo;
            return d;
        }
        if (!in.incrementalAllowed) return skipDecision();
        PoolSyncDecision d = incremental(syncRequestCursor(c, in.gap), c);
        d.clampedTo = clampedTo;
        return d;
    }
    if (in.isLaunchTime && in.isLoginTime) return allRoomsDecision(in, {.login = true});
    if (in.legacyCursor == QLatin1String("0")) return allRoomsDecision(in, {});
    PoolSyncDecision d = incremental(in.legacyCursor, in.legacyCursor);
    d.legacy = true;
    return d;
}

// ------------------------------------------------------------------ cursor arithmetic

std::optional<qint64> syncCodeValue(const QString& code) {
    if (code.isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 v = code.toLongLong(&ok);
    if (!ok || v < 0) return std::nullopt;
    return v;
}

QString advanceSyncCursor(const QString& current, const QString& candidate) {
    const qint64 cur = syncCodeValue(current).value_or(0);
    const std::optional<qint64> cand = syncCodeValue(candidate);
    return QString::number(cand && *cand > cur ? *cand : cur);
}

namespace {
QList<qint64> positiveCodes(const QStringList& codes, bool (*keep)(const QString&)) {
    QList<qint64> values;
    values.reserve(codes.size());
    for (const QString& c : codes) {
        if (c.isEmpty() || !keep(c)) continue;
        bool ok = false;
        const qint64 v = c.toLongLong(&ok);
        if (ok && v > 0) values << v;
    }
    std::sort(values.begin(), values.end());
    return values;
}
}  // namespace

std::optional<qint64> syncCursorCandidate(const QString& code) {
    if (code.isEmpty() || code.contains(QLatin1String("temporary_code"))) return std::nullopt;
    bool ok = false;
    const qint64 v = code.toLongLong(&ok);
    if (!ok || v <= 0) return std::nullopt;
    return v;
}

QString syncCursorAtGap(const std::vector<qint64>& sorted, int gap) {
    if (sorted.empty()) return QStringLiteral("0");
    const auto index = std::max<qsizetype>(0, static_cast<qsizetype>(sorted.size()) - 1 - std::max(gap, 0));
    return QString::number(sorted[static_cast<std::size_t>(index)]);
}

QString deriveSyncCursor(const QStringList& codes, int gap) {
    return syncCursorAtGap(sortedSyncCursorCodes(codes, [](const QString& c) -> const QString& { return c; }), gap);
}

QString migrationSyncCursor(const QStringList& codes) {
    const QList<qint64> values =
        positiveCodes(codes, [](const QString& c) { return !c.startsWith(QLatin1String("temporary_code")); });
    if (values.isEmpty()) return QStringLiteral("0");
    return QString::number(values[std::max<qsizetype>(0, values.size() - 201)]);
}

QString syncRequestCursor(const QString& cursor, int gap) {
    const qint64 c = syncCodeValue(cursor).value_or(0);
    if (c == 0) return QStringLiteral("0");
    const qint64 r = c - std::max(gap, 0);
    return r > 0 ? QString::number(r) : QStringLiteral("0");
}

QString seedSyncCursorFromInit(const QStringList& codes) {
    qint64 highest = -1;
    for (const QString& c : codes) {
        if (const auto v = syncCodeValue(c)) highest = std::max(highest, *v);
    }
    return highest > 5000 ? QString::number(highest - 5000) : QStringLiteral("0");
}

QList<QPair<QString, CodeGap>> migrationHoles(qint64 localMax, const QHash<QString, qint64>& localRoomMax,
                                              const QString& seedCursor,
                                              const QList<QPair<QString, qint64>>& serverNewest) {
    const qint64 s = syncCodeValue(seedCursor).value_or(0);
    QList<QPair<QString, CodeGap>> holes;
    for (const auto& [room, n] : serverNewest) {
        const qint64 l = localRoomMax.value(room, 0);
        if (l <= 0 || n <= l || n > localMax || l >= s) continue;
        const qint64 upper = std::min(n, s + 1);
        if (upper - l > 1) holes.append({room, CodeGap{l, upper}});
    }
    return holes;
}

bool syncContinuationStillValid(qint64 scheduledEpoch, const QString& scheduledUser, qint64 currentEpoch,
                                const QString& currentUser) {
    return scheduledUser == currentUser && scheduledEpoch == currentEpoch;
}

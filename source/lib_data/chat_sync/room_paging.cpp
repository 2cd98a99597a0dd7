#include "lib_data/chat_sync/room_paging.h"

#include <algorithm>
#include <vector>

#include "common/korv_json.h"
#include "models/chat_message.h"

using korv::Json;

qint64 msgCodeInt(const QString& code) {
    bool ok = false;
    const qint64 v = code.toLongLong(&ok);
    return ok ? v : 0;
}

qint64 msgCodeInt(const ChatMessage& message) { return msgCodeInt(message.msgcode); }

bool isTemporaryMessageCode(const QString& code) { return code.contains(QLatin1String("temporary_code")); }

qint64 _minCode(const QStringList& codes) {
    qint64 lowest = 0;
    for (const QString& c : codes) {
        bool ok = false;
        const qint64 v = c.toLongLong(&ok);
        if (!ok || v < 1) continue;
        if (lowest == 0 || v < lowest) lowest = v;
    }
    return lowest;
}

std::optional<RoomHole> holeAfterNewestPage(bool hasOlder, const QStringList& pageCodes, qint64 knownNewest) {
    if (!hasOlder || knownNewest <= 0) return std::nullopt;
    const qint64 m = _minCode(pageCodes);
    if (m > 0 && knownNewest < m) return RoomHole{knownNewest, m};
    return std::nullopt;
}

void insertSortedByCode(QList<ChatMessagePtr>& target, QList<ChatMessagePtr> incoming,
                        const std::function<bool(const ChatMessage&)>& isTemporary, bool targetMayHoldTemporary) {
    if (incoming.isEmpty()) return;
    std::stable_sort(incoming.begin(), incoming.end(),
                     [](const ChatMessagePtr& a, const ChatMessagePtr& b) { return msgCodeInt(*a) < msgCodeInt(*b); });
    // Each incoming message goes after the last target entry of equal or
    // lower code (found by halving the rest); incoming messages that land at
    // the same place keep their sorted order. A target without temporary
    // entries is in code order, and there the place is found by galloping
    // from the last one first: a page's codes lie close together, and in a
    // big list every probe is a cache miss. (A temporary entry left behind
    // others breaks the order, and galloping would then land elsewhere.)
    const auto above = [](qint64 c, const ChatMessagePtr& e) { return c < msgCodeInt(*e); };
    std::vector<qsizetype> at(static_cast<std::size_t>(incoming.size()));
    const qsizetype size = target.size();
    qsizetype from = 0;
    for (qsizetype i = 0; i < incoming.size(); ++i) {
        const qint64 code = msgCodeInt(*incoming[i]);
        qsizetype lo = from;
        qsizetype hi = size;
        if (!targetMayHoldTemporary) {
            hi = from;
            for (qsizetype step = 1; hi < size && !above(code, target[hi]); step *= 2) {
                lo = hi + 1;
                hi = std::min(lo + step, size);
            }
        }
        from = std::upper_bound(target.cbegin() + lo, target.cbegin() + hi, code, above) - target.cbegin();
        at[static_cast<std::size_t>(i)] = from;
    }
    const bool incomingTemporary =
        std::any_of(incoming.cbegin(), incoming.cend(), [&](const ChatMessagePtr& m) { return isTemporary(*m); });
    const bool temporary =
        incomingTemporary || (targetMayHoldTemporary && std::any_of(target.cbegin(), target.cend(), [&](const ChatMessagePtr& m) {
                                  return isTemporary(*m);
                              }));
    // Merged in place from the back: a big list with a small page moves only
    // the entries after the first insertion point, and copies nothing.
    qsizetype src = target.size();
    target.resize(src + incoming.size());
    ChatMessagePtr* out = target.data();
    qsizetype dst = target.size();
    for (qsizetype i = incoming.size(); i-- > 0;) {
        const qsizetype place = at[static_cast<std::size_t>(i)];
        while (src > place) out[--dst] = std::move(out[--src]);
        out[--dst] = std::move(incoming[i]);
    }
    if (temporary) {
        std::stable_partition(target.begin(), target.end(), [&](const ChatMessagePtr& m) { return isTemporary(*m); });
    }
}

qsizetype firstIndexBelowCode(const QList<ChatMessagePtr>& messages, qint64 code) {
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const qint64 c = msgCodeInt(*messages[i]);
        if (c > 0 && c < code) return i;
    }
    return -1;
}

bool olderLoadBackingOff(std::optional<korv::TimePoint> lastFailure, korv::TimePoint now) {
    return lastFailure && now - *lastFailure < std::chrono::seconds(3);
}

bool holeMayContainDay(korv::TimePoint dayStart, korv::TimePoint holeStart, std::optional<korv::TimePoint> holeEnd) {
    const korv::TimePoint end = holeEnd.value_or(korv::nowMicros());
    if (dayStart > end) return false;
    return dayStart + std::chrono::hours(24) > holeStart;
}

int countVisibleRoomMessages(const QList<ChatMessagePtr>& messages, const MessageTest& deleted,
                             const MessageTest& privateToOther, const MessageTest& beforeVisibility) {
    QSet<QString> codes;
    for (const ChatMessagePtr& m : messages) {
        const QString& code = m->msgcode;
        if (code.isEmpty() || code.startsWith(QLatin1String("temporary_code"))) continue;
        bool ok = false;
        code.toLongLong(&ok);
        if (!ok) continue;
        if ((deleted && deleted(*m)) || (privateToOther && privateToOther(*m)) ||
            (beforeVisibility && beforeVisibility(*m))) {
            continue;
        }
        codes.insert(code);
    }
    return static_cast<int>(codes.size());
}

// ------------------------------------------------------------------ complete rooms

void RoomCompleteStore::bind(const ChatSyncScope& scope) {
    if (_user == scope.user && _db == scope.db) return;
    _rooms.clear();
    _user = scope.user;
    _db = scope.db;
    const std::optional<QString> text = _store.read(kRoomCompleteKey);
    if (!text || text->isEmpty()) return;
    const Json j = Json::parse(text->toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return;
    const auto user = j.find("user");
    const auto db = j.find("db");
    const auto rooms = j.find("rooms");
    if (user == j.end() || db == j.end() || rooms == j.end() || !user->is_string() || !db->is_string() ||
        !rooms->is_array()) {
        return;
    }
    if (QString::fromStdString(user->get<std::string>()) != scope.user ||
        QString::fromStdString(db->get<std::string>()) != scope.db) {
        return;
    }
    for (const Json& r : *rooms) {
        if (r.is_string()) _rooms.insert(QString::fromStdString(r.get<std::string>()));
    }
}

QCoro::Task<void> RoomCompleteStore::save() {
    Json rooms = Json::array();
    QStringList sorted(_rooms.cbegin(), _rooms.cend());
    sorted.sort();
    for (const QString& r : sorted) rooms.push_back(r.toStdString());
    const Json j = {{"user", _user.value_or(QString()).toStdString()},
                    {"db", _db.value_or(QString()).toStdString()},
                    {"rooms", rooms}};
    co_await _store.write(kRoomCompleteKey, QString::fromStdString(j.dump()));
}

QCoro::Task<void> RoomCompleteStore::mark(ChatSyncScope scope, QString room) {
    bind(scope);
    if (_rooms.contains(room)) co_return;
    _rooms.insert(room);
    co_await save();
}

QCoro::Task<void> RoomCompleteStore::unmark(ChatSyncScope scope, QString room) {
    bind(scope);
    if (!_rooms.remove(room)) co_return;
    co_await save();
}

bool RoomCompleteStore::isComplete(const ChatSyncScope& scope, const QString& room) {
    bind(scope);
    return _rooms.contains(room);
}

QCoro::Task<void> RoomCompleteStore::clear() {
    _rooms.clear();
    _user.reset();
    _db.reset();
    co_await _store.remove(kRoomCompleteKey);
}

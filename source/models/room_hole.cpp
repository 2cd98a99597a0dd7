#include "models/room_hole.h"

#include "common/debug_log.h"
#include "lib_data/chat_sync/room_paging.h"
#include "models/verified_ranges.h"

using korv::Json;

QString RoomHole::toString() const {
    return QStringLiteral("RoomHole(") + QString::number(lowerCode) + QStringLiteral("..") +
           QString::number(upperCode) + QLatin1Char(')');
}

// ------------------------------------------------------------------ book

std::optional<RoomHole> RoomHoleBook::holeOf(const QString& room) const {
    for (const auto& [r, hole] : _holes) {
        if (r == room) return hole;
    }
    return std::nullopt;
}

void RoomHoleBook::record(const QString& room, const RoomHole& hole) {
    for (auto& [r, held] : _holes) {
        if (r != room) continue;
        held = RoomHole{std::min(held.lowerCode, hole.lowerCode), std::max(held.upperCode, hole.upperCode)};
        return;
    }
    _holes.append({room, hole});
}

bool RoomHoleBook::afterOlderPage(const QString& room, const QStringList& pageCodes, bool hasMore) {
    for (qsizetype i = 0; i < _holes.size(); ++i) {
        if (_holes[i].first != room) continue;
        RoomHole& hole = _holes[i].second;
        const qint64 lowest = _minCode(pageCodes);
        if (!hasMore || (lowest > 0 && lowest <= hole.lowerCode)) {
            _holes.removeAt(i);
            return true;
        }
        if (lowest == 0 || lowest >= hole.upperCode) return false;
        hole.upperCode = lowest;
        return false;
    }
    return false;
}

void RoomHoleBook::forgetLower(const QString& room) {
    for (auto& [r, hole] : _holes) {
        if (r == room) hole.lowerCode = 0;
    }
}

void RoomHoleBook::close(const QString& room) {
    _holes.erase(std::remove_if(_holes.begin(), _holes.end(), [&](const auto& e) { return e.first == room; }),
                 _holes.end());
}

Json RoomHoleBook::toJson() const {
    Json map = Json::object();
    for (const auto& [room, hole] : _holes) map[room.toStdString()] = hole.toJson();
    return map;
}

RoomHoleBook RoomHoleBook::fromJson(const Json& map) {
    RoomHoleBook book;
    if (!map.is_object()) return book;
    for (auto it = map.begin(); it != map.end(); ++it) {
        const Json& v = it.value();
        if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number_integer()) continue;
        book._holes.append({QString::fromStdString(it.key()), RoomHole{v[0].get<qint64>(), v[1].get<qint64>()}});
    }
    return book;
}

// ------------------------------------------------------------------ store

RoomHoleBook& RoomHoleStore::bookFor(const ChatSyncScope& scope) {
    if (_user == scope.user && _db == scope.db) return _book;
    _book = RoomHoleBook{};
    _user = scope.user;
    _db = scope.db;
    const std::optional<QString> text = _store.read(kRoomHolesKey);
    if (!text || text->isEmpty()) return _book;
    const Json j = Json::parse(text->toStdString(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return _book;
    const auto user = j.find("user");
    const auto db = j.find("db");
    const auto holes = j.find("holes");
    if (user == j.end() || db == j.end() || holes == j.end() || !user->is_string() || !db->is_string() ||
        !holes->is_object()) {
        return _book;
    }
    if (QString::fromStdString(user->get<std::string>()) != scope.user ||
        QString::fromStdString(db->get<std::string>()) != scope.db) {
        return _book;
    }
    _book = RoomHoleBook::fromJson(*holes);
    return _book;
}

QCoro::Task<bool> RoomHoleStore::save(ChatSyncScope scope, ChatSyncScope current) {
    if (!scope.sameAs(current)) co_return false;
    const Json j = {{"user", scope.user.toStdString()}, {"db", scope.db.toStdString()}, {"holes", bookFor(scope).toJson()}};
    co_await _store.write(kRoomHolesKey, QString::fromStdString(j.dump()));
    co_return true;
}

QCoro::Task<void> RoomHoleStore::clear() {
    _book = RoomHoleBook{};
    _user.reset();
    _db.reset();
    co_await _store.remove(kRoomHolesKey);
}

// ------------------------------------------------------------------ join boundaries

QCoro::Task<bool> JoinBoundaryBook::noteBoundary(ChatSyncScope scope, QString room, QString boundary) {
    Json rooms = Json::object();
    if (const std::optional<QString> text = _store.read(kJoinBoundaryKey); text && !text->isEmpty()) {
        const Json j = Json::parse(text->toStdString(), nullptr, false);
        if (!j.is_discarded() && j.is_object() && j.value("user", Json()) == Json(scope.user.toStdString()) &&
            j.value("db", Json()) == Json(scope.db.toStdString()) && j.contains("rooms") && j["rooms"].is_object()) {
            rooms = j["rooms"];
        }
    }
    const std::string key = room.toStdString();
    if (rooms.contains(key) && rooms[key] == Json(boundary.toStdString())) co_return false;
    rooms[key] = boundary.toStdString();
    const Json j = {{"user", scope.user.toStdString()}, {"db", scope.db.toStdString()}, {"rooms", rooms}};
    co_await _store.write(kJoinBoundaryKey, QString::fromStdString(j.dump()));
    co_return true;
}

QCoro::Task<void> JoinBoundaryBook::clear() { co_await _store.remove(kJoinBoundaryKey); }

// ------------------------------------------------------------------ module functions

std::optional<RoomHole> roomHoleOf(const QString& room) {
    const std::optional<ChatSyncScope> scope = chatSyncScopeNow();
    if (!scope) return std::nullopt;
    return roomHoleStore().bookFor(*scope).holeOf(room);
}

QCoro::Task<void> noteRoomHoleAfterNewestPage(QString room, std::optional<QString> groupCode, bool hasMore,
                                              QStringList pageCodes, qint64 knownNewest, QString tag) {
    const std::optional<RoomHole> hole = holeAfterNewestPage(hasMore, pageCodes, knownNewest);
    if (!hole) co_return;
    const std::optional<ChatSyncScope> scope = co_await currentChatSyncScope();
    if (!scope) co_return;
    roomHoleStore().bookFor(*scope).record(room, *hole);
    co_await roomHoleStore().save(*scope, co_await currentLoginChatSyncScope());
    if (groupCode && !groupCode->isEmpty()) clearVerifiedMessageRange(*groupCode, room);
    qaivDebugCHATMSG(QStringLiteral("[방 빈틈] room=") + room + QLatin1Char(' ') + QString::number(hole->lowerCode) +
                     QStringLiteral("..") + QString::number(hole->upperCode) +
                     QStringLiteral(" 기록 — 위로 올림이 빈틈 위쪽부터 채움(") + tag + QLatin1Char(')'));
}

QCoro::Task<bool> noteOlderPageForRoomHole(QString room, QStringList pageCodes, bool hasMore) {
    const std::optional<ChatSyncScope> scope = chatSyncScopeNow();
    if (!scope) co_return false;
    RoomHoleBook& book = roomHoleStore().bookFor(*scope);
    if (!book.holeOf(room)) co_return false;
    const bool filled = book.afterOlderPage(room, pageCodes, hasMore);
    co_await roomHoleStore().save(*scope, co_await currentLoginChatSyncScope());
    if (filled) qaivDebugCHATMSG(QStringLiteral("[방 빈틈] room=") + room + QStringLiteral(" 채움 완료"));
    co_return filled;
}

#pragma once
// Room holes: per room at most one stretch of codes that may be missing
// locally (between a newest page and the older local history), kept per sync
// scope across restarts; and the join boundaries below which a room's local
// rows were removed.
#include <optional>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "models/chat_sync_scope.h"

// The codes strictly between the two edges may be missing. A lower edge of 0
// reaches down to the start of the room's history.
struct RoomHole {
    qint64 lowerCode = 0;
    qint64 upperCode = 0;

    bool operator==(const RoomHole&) const = default;
    QString toString() const;
    korv::Json toJson() const { return korv::Json::array({lowerCode, upperCode}); }
};

class RoomHoleBook {
public:
    // Widens an existing hole to the hull of both.
    void record(const QString& room, const RoomHole& hole);
    // True when the page filled the hole (it is then removed).
    bool afterOlderPage(const QString& room, const QStringList& pageCodes, bool hasMore);
    void forgetLower(const QString& room);
    void close(const QString& room);
    void clear() { _holes.clear(); }
    bool isEmpty() const { return _holes.isEmpty(); }
    std::optional<RoomHole> holeOf(const QString& room) const;
    qsizetype size() const { return _holes.size(); }

    korv::Json toJson() const;
    // Entries that are not a pair of integers are skipped.
    static RoomHoleBook fromJson(const korv::Json& map);

private:
    QList<QPair<QString, RoomHole>> _holes;  // insertion order
};

inline const QString kRoomHolesKey = QStringLiteral("chat_room_holes_v1");
inline const QString kJoinBoundaryKey = QStringLiteral("chat_room_join_boundary_v1");

class RoomHoleStore {
public:
    explicit RoomHoleStore(ChatSyncKeyValue& store) : _store(store) {}
    // The cached book when it belongs to the scope's user and database, else
    // the stored one (or an empty one).
    RoomHoleBook& bookFor(const ChatSyncScope& scope);
    // Writes the scope's book; false without writing when scope is not current.
    QCoro::Task<bool> save(ChatSyncScope scope, ChatSyncScope current);
    QCoro::Task<void> clear();

private:
    ChatSyncKeyValue& _store;
    RoomHoleBook _book;
    std::optional<QString> _user;
    std::optional<QString> _db;
};

class JoinBoundaryBook {
public:
    explicit JoinBoundaryBook(ChatSyncKeyValue& store) : _store(store) {}
    // True when the room's stored boundary changed.
    QCoro::Task<bool> noteBoundary(ChatSyncScope scope, QString room, QString boundary);
    QCoro::Task<void> clear();

private:
    ChatSyncKeyValue& _store;
};

// The room's hole in the current scope, or none.
std::optional<RoomHole> roomHoleOf(const QString& room);
// Notes a hole below a stored newest page when the page starts above the
// newest code known before it and the server has older messages.
QCoro::Task<void> noteRoomHoleAfterNewestPage(QString room, std::optional<QString> groupCode, bool hasMore,
                                              QStringList pageCodes, qint64 knownNewest, QString tag);
// Shrinks or closes the room's hole after a stored older page; true when filled.
QCoro::Task<bool> noteOlderPageForRoomHole(QString room, QStringList pageCodes, bool hasMore);

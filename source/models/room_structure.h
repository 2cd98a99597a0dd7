#pragma once
// The signed-in user's rooms split by room type: public ("1") and personal
// ("2"). The session holds one; chat contexts share its RoomMain instances.
// Also the download of the changed rooms (one at a time) and the refresh of
// a group's public rooms.
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "models/room_main.h"

class RoomMainStructure {
public:
    RoomMainStructure() = default;
    RoomMainStructure(QList<RoomMainPtr> publicRooms, QList<RoomMainPtr> personalRooms)
        : public_(std::move(publicRooms)), personal(std::move(personalRooms)) {}

    QList<RoomMainPtr> public_;
    QList<RoomMainPtr> personal;

    // All public rooms followed by all personal rooms.
    QList<RoomMainPtr> getRoomList() const { return public_ + personal; }
    void clear() {
        public_.clear();
        personal.clear();
    }
    // Files a room under its type; a room of a held code is copied into the
    // held instance.
    void add(const RoomMainPtr& room);
    // Takes over the other structure's lists.
    void set(RoomMainStructure& other);
    // Merges a download: rooms are updated in place or appended, and a room
    // that changed type leaves the other list. Rooms not mentioned stay.
    void combine(const RoomMainStructure& downloaded);
    bool isEmpty() const { return public_.isEmpty() && personal.isEmpty(); }
};

// Rooms read by the last launch- or login-time set-up, by modifydate ascending.
QList<RoomMainPtr>& storedRoomInfoList();

// Its defaults hold no allocated data: g++ 12 destroys a defaulted argument of
// an awaited call twice.
struct RoomStructureOptions {
    QString groupCode = QStringLiteral("all");
    bool enable_update = true;
    bool isLaunchTime = false;
    bool isLoginTime = false;
    bool isRetryCall = false;
};

// Downloads the rooms changed since the newest known room and merges them
// into the session's structure. Callers arriving during a download wait for
// it and share one follow-up download.
QCoro::Task<RoomMainStructure> getRoomStructure(QString userCode, RoomStructureOptions options = {});
// On a LOW line at most one download per 600 s; runs as background work.
QCoro::Task<RoomMainStructure> getRoomStructureThrottled(QString userCode, QString reason);
// Whether a download of this group (or of all groups) succeeded since the
// local data was last flushed: only then may a room missing from the
// structure be taken as gone from the server.
bool roomStructureDownloadCovered(const QString& groupCode);
// Advances with every download that succeeded: a caller compares it around
// its own download to know whether that one succeeded.
qint64 roomStructureDownloadSerial();
QCoro::Task<void> _initTimeSetup(bool isLaunchTime, bool isLoginTime);
void reconcileRoomInstancesToStructure();
QCoro::Task<bool> getUpdatedPublicRooms(QString groupCode);
RoomMainPtr getMostRecentlyUpdatedPublicRoomInfo(const QString& groupCode);

namespace room_structure_detail {
// Tests: forget the download state.
void resetForTesting();
}  // namespace room_structure_detail

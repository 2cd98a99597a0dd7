#pragma once
// The schedules held in this window. Only the chat lookup is here so far; the
// pool's loading and editing grow with the schedules feature.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/korv_schedule.h"

class SCHEDULE_INTERFACE_PROVIDER : public QObject {
    Q_OBJECT
public:
    static SCHEDULE_INTERFACE_PROVIDER& instance();

    QList<KorvSchedule>& schedulePool() { return _pool; }

    // The pool's schedules of one chat message that are not deleted (room
    // and message codes compared as integers). A new list.
    QList<KorvSchedule> get_ChatSchedules(const QString& roomCode, const QString& msgCode) const;
    // Drops the held schedules of the group ("groupcode") or of the rooms
    // (origin codes; texts that are not integers are ignored). Nothing
    // without a group code and without such a room.
    QCoro::Task<void> purgeSchedules(std::optional<QString> groupCode = std::nullopt, QStringList roomCodes = {});

private:
    QList<KorvSchedule> _pool;
};

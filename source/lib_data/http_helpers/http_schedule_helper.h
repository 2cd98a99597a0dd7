#pragma once
// The REST client of schedules: the user's visible schedules and those of one
// scope (both reads tell a confirmed read from a failed one), creating and
// updating schedules. Callers make one per use; it holds a plain request
// client (30 s, general lane) that does not feed the network budget.
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "lib_data/http_helpers/rest_request.h"
#include "services/schedule/schedule_sync_coverage.h"

class HttpScheduleHelper {
public:
    HttpScheduleHelper();

    QString domain() const { return korv::rest::domain(); }

    // Schedules of every scope the user belongs to, changed since the cursor.
    QCoro::Task<ScheduleReadResult> fetchChatSchedules2(std::optional<korv::TimePoint> since, QString userCode);
    // Chat schedules of one room (or of every room without an origin code).
    QCoro::Task<ScheduleReadResult> fetchSchedules(std::optional<qint64> originCode,
                                                   std::optional<korv::TimePoint> since);
    // The server's answer object on 200, none otherwise; a 200 answer that is
    // not an object fails the task.
    QCoro::Task<std::optional<korv::Json>> setSchedules(std::optional<qint64> originCode, qint64 parentCode,
                                                        QString parentType, QList<KorvSchedule> schedules,
                                                        QString userCode);
    QCoro::Task<std::optional<korv::Json>> updateSchedule(qint64 id, KorvSchedule schedule);

    // One schedule of a read; throws unless it carries a positive id.
    static KorvSchedule _decodeSyncedSchedule(const korv::Json& map);

private:
    korv::rest::ClientPtr _client;
};

#pragma once
// The outcome of one schedule read: a confirmed read (possibly empty, when
// nothing changed since the cursor) or an unconfirmed one. The schedule
// provider applies records and moves its coverage only after a confirmed read.
#include <functional>
#include <optional>

#include <QList>

#include "common/korv_json.h"
#include "models/korv_schedule.h"

struct ScheduleReadResult {
    QList<KorvSchedule> records;
    bool confirmed = false;

    static ScheduleReadResult confirmedEmpty() { return ScheduleReadResult{{}, true}; }
    static ScheduleReadResult unconfirmed() { return ScheduleReadResult{}; }
};

namespace schedule_sync_coverage {

using ScheduleDecoder = std::function<KorvSchedule(const korv::Json&)>;

// 204: confirmed and empty; not 200: unconfirmed. With 200 the answer must be
// a list of objects that all decode; one bad element makes the whole read
// unconfirmed, so a half-read never confirms coverage.
ScheduleReadResult decodeScheduleRead(int status, const std::optional<korv::Json>& decoded,
                                      const ScheduleDecoder& decodeElement);

}  // namespace schedule_sync_coverage

#pragma once
// The outcome of one schedule read: a confirmed (ok) read, possibly empty when
// nothing changed since the cursor, or an unconfirmed one with the reason in
// its status. The schedule provider applies records and moves its coverage
// only after a confirmed read.
#include <functional>
#include <optional>

#include <QList>

#include "common/korv_json.h"
#include "lib_data/http_helpers/rest_result.h"
#include "models/korv_schedule.h"

using ScheduleReadResult = korv::rest::Result<QList<KorvSchedule>>;

namespace schedule_sync_coverage {

using ScheduleDecoder = std::function<KorvSchedule(const korv::Json&)>;

// 204: confirmed and empty; another status but 200: refused. With 200 the
// answer must be a list of objects that all decode; one bad element makes the
// whole read a bad body, so a half-read never confirms coverage.
ScheduleReadResult decodeScheduleRead(int status, const std::optional<korv::Json>& decoded,
                                      const ScheduleDecoder& decodeElement);

}  // namespace schedule_sync_coverage

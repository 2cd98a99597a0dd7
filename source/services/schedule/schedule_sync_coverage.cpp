#include "services/schedule/schedule_sync_coverage.h"

namespace schedule_sync_coverage {

ScheduleReadResult decodeScheduleRead(int status, const std::optional<korv::Json>& decoded,
                                      const ScheduleDecoder& decodeElement) {
    if (status == 204) return ScheduleReadResult::confirmedEmpty();
    if (status != 200 || !decoded || !decoded->is_array()) return ScheduleReadResult::unconfirmed();
    ScheduleReadResult out;
    try {
        for (const korv::Json& e : *decoded) {
            if (!e.is_object()) return ScheduleReadResult::unconfirmed();
            out.records << decodeElement(e);
        }
    } catch (const std::exception&) {
        return ScheduleReadResult::unconfirmed();
    }
    out.confirmed = true;
    return out;
}

}  // namespace schedule_sync_coverage

#include "services/schedule/schedule_sync_coverage.h"

#include "common/debug_log.h"

namespace schedule_sync_coverage {

ScheduleReadResult decodeScheduleRead(int status, const std::optional<korv::Json>& decoded,
                                      const ScheduleDecoder& decodeElement) {
    if (status == 204) return ScheduleReadResult::success({}, 204);
    if (status != 200) return ScheduleReadResult::failure(korv::rest::Status::refused(status));
    const auto bad = ScheduleReadResult::failure(korv::rest::Status::badBody());
    if (!decoded || !decoded->is_array()) return bad;
    QList<KorvSchedule> records;
    try {
        for (const korv::Json& e : *decoded) {
            if (!e.is_object()) return bad;
            records << decodeElement(e);
        }
    } catch (const std::exception& e) {
        qaivDebugSCHEDULE(QStringLiteral("일정 읽기 응답 해석 실패(반영 안 함): ") + QString::fromUtf8(e.what()));
        return bad;
    }
    return ScheduleReadResult::success(std::move(records));
}

}  // namespace schedule_sync_coverage

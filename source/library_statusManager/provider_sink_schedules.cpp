#include "library_statusManager/provider_sink_schedules.h"

#include "library_statusManager/emotion_interface_provider.h"
#include "library_statusManager/schedule_interface_provider.h"

namespace provider_sink_schedules {

QCoro::Task<QList<KorvSchedule>> getChatSchedules2(QString userCode) {
    co_return co_await SCHEDULE_INTERFACE_PROVIDER::instance().getChatSchedules2(std::move(userCode));
}

QCoro::Task<void> getEmotionAsList(QString userCode, QString roomCode) {
    co_await EMOTION_INTERFACE_PROVIDER::instance().getEmotionAsList(std::move(userCode), std::move(roomCode));
}

}  // namespace provider_sink_schedules

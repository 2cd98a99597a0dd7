#pragma once
// What the real-time link and the cold start ask of the schedule and reaction
// providers through ProviderSink; FeatureProvidersSink forwards to these.
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

class KorvSchedule;

namespace provider_sink_schedules {

// The membership query of the schedule provider.
QCoro::Task<QList<KorvSchedule>> getChatSchedules2(QString userCode);
// Fetches the room's changed reactions into the reaction provider.
QCoro::Task<void> getEmotionAsList(QString userCode, QString roomCode);

}  // namespace provider_sink_schedules

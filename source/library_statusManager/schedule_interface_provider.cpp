#include "library_statusManager/schedule_interface_provider.h"

#include "models/json_read.h"

SCHEDULE_INTERFACE_PROVIDER& SCHEDULE_INTERFACE_PROVIDER::instance() {
    static auto* provider = new SCHEDULE_INTERFACE_PROVIDER();
    return *provider;
}

QList<KorvSchedule> SCHEDULE_INTERFACE_PROVIDER::get_ChatSchedules(const QString& roomCode,
                                                                   const QString& msgCode) const {
    const auto room = korv::json::parseInt(QStringView(roomCode));
    const auto msg = korv::json::parseInt(QStringView(msgCode));
    QList<KorvSchedule> out;
    if (!room || !msg) return out;
    for (const KorvSchedule& s : _pool) {
        if (s.isDeleted() || s.parentType() != QLatin1String("CHAT")) continue;
        if (s.originCode() == room && s.parentCode() == msg) out << s;
    }
    return out;
}

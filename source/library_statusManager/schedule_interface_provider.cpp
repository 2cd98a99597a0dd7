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

QCoro::Task<void> SCHEDULE_INTERFACE_PROVIDER::purgeSchedules(std::optional<QString> groupCode, QStringList roomCodes) {
    QList<qint64> rooms;
    for (const QString& r : roomCodes) {
        if (auto n = korv::json::parseInt(QStringView(r))) rooms << *n;
    }
    const bool byGroup = groupCode && !groupCode->isEmpty();
    if (!byGroup && rooms.isEmpty()) co_return;
    _pool.removeIf([&](const KorvSchedule& s) {
        const auto origin = s.originCode();
        if (origin && rooms.contains(*origin)) return true;
        if (!byGroup) return false;
        const korv::Json map = s.toJson();
        const korv::Json* g = korv::json::member(map, "groupcode");
        return g && korv::json::textForm(*g) == *groupCode;
    });
    co_return;
}

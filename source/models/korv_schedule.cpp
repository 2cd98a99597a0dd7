#include "models/korv_schedule.h"

#include <QDateTime>

#include "common/korv_time_text.h"
#include "models/json_read.h"

namespace jr = korv::json;

KorvSchedule KorvSchedule::fromJson(const korv::Json& map) {
    if (!map.is_object()) throw korv::RecordParseError("schedule: expected map, got " + std::string(jr::kindName(map)));
    if (!jr::member(map, "start")) throw korv::RecordParseError("schedule: \"start\" is missing");
    KorvSchedule s;
    s._map = map;
    return s;
}

std::optional<qint64> KorvSchedule::id() const { return jr::intOfTextForm(jr::member(_map, "id")); }

QString KorvSchedule::parentType() const {
    if (jr::member(_map, "paren_type")) return jr::textForm(_map, "paren_type", QString());
    return jr::textForm(_map, "parent_type", QString());
}

std::optional<qint64> KorvSchedule::parentCode() const { return jr::intOfTextForm(jr::member(_map, "parent_code")); }

std::optional<qint64> KorvSchedule::originCode() const { return jr::intOfTextForm(jr::member(_map, "origin_code")); }

bool KorvSchedule::isDeleted() const {
    const korv::Json* v = jr::member(_map, "is_deleted");
    return jr::flag(v) || (v && v->is_string() && v->get_ref<const std::string&>() == "Y");
}

QString KorvSchedule::title() const { return jr::textForm(_map, "title", QString()); }

namespace {
std::optional<korv::TimePoint> scheduleTimeMember(const korv::Json& map, std::string_view key) {
    const korv::Json* v = jr::member(map, key);
    if (!v || !v->is_string()) return std::nullopt;
    return korv::parseDateTime(std::string_view(v->get_ref<const std::string&>()));
}

QDateTime scheduleLocalTime(korv::TimePoint t) {
    using namespace std::chrono;
    return QDateTime::fromMSecsSinceEpoch(duration_cast<milliseconds>(t.time_since_epoch()).count());
}
}  // namespace

std::optional<korv::TimePoint> KorvSchedule::start() const { return scheduleTimeMember(_map, "start"); }

std::optional<korv::TimePoint> KorvSchedule::end() const { return scheduleTimeMember(_map, "end"); }

bool KorvSchedule::allDay() const {
    const korv::Json* v = jr::member(_map, "allday");
    return jr::flag(v) || (v && v->is_string() && v->get_ref<const std::string&>() == "Y");
}

std::optional<QString> KorvSchedule::location() const { return jr::textFormOrNone(_map, "location"); }

bool KorvSchedule::checkPastSchedule(korv::TimePoint now) const {
    const auto s = start();
    const auto e = end();
    const auto last = e ? e : s;
    if (!last) return false;
    if (!e && s) {
        const QDateTime localStart = scheduleLocalTime(*s);
        if (localStart.date() == scheduleLocalTime(now).date() && localStart.time() < QTime(0, 2)) return false;
    }
    return !(*last > now);
}

std::optional<korv::TimePoint> KorvSchedule::updatedAt() const { return scheduleTimeMember(_map, "updated_at"); }

bool KorvSchedule::mayReplace(std::optional<korv::TimePoint> held, std::optional<korv::TimePoint> incoming) {
    if (!held) return true;
    if (!incoming) return false;
    return !(*incoming < *held);
}

void KorvSchedule::takeOver(const KorvSchedule& incoming) {
    // The extraction range stays with the held record: it marks where the
    // schedule sits in this device's copy of the message.
    static const char* const kKeys[] = {"id",       "usercode",    "paren_type", "parent_type", "parent_code",
                                        "origin_code", "groupcode", "title",      "location",    "description",
                                        "start",    "end",         "is_deleted", "updated_at",  "allday"};
    for (const char* key : kKeys) {
        if (const korv::Json* v = jr::member(incoming._map, key)) {
            _map[key] = *v;
        } else {
            _map.erase(key);
        }
    }
}

bool KorvSchedule::isTodaySchedule(korv::TimePoint now) const {
    const auto s = start();
    if (!s) return false;
    if (scheduleLocalTime(*s).date() != scheduleLocalTime(now).date()) return false;
    const auto e = end();
    return !e || *e > now;
}

bool KorvSchedule::isTodayTerminatedSchedule(korv::TimePoint now) const {
    const auto last = end() ? end() : start();
    if (!last) return false;
    return scheduleLocalTime(*last).date() == scheduleLocalTime(now).date() && checkPastSchedule(now);
}

bool KorvSchedule::isUpcomingSchedule(korv::TimePoint now) const {
    const auto s = start();
    return s && *s > now;
}

bool KorvSchedule::isOngoingOnToday(korv::TimePoint now) const {
    const auto s = start();
    if (!s) return false;
    if (const auto e = end()) return *s < now && *e > now;
    return scheduleLocalTime(*s).date() == scheduleLocalTime(now).date() || *s > now;
}

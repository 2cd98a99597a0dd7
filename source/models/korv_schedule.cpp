#include "models/korv_schedule.h"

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

QString KorvSchedule::parentType() const { return jr::textForm(_map, "parent_type", QString()); }

std::optional<qint64> KorvSchedule::parentCode() const { return jr::intOfTextForm(jr::member(_map, "parent_code")); }

std::optional<qint64> KorvSchedule::originCode() const { return jr::intOfTextForm(jr::member(_map, "origin_code")); }

bool KorvSchedule::isDeleted() const {
    const korv::Json* v = jr::member(_map, "is_deleted");
    return jr::flag(v) || (v && v->is_string() && v->get_ref<const std::string&>() == "Y");
}

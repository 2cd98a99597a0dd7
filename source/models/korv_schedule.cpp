#include "models/korv_schedule.h"

#include <QDateTime>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "models/json_read.h"
#include "models/korv_schedule_text.h"

namespace jr = korv::json;

namespace korv_schedule_record {

QDateTime localDateTime(korv::TimePoint t) {
    using namespace std::chrono;
    return QDateTime::fromMSecsSinceEpoch(duration_cast<milliseconds>(t.time_since_epoch()).count());
}

korv::TimePoint fromLocal(const QDate& date, const QTime& time) {
    return korv::TimePoint(std::chrono::milliseconds(QDateTime(date, time).toMSecsSinceEpoch()));
}

korv::TimePoint localMidnight(korv::TimePoint t) { return fromLocal(localDateTime(t).date(), QTime(0, 0)); }

// Whole 24-hour days between the local midnights of two instants, towards zero.
qint64 daysBetween(korv::TimePoint from, korv::TimePoint to) {
    using namespace std::chrono;
    return duration_cast<hours>(localMidnight(to) - localMidnight(from)).count() / 24;
}

std::optional<qint64> codeOf(const korv::Json& map, std::string_view key) {
    const korv::Json* v = jr::member(map, key);
    if (v && v->is_number_integer()) return v->get<qint64>();
    return jr::parseInt(jr::textForm(v, QString()));
}

korv::Json codeJson(std::optional<qint64> v) { return v ? korv::Json(*v) : korv::Json(nullptr); }

void logRangeFailure(const QString& why) {
    qaivDebugSCHEDULE(QStringLiteral("ERROR [TextRange] 파싱 실패: ") + why);
}

}  // namespace korv_schedule_record

namespace ksr = korv_schedule_record;

KorvSchedule KorvSchedule::fromJson(const korv::Json& map) {
    if (!map.is_object()) throw korv::RecordParseError("schedule: expected map, got " + std::string(jr::kindName(map)));
    KorvSchedule s;
    const korv::Json* start = jr::member(map, "start");
    if (jr::isNone(start)) throw korv::RecordParseError("Missing 'start' in schedule JSON");
    const QString startText = jr::textForm(*start);
    const auto parsedStart = korv::parseDateTime(QStringView(startText));
    if (!parsedStart) throw korv::RecordParseError("schedule: \"start\" is not a date-time: " + startText.toStdString());
    s._start = *parsedStart;

    if (const korv::Json* end = jr::member(map, "end"); !jr::isNone(end)) {
        if (!end->is_string()) jr::throwWrongKind("end", "string", *end);
        s._end = korv::parseDateTime(std::string_view(end->get_ref<const std::string&>()));
    }
    if (s._end) {
        // Hours and minutes decide "same time"; before compares full instants.
        const QDateTime ls = ksr::localDateTime(s._start);
        const QDateTime le = ksr::localDateTime(*s._end);
        const auto hm = [](const QDateTime& t) { return t.time().hour() * 60 + t.time().minute(); };
        if (isSameDay(s._start, *s._end)) {
            if (hm(ls) == hm(le)) {
                if (hm(ls) == 0) {
                    s._end = ksr::fromLocal(le.date(), QTime(23, 59));
                } else {
                    s._end = *s._end + std::chrono::hours(1);
                }
            } else if (*s._end < s._start) {
                s._end = *s._end + std::chrono::hours(1);
            }
        } else if (*s._end < s._start) {
            s._end = ksr::fromLocal(ls.date(), QTime(23, 59));
        } else if (hm(le) == 0) {
            s._end = ksr::fromLocal(le.date(), QTime(23, 59));
        }
    }
    s._textRange = _parseTextRange(map);
    s._id = ksr::codeOf(map, "id");
    s._parentCode = ksr::codeOf(map, "parent_code");
    s._originCode = ksr::codeOf(map, "origin_code");
    // A missing or null user code is no code (never the text "null").
    s._userCode = jr::textForm(jr::member(map, "usercode"), QString());
    if (const korv::Json* type = jr::member(map, "paren_type")) {
        if (!type->is_null()) {
            if (!type->is_string()) jr::throwWrongKind("paren_type", "string", *type);
            s._parentType = jr::qstr(type->get_ref<const std::string&>());
        }
    } else {
        s._parentType = jr::textFormOrNone(map, "parent_type");
    }
    s._groupCode = jr::textFormOrNone(map, "groupcode");
    const auto title = jr::textFormOrNone(map, "title");
    s._title = title ? *title : korv_localization::getLocalizedLabel(QStringLiteral("schedule_no_title"));
    s._location = jr::textFormOrNone(map, "location");
    s._description = jr::textFormOrNone(map, "description");
    const auto oneOrTrue = [&map](std::string_view key) {
        const korv::Json* v = jr::member(map, key);
        return v && ((v->is_boolean() && v->get<bool>()) || (v->is_number() && v->get<double>() == 1.0));
    };
    s._isDeleted = oneOrTrue("is_deleted");
    // Read back so that copies and edits keep an all-day schedule all-day.
    s._allday = oneOrTrue("allday");
    if (const korv::Json* u = jr::member(map, "updated_at"); u && u->is_string()) {
        s._updatedAt = korv::parseDateTimeText(std::string_view(u->get_ref<const std::string&>()));
    }
    return s;
}

std::optional<KorvScheduleTextRange> KorvSchedule::_parseTextRange(const korv::Json& map) {
    const korv::Json* raw = jr::member(map, "textrange");
    if (jr::isNone(raw)) return std::nullopt;
    try {
        korv::Json range = raw->is_string() ? korv::Json::parse(raw->get_ref<const std::string&>()) : *raw;
        if (!range.is_object()) return std::nullopt;
        if (range.contains("text") && !range.contains("message")) {
            if (const korv::Json* message = jr::member(map, "message")) range["message"] = *message;
        }
        if (range.contains("text") && range.contains("message")) {
            const korv::Json& text = range["text"];
            const korv::Json& message = range["message"];
            if (!text.is_string()) jr::throwWrongKind("text", "string", text);
            if (!message.is_string()) jr::throwWrongKind("message", "string", message);
            const QString needle = jr::qstr(text.get_ref<const std::string&>());
            const qsizetype at = jr::qstr(message.get_ref<const std::string&>()).indexOf(needle);
            if (at < 0) {
                // Lengths only: both are the message's own words.
                qaivDebugSCHEDULE(QStringLiteral("ERROR [TextRange] text not found in message (text %1 units, message %2)")
                                      .arg(needle.size())
                                      .arg(message.get_ref<const std::string&>().size()));
                return std::nullopt;
            }
            return KorvScheduleTextRange{int(at), int(at + needle.size())};
        }
        if (range.contains("start") && range.contains("end")) {
            const korv::Json& start = range["start"];
            const korv::Json& end = range["end"];
            if (!start.is_number_integer()) jr::throwWrongKind("start", "integer", start);
            if (!end.is_number_integer()) jr::throwWrongKind("end", "integer", end);
            return KorvScheduleTextRange{start.get<int>(), end.get<int>()};
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        ksr::logRangeFailure(QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

korv::Json KorvSchedule::toJson() const {
    korv::Json out = korv::Json::object();
    out["id"] = ksr::codeJson(_id);
    out["usercode"] = jr::utf8(_userCode);
    out["paren_type"] = jr::optText(_parentType);
    out["parent_code"] = ksr::codeJson(_parentCode);
    out["groupcode"] = jr::optText(_groupCode);
    out["origin_code"] = ksr::codeJson(_originCode);
    out["title"] = jr::utf8(_title);
    out["start"] = jr::utf8(korv::formatIsoDateTime(_start, false));
    out["end"] = _end ? korv::Json(jr::utf8(korv::formatIsoDateTime(*_end, false))) : korv::Json(nullptr);
    out["allday"] = _allday;
    out["updated_at"] = _updatedAt ? korv::Json(jr::utf8(korv::formatIsoDateTime(_updatedAt->instant, _updatedAt->isUtc)))
                                   : korv::Json(nullptr);
    out["location"] = jr::optText(_location);
    out["description"] = jr::optText(_description);
    if (_textRange) out["textrange"] = korv::Json{{"start", _textRange->start}, {"end", _textRange->end}};
    out["is_deleted"] = _isDeleted;
    return out;
}

bool KorvSchedule::isSameDay(korv::TimePoint a, korv::TimePoint b) {
    return ksr::localDateTime(a).date() == ksr::localDateTime(b).date();
}

std::optional<korv::TimePoint> KorvSchedule::updatedAt() const {
    return _updatedAt ? std::optional<korv::TimePoint>(_updatedAt->instant) : std::nullopt;
}

void KorvSchedule::setParent(std::optional<QString> type, std::optional<qint64> code, std::optional<qint64> origin,
                             std::optional<QString> group) {
    _parentType = std::move(type);
    _parentCode = code;
    _originCode = origin;
    _groupCode = std::move(group);
}

void KorvSchedule::takeOver(const KorvSchedule& incoming) {
    const auto range = _textRange;
    setData(incoming);
    _textRange = range;
}

void KorvSchedule::setData(const KorvSchedule& other) {
    const bool past = _isPastCached;
    *this = other;
    _isPastCached = past;
}

KorvSchedule KorvSchedule::copy() const { return fromJson(toJson()); }

bool KorvSchedule::operator==(const KorvSchedule& o) const {
    const auto sameUpdate = [](const std::optional<korv::DateTimeText>& a, const std::optional<korv::DateTimeText>& b) {
        if (!a || !b) return !a && !b;
        return a->instant == b->instant && a->isUtc == b->isUtc;
    };
    return _id == o._id && _userCode == o._userCode && _parentType == o._parentType && _parentCode == o._parentCode &&
           _groupCode == o._groupCode && _originCode == o._originCode && _title == o._title && _start == o._start &&
           _end == o._end && _location == o._location && _description == o._description && _allday == o._allday &&
           _isDeleted == o._isDeleted && _textRange == o._textRange && sameUpdate(_updatedAt, o._updatedAt);
}

bool KorvSchedule::checkPastSchedule(korv::TimePoint now) const {
    if (_isPastCached) return true;
    bool untimedToday = false;
    if (!_end && _checkIsTodaySchedule(now)) {
        const QTime t = ksr::localDateTime(_start).time();
        untimedToday = t.hour() == 0 && t.minute() <= 1;
    }
    const korv::TimePoint last = _end.value_or(_start);
    _isPastCached = !(last > now) && !untimedToday;
    return _isPastCached;
}

bool KorvSchedule::_checkIsTodaySchedule(korv::TimePoint now) const {
    if (!isSameDay(_start, now)) return false;
    return !_end || *_end > now;
}

bool KorvSchedule::_checkIsTodayTerminatedSchedule(korv::TimePoint now) const {
    return isSameDay(_end.value_or(_start), now) && checkPastSchedule(now);
}

bool KorvSchedule::_isOngoingOnToday(korv::TimePoint now) const {
    if (_end) return _start < now && *_end > now;
    return isSameDay(_start, now) || _start > now;
}

std::optional<int> KorvSchedule::daysUntilStart(korv::TimePoint now) const {
    const qint64 days = ksr::daysBetween(now, _start);
    return days < 1 ? std::nullopt : std::optional<int>(int(days));
}

std::optional<int> KorvSchedule::daysUntilEnd(korv::TimePoint now) const {
    if (!_end) return std::nullopt;
    const qint64 days = ksr::daysBetween(now, *_end);
    return days < 1 ? std::nullopt : std::optional<int>(int(days));
}

korv::Micros KorvSchedule::durationPassedSinceCompletion(korv::TimePoint now) const {
    const korv::TimePoint reference = _end.value_or(_start);
    return now < reference ? korv::Micros(0) : now - reference;
}

KorvScheduleEvent KorvSchedule::toEvent() const {
    KorvScheduleEvent e;
    e.title = _title;
    e.description = _description.value_or(QString());
    e.location = _location.value_or(QString());
    e.start = _start;
    e.end = _end ? *_end : ksr::fromLocal(ksr::localDateTime(_start).date(), QTime(23, 59, 59));
    e.allDay = _end ? _allday : true;
    return e;
}

QString KorvSchedule::toShareMessage(korv::TimePoint now) const {
    using korv_localization::getLocalizedLabel;
    using korv_localization::getLocalizedLabelWithParams;
    QString out;
    if (!_title.isEmpty()) out += _title + QStringLiteral("\n\n");
    out += getLocalizedLabel(_end ? QStringLiteral("schedule_period_label") : QStringLiteral("schedule_date_label")) +
           formatScheduleSubtitle(*this, now) + QLatin1Char('\n');
    if (_location && !_location->isEmpty()) {
        out += getLocalizedLabelWithParams(QStringLiteral("schedule_location_label"), {{QStringLiteral("location"), *_location}}) +
               QLatin1Char('\n');
    }
    if (_description && !_description->isEmpty()) {
        out += getLocalizedLabelWithParams(QStringLiteral("schedule_description_label"),
                                           {{QStringLiteral("description"), *_description}}) +
               QLatin1Char('\n');
    }
    return out.trimmed();
}

#include "views/mobile_main/calendar_utils.h"

#include "common/korv_clock.h"

namespace {

struct CalendarConstants {
    QDateTime today;
    QDateTime lastDay;
};

std::optional<CalendarConstants>& calendarConstants() {
    static std::optional<CalendarConstants> constants;
    return constants;
}

const CalendarConstants& constantsNow() {
    auto& c = calendarConstants();
    if (!c) {
        const auto micros = korv::nowMicros().time_since_epoch().count();
        const QDateTime today = QDateTime::fromMSecsSinceEpoch(micros / 1000).toLocalTime();
        c = CalendarConstants{today, QDateTime(QDate(today.date().year(), 12, 31), QTime(0, 0))};
    }
    return *c;
}

}  // namespace

int getHashCode(const QDate& day) { return day.day() * 1000000 + day.month() * 10000 + day.year(); }

void KorvDayEventMap::insert(const QDateTime& day, const QList<Event>& events) {
    const QDate d = day.date();
    if (!_events.contains(getHashCode(d))) _order << d;
    _events.insert(getHashCode(d), events);
}

void KorvDayEventMap::append(const QDateTime& day, const Event& event) {
    const QDate d = day.date();
    if (!_events.contains(getHashCode(d))) _order << d;
    _events[getHashCode(d)].append(event);
}

QList<Event> KorvDayEventMap::value(const std::optional<QDateTime>& day) const {
    if (!day || !day->isValid()) return {};
    return _events.value(getHashCode(day->date()));
}

bool KorvDayEventMap::contains(const std::optional<QDateTime>& day) const {
    return day && day->isValid() && _events.contains(getHashCode(day->date()));
}

namespace calendar_utils {

QDateTime kToday() { return constantsNow().today; }
QDateTime kLastDay() { return constantsNow().lastDay; }
QDate kFirstDay() { return QDate(2024, 1, 1); }

bool isSelectableDay(const QDate& day) { return day >= kFirstDay() && day <= kLastDay().date(); }

bool isSameDay(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b) {
    if (!a || !b || !a->isValid() || !b->isValid()) return false;
    return a->date() == b->date();
}

namespace detail {
void resetConstants() { calendarConstants().reset(); }
}  // namespace detail

}  // namespace calendar_utils

#pragma once
// Date helpers of the events calendar: the selectable range and the map from
// a calendar day to its events, whose keys match by day whatever the time of
// day or time zone of the date handed in.
#include <optional>

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

// One event of a day; the calendar only counts them.
struct Event {
    QString title;
};

// day × 1,000,000 + month × 10,000 + year.
int getHashCode(const QDate& day);

// Insertion-ordered; a key is the calendar day of the date as it stands in
// its own time zone.
class KorvDayEventMap {
public:
    void insert(const QDateTime& day, const QList<Event>& events);
    void append(const QDateTime& day, const Event& event);
    QList<Event> value(const std::optional<QDateTime>& day) const;
    bool contains(const std::optional<QDateTime>& day) const;
    QList<QDate> days() const { return _order; }
    bool isEmpty() const { return _order.isEmpty(); }

private:
    QList<QDate> _order;
    QHash<int, QList<Event>> _events;
};

namespace calendar_utils {
// Now in local time, taken once at first use.
QDateTime kToday();
// 31 December of kToday's year, local midnight; fixed at first use.
QDateTime kLastDay();
QDate kFirstDay();
bool isSelectableDay(const QDate& day);
bool isSameDay(const std::optional<QDateTime>& a, const std::optional<QDateTime>& b);

namespace detail {
// Tests: the next call takes the constants afresh.
void resetConstants();
}  // namespace detail
}  // namespace calendar_utils

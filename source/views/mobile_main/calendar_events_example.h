#pragma once
// The date picker several screens open in a sheet: a month grid from
// 1 January 2024 to the end of the year, with up to four dots per day for the
// caller's events. Picking a day reports it, waits for the caller, then asks
// the holder to close; further picks meanwhile are ignored. Keyboard: arrows
// move the focused day, Page Up / Page Down change the month, Enter picks.
#include <functional>
#include <optional>

#include <QColor>
#include <QDate>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "views/mobile_main/calendar_utils.h"

struct TableEventsCalendarConfig {
    QDate focusDay;
    std::function<QCoro::Task<void>(QDate)> onDateSelected;
    std::optional<KorvDayEventMap> events;
    std::optional<QColor> markerColor;
};

class TableEventsCalendar : public QWidget {
    Q_OBJECT
public:
    explicit TableEventsCalendar(TableEventsCalendarConfig config, QWidget* parent = nullptr);

    QDate focusDay() const { return _config.focusDay; }
    std::optional<QDate> selectedDay() const { return _selected; }
    bool isBusy() const { return _busy; }
    QList<Event> eventsForDay(const QDate& day) const;
    // The cell of a day in the shown month (empty when not shown).
    QRectF dayRect(const QDate& day) const;
    QString headerTitle() const;

    QCoro::Task<void> onDaySelected(QDate picked);
    void showMonth(int delta);

    QSize sizeHint() const override { return QSize(360, 420); }

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QDate firstShownDay() const;
    QRectF gridRect() const;

    TableEventsCalendarConfig _config;
    std::optional<QDate> _selected;
    bool _busy = false;
};

#pragma once
// The date picker several screens open in a sheet: the exit bar over a
// calendar from 1 January 2024 to the end of the year, with up to four dots
// per day for the caller's events, in a month, two-week or week format.
// Picking a day reports it, waits for the caller, then asks the holder to
// close; further picks meanwhile are ignored. A long press (or Shift with a
// click or the arrows) selects a range, which is only shown.
// Keyboard: arrows move the focused day, Page Up / Page Down change the page,
// Ctrl+Up / Ctrl+Down narrow and widen the format (as a vertical swipe does),
// Enter picks, Escape closes.
#include <functional>
#include <optional>

#include <QColor>
#include <QDate>
#include <QPointF>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "views/mobile_main/calendar_utils.h"

class QTimer;

namespace lib_korv_ui {
class KorvNavigationBar;
}

enum class KorvCalendarFormat { month, twoWeeks, week };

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
    KorvCalendarFormat calendarFormat() const { return _format; }
    bool isRangeMode() const { return _rangeMode; }
    std::optional<QDate> rangeStart() const { return _rangeStart; }
    std::optional<QDate> rangeEnd() const { return _rangeEnd; }
    QList<Event> eventsForDay(const QDate& day) const;
    // The cell of a day on the shown page (empty when not shown).
    QRectF dayRect(const QDate& day) const;
    QString headerTitle() const;
    lib_korv_ui::KorvNavigationBar* navigationBar() const { return _bar; }

    QCoro::Task<void> onDaySelected(QDate picked);
    // The view's range report; either end may be none.
    void onRangeSelected(std::optional<QDate> start, std::optional<QDate> end);
    // A long press: turns range mode on at the day, or off by picking it.
    void onDayLongPressed(QDate day);
    // A format reported by the view; applied when it differs.
    void onFormatChanged(KorvCalendarFormat format);
    // Moves one page (a month, two weeks or a week) back or forth.
    void showPage(int delta);

    QSize sizeHint() const override;

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QDate firstShownDay() const;
    int shownRows() const;
    double contentTop() const;
    QRectF headerRect() const;
    QRectF gridRect() const;
    std::optional<QDate> dayAt(QPointF pos) const;
    bool isShownDay(const QDate& day) const;
    void tapDay(const QDate& day);
    void extendRangeTo(const QDate& day);
    void moveFocus(const QDate& day);
    void refreshAccessibleName();

    TableEventsCalendarConfig _config;
    lib_korv_ui::KorvNavigationBar* _bar = nullptr;
    KorvCalendarFormat _format = KorvCalendarFormat::month;
    bool _rangeMode = false;
    std::optional<QDate> _selected;
    std::optional<QDate> _rangeStart;
    std::optional<QDate> _rangeEnd;
    // The fixed end of a range grown with Shift.
    std::optional<QDate> _rangeAnchor;
    bool _busy = false;
    // Pointer gesture state: press point, the day under it, swipe and long press.
    std::optional<QPointF> _pressPos;
    std::optional<QDate> _pressDay;
    bool _gestureUsed = false;
    QTimer* _longPress = nullptr;
};

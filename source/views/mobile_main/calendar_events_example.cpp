#include "views/mobile_main/calendar_events_example.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTimer>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/kit_pictures/kit_async.h"
#include "library_widgets/navigation/korv_navigation_bar.h"
#include "platform/async.h"

namespace calendar_widget_detail {
constexpr double kHeader = 56;
constexpr double kWeekdays = 28;
constexpr double kCalRowHeight = 52;
constexpr double kCalSide = 16;
constexpr double kCalArrow = 40;
constexpr double kCalSwipeDistance = 40;
const char* const kWeekdayKeys[7] = {"weekday_sun", "weekday_mon", "weekday_tue", "weekday_wed",
                                     "weekday_thu", "weekday_fri", "weekday_sat"};

const char* formatKey(KorvCalendarFormat f) {
    switch (f) {
    case KorvCalendarFormat::month: return "calendar_format_month";
    case KorvCalendarFormat::twoWeeks: return "calendar_format_two_weeks";
    case KorvCalendarFormat::week: return "calendar_format_week";
    }
    return "calendar_format_month";
}

// A swipe up narrows the format (month → two weeks → week), down widens it.
KorvCalendarFormat narrowed(KorvCalendarFormat f, bool narrower) {
    const int i = static_cast<int>(f) + (narrower ? 1 : -1);
    return static_cast<KorvCalendarFormat>(std::clamp(i, 0, 2));
}

QDate sundayOnOrBefore(const QDate& d) { return d.addDays(-(d.dayOfWeek() % 7)); }
}  // namespace calendar_widget_detail

using namespace calendar_widget_detail;

TableEventsCalendar::TableEventsCalendar(TableEventsCalendarConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)) {
    setFocusPolicy(Qt::StrongFocus);
    _selected = _config.focusDay;
    lib_korv_ui::KorvNavigationBarOptions bar;
    bar.isUseTopBlank = false;
    bar.onCloseEvent = [this] { Q_EMIT closeRequested(); };
    _bar = new lib_korv_ui::KorvNavigationBar(lib_korv_ui::KorvAppBarType::exit, QString(), std::move(bar), this);
    _longPress = new QTimer(this);
    _longPress->setSingleShot(true);
    _longPress->setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    connect(_longPress, &QTimer::timeout, this, [this] {
        if (!_pressDay) return;
        _gestureUsed = true;
        onDayLongPressed(*_pressDay);
    });
    refreshAccessibleName();
}

QSize TableEventsCalendar::sizeHint() const {
    return QSize(360, static_cast<int>(contentTop() + kHeader + kWeekdays + shownRows() * kCalRowHeight + 8));
}

void TableEventsCalendar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _bar->setGeometry(0, 0, width(), _bar->sizeHint().height());
}

void TableEventsCalendar::refreshAccessibleName() {
    setAccessibleName(headerTitle());
    setAccessibleDescription(korv_localization::getLocalizedLabel(QString::fromLatin1(formatKey(_format))));
}

QList<Event> TableEventsCalendar::eventsForDay(const QDate& day) const {
    if (!_config.events) return {};
    return _config.events->value(QDateTime(day, QTime(0, 0)));
}

QString TableEventsCalendar::headerTitle() const {
    // Year, month name and day in Korean whatever the interface language.
    return QLocale(QLocale::Korean, QLocale::SouthKorea).toString(_config.focusDay, QStringLiteral("yyyy년 MMMM d일"));
}

QDate TableEventsCalendar::firstShownDay() const {
    if (_format == KorvCalendarFormat::month) {
        return sundayOnOrBefore(QDate(_config.focusDay.year(), _config.focusDay.month(), 1));
    }
    return sundayOnOrBefore(_config.focusDay);
}

int TableEventsCalendar::shownRows() const {
    switch (_format) {
    case KorvCalendarFormat::week: return 1;
    case KorvCalendarFormat::twoWeeks: return 2;
    case KorvCalendarFormat::month: break;
    }
    const QDate first(_config.focusDay.year(), _config.focusDay.month(), 1);
    const int offset = int(sundayOnOrBefore(first).daysTo(first));
    return (offset + first.daysInMonth() + 6) / 7;
}

bool TableEventsCalendar::isShownDay(const QDate& day) const {
    const qint64 index = firstShownDay().daysTo(day);
    if (index < 0 || index >= shownRows() * 7) return false;
    // Days of the neighbouring months are not shown in the month format.
    if (_format == KorvCalendarFormat::month) {
        return day.month() == _config.focusDay.month() && day.year() == _config.focusDay.year();
    }
    return true;
}

double TableEventsCalendar::contentTop() const { return _bar ? _bar->sizeHint().height() : 0; }

QRectF TableEventsCalendar::headerRect() const { return QRectF(0, contentTop(), width(), kHeader); }

QRectF TableEventsCalendar::gridRect() const {
    return QRectF(kCalSide, contentTop() + kHeader + kWeekdays, width() - 2 * kCalSide, shownRows() * kCalRowHeight);
}

QRectF TableEventsCalendar::dayRect(const QDate& day) const {
    if (!isShownDay(day)) return {};
    const int index = int(firstShownDay().daysTo(day));
    const QRectF g = gridRect();
    const double w = g.width() / 7;
    return QRectF(g.left() + (index % 7) * w, g.top() + (index / 7) * kCalRowHeight, w, kCalRowHeight);
}

std::optional<QDate> TableEventsCalendar::dayAt(QPointF pos) const {
    const QDate first = firstShownDay();
    for (int i = 0; i < shownRows() * 7; ++i) {
        const QDate d = first.addDays(i);
        if (dayRect(d).contains(pos)) return d;
    }
    return std::nullopt;
}

void TableEventsCalendar::showPage(int delta) {
    QDate next;
    QDate pageFirst;
    QDate pageLast;
    if (_format == KorvCalendarFormat::month) {
        next = _config.focusDay.addMonths(delta);
        pageFirst = QDate(next.year(), next.month(), 1);
        pageLast = pageFirst.addMonths(1).addDays(-1);
    } else {
        const int days = _format == KorvCalendarFormat::week ? 7 : 14;
        next = _config.focusDay.addDays(qint64(delta) * days);
        pageFirst = sundayOnOrBefore(next);
        pageLast = pageFirst.addDays(days - 1);
    }
    if (pageLast < calendar_utils::kFirstDay() || pageFirst > calendar_utils::kLastDay().date()) return;
    // The day the view reports as focused is kept for the next redraw.
    _config.focusDay = next;
    refreshAccessibleName();
    update();
}

void TableEventsCalendar::onFormatChanged(KorvCalendarFormat format) {
    if (format == _format) return;
    _format = format;
    refreshAccessibleName();
    updateGeometry();
    update();
}

QCoro::Task<void> TableEventsCalendar::onDaySelected(QDate picked) {
    if (_busy || !calendar_utils::isSelectableDay(picked)) co_return;
    _busy = true;
    if (_selected != picked) {
        _selected = picked;
        _config.focusDay = picked;
        _rangeStart.reset();
        _rangeEnd.reset();
        _rangeAnchor.reset();
        _rangeMode = false;
        refreshAccessibleName();
        update();
    }
    if (_config.onDateSelected) {
        try {
            co_await kit_async::awaitBound(this, _config.onDateSelected(picked));
        } catch (const std::exception&) {
            // The caller reports its own failure; the calendar still closes.
        }
    }
    _busy = false;
    Q_EMIT closeRequested();
}

void TableEventsCalendar::onRangeSelected(std::optional<QDate> start, std::optional<QDate> end) {
    _selected.reset();
    if (end) _config.focusDay = *end;
    else if (start) _config.focusDay = *start;
    _rangeStart = start;
    _rangeEnd = end;
    _rangeMode = true;
    refreshAccessibleName();
    update();
}

void TableEventsCalendar::onDayLongPressed(QDate day) {
    if (!calendar_utils::isSelectableDay(day)) return;
    if (_rangeMode) {
        // Range mode off again: the long-pressed day is picked.
        _rangeMode = false;
        korv::runDetached(onDaySelected(day), "TableEventsCalendar.pick");
        return;
    }
    _rangeAnchor = day;
    onRangeSelected(day, std::nullopt);
}

void TableEventsCalendar::tapDay(const QDate& day) {
    if (!calendar_utils::isSelectableDay(day)) return;
    if (!_rangeMode) {
        korv::runDetached(onDaySelected(day), "TableEventsCalendar.pick");
        return;
    }
    // In range mode a tap starts a range or closes the open one.
    if (!_rangeStart || _rangeEnd) {
        _rangeAnchor = day;
        onRangeSelected(day, std::nullopt);
    } else if (day > *_rangeStart) {
        onRangeSelected(_rangeStart, day);
    } else if (day < *_rangeStart) {
        onRangeSelected(day, _rangeStart);
    }
}

void TableEventsCalendar::extendRangeTo(const QDate& day) {
    if (!calendar_utils::isSelectableDay(day)) return;
    if (!_rangeAnchor) _rangeAnchor = _rangeMode && _rangeStart ? *_rangeStart : _selected.value_or(_config.focusDay);
    const QDate a = *_rangeAnchor;
    onRangeSelected(std::min(a, day), std::max(a, day));
    _config.focusDay = day;
}

void TableEventsCalendar::moveFocus(const QDate& day) {
    if (day < calendar_utils::kFirstDay() || day > calendar_utils::kLastDay().date()) return;
    _config.focusDay = day;
    refreshAccessibleName();
    update();
}

void TableEventsCalendar::paintEvent(QPaintEvent*) {
    const lib_korv_ui::KorvTheme& theme = lib_korv_ui::KorvTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), theme.surface);
    const QRectF header = headerRect();
    p.setFont(lib_korv_ui::korvFont(18));
    p.setPen(theme.onSurface);
    p.drawText(header.adjusted(kCalSide + kCalArrow, 0, -kCalSide - kCalArrow, 0), Qt::AlignCenter, headerTitle());
    const double arrowTop = header.top() + (kHeader - kCalArrow) / 2;
    lib_korv_ui::paintMaterialIcon(p, QRectF(kCalSide, arrowTop, kCalArrow, kCalArrow), u"chevron_left", theme.onSurface, kCalArrow);
    lib_korv_ui::paintMaterialIcon(p, QRectF(width() - kCalSide - kCalArrow, arrowTop, kCalArrow, kCalArrow), u"chevron_right",
                                   theme.onSurface, kCalArrow);
    p.setFont(lib_korv_ui::korvFont(12));
    const QRectF g = gridRect();
    const double w = g.width() / 7;
    for (int i = 0; i < 7; ++i) {
        p.setPen(theme.onSurfaceAt(0.6));
        p.drawText(QRectF(g.left() + i * w, header.bottom(), w, kWeekdays), Qt::AlignCenter,
                   korv_localization::getLocalizedLabel(QString::fromLatin1(kWeekdayKeys[i])));
    }
    const QColor marker = _config.markerColor.value_or(QColor(0xFF6EA9E6));
    const QDate today = calendar_utils::kToday().date();
    QColor band = theme.primary;
    band.setAlphaF(0.25f);
    p.setFont(lib_korv_ui::korvFont(14));
    const QDate first = firstShownDay();
    for (int i = 0; i < shownRows() * 7; ++i) {
        const QDate d = first.addDays(i);
        if (!isShownDay(d)) continue;
        const QRectF cell = dayRect(d);
        const QRectF circle(cell.center().x() - 17, cell.center().y() - 19, 34, 34);
        const bool selectable = calendar_utils::isSelectableDay(d);
        const bool isStart = _rangeStart == d;
        const bool isEnd = _rangeEnd == d;
        const bool inRange = _rangeStart && _rangeEnd && d >= *_rangeStart && d <= *_rangeEnd;
        // The range: a band from its start to its end, both ends as discs.
        if (inRange && _rangeStart != _rangeEnd) {
            const double left = isStart ? cell.center().x() : cell.left();
            const double right = isEnd ? cell.center().x() : cell.right();
            p.fillRect(QRectF(left, circle.top(), right - left, circle.height()), band);
        }
        const bool filled = _selected == d || isStart || isEnd;
        if (filled) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme.primary);
            p.drawEllipse(circle);
        } else if (d == today) {
            p.setPen(Qt::NoPen);
            p.setBrush(band);
            p.drawEllipse(circle);
        }
        p.setPen(filled ? theme.onPrimary : selectable ? theme.onSurface : theme.onSurfaceAt(0.3));
        p.drawText(circle, Qt::AlignCenter, QString::number(d.day()));
        const int dots = std::min<int>(4, int(eventsForDay(d).size()));
        for (int k = 0; k < dots; ++k) {
            const double x = cell.center().x() - (dots - 1) * 5 + k * 10;
            p.setPen(Qt::NoPen);
            p.setBrush(marker);
            p.drawEllipse(QPointF(x, circle.bottom() + 6), 3.75, 3.75);
        }
        if (hasFocus() && d == _config.focusDay) lib_korv_ui::paintKorvFocusFrame(p, circle.adjusted(-3, -3, 3, 3), 20);
    }
}

void TableEventsCalendar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _pressPos = event->position();
    _pressDay = dayAt(event->position());
    _gestureUsed = false;
    if (_pressDay && !event->modifiers().testFlag(Qt::ShiftModifier)) _longPress->start();
}

void TableEventsCalendar::mouseMoveEvent(QMouseEvent* event) {
    if (!_pressPos || _gestureUsed) return;
    const QPointF d = event->position() - *_pressPos;
    if (std::abs(d.y()) > QGuiApplication::styleHints()->startDragDistance()) _longPress->stop();
    // A vertical swipe changes the format.
    if (std::abs(d.y()) >= kCalSwipeDistance && std::abs(d.y()) > std::abs(d.x())) {
        _gestureUsed = true;
        onFormatChanged(narrowed(_format, d.y() < 0));
    }
}

void TableEventsCalendar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    _longPress->stop();
    const bool used = _gestureUsed;
    const std::optional<QDate> pressed = _pressDay;
    _pressPos.reset();
    _pressDay.reset();
    _gestureUsed = false;
    if (used) return;
    const QPointF pos = event->position();
    const QRectF header = headerRect();
    const double arrowTop = header.top() + (kHeader - kCalArrow) / 2;
    if (QRectF(kCalSide, arrowTop, kCalArrow, kCalArrow).contains(pos)) return showPage(-1);
    if (QRectF(width() - kCalSide - kCalArrow, arrowTop, kCalArrow, kCalArrow).contains(pos)) return showPage(1);
    const std::optional<QDate> day = dayAt(pos);
    if (!day || day != pressed) return;
    if (event->modifiers().testFlag(Qt::ShiftModifier)) return extendRangeTo(*day);
    tapDay(*day);
}

void TableEventsCalendar::keyPressEvent(QKeyEvent* event) {
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    auto step = [&](int days) {
        const QDate d = _config.focusDay.addDays(days);
        if (d < calendar_utils::kFirstDay() || d > calendar_utils::kLastDay().date()) return;
        if (shift) {
            extendRangeTo(d);
        } else {
            moveFocus(d);
        }
    };
    switch (event->key()) {
    case Qt::Key_Up:
        if (ctrl) return onFormatChanged(narrowed(_format, true));
        return step(-7);
    case Qt::Key_Down:
        if (ctrl) return onFormatChanged(narrowed(_format, false));
        return step(7);
    case Qt::Key_Left: return step(-1);
    case Qt::Key_Right: return step(1);
    case Qt::Key_PageUp: return showPage(-1);
    case Qt::Key_PageDown: return showPage(1);
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (_rangeMode) return tapDay(_config.focusDay);
        korv::runDetached(onDaySelected(_config.focusDay), "TableEventsCalendar.pick");
        return;
    case Qt::Key_Escape:
        Q_EMIT closeRequested();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

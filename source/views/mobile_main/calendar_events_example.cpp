#include "views/mobile_main/calendar_events_example.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/kit_pictures/kit_async.h"
#include "platform/async.h"

namespace calendar_widget_detail {
constexpr double kHeader = 56;
constexpr double kWeekdays = 28;
const char* const kWeekdayKeys[7] = {"weekday_sun", "weekday_mon", "weekday_tue", "weekday_wed",
                                     "weekday_thu", "weekday_fri", "weekday_sat"};
}  // namespace calendar_widget_detail

using namespace calendar_widget_detail;

TableEventsCalendar::TableEventsCalendar(TableEventsCalendarConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(headerTitle());
    _selected = _config.focusDay;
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
    const QDate first(_config.focusDay.year(), _config.focusDay.month(), 1);
    return first.addDays(-(first.dayOfWeek() % 7));  // weeks begin on Sunday
}

QRectF TableEventsCalendar::gridRect() const {
    return QRectF(16, kHeader + kWeekdays, width() - 32, height() - kHeader - kWeekdays - 8);
}

QRectF TableEventsCalendar::dayRect(const QDate& day) const {
    if (day.month() != _config.focusDay.month() || day.year() != _config.focusDay.year()) return {};
    const int index = int(firstShownDay().daysTo(day));
    const QRectF g = gridRect();
    const double w = g.width() / 7;
    const double h = g.height() / 6;
    return QRectF(g.left() + (index % 7) * w, g.top() + (index / 7) * h, w, h);
}

void TableEventsCalendar::showMonth(int delta) {
    const QDate next = _config.focusDay.addMonths(delta);
    const QDate firstOfNext(next.year(), next.month(), 1);
    if (firstOfNext.addMonths(1).addDays(-1) < calendar_utils::kFirstDay()) return;
    if (firstOfNext > calendar_utils::kLastDay().date()) return;
    _config.focusDay = next;
    setAccessibleName(headerTitle());
    update();
}

QCoro::Task<void> TableEventsCalendar::onDaySelected(QDate picked) {
    if (_busy || !calendar_utils::isSelectableDay(picked)) co_return;
    _busy = true;
    if (_selected != picked) {
        _selected = picked;
        _config.focusDay = picked;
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

void TableEventsCalendar::paintEvent(QPaintEvent*) {
    const lib_korv_ui::KorvTheme& theme = lib_korv_ui::KorvTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), theme.surface);
    p.setFont(lib_korv_ui::korvFont(18));
    p.setPen(theme.onSurface);
    p.drawText(QRectF(56, 8, width() - 112, 40), Qt::AlignCenter, headerTitle());
    lib_korv_ui::paintMaterialIcon(p, QRectF(16, 8, 40, 40), u"chevron_left", theme.onSurface, 40);
    lib_korv_ui::paintMaterialIcon(p, QRectF(width() - 56, 8, 40, 40), u"chevron_right", theme.onSurface, 40);
    p.setFont(lib_korv_ui::korvFont(12));
    const QRectF g = gridRect();
    const double w = g.width() / 7;
    for (int i = 0; i < 7; ++i) {
        p.setPen(theme.onSurfaceAt(0.6));
        p.drawText(QRectF(g.left() + i * w, kHeader, w, kWeekdays), Qt::AlignCenter,
                   korv_localization::getLocalizedLabel(QString::fromLatin1(kWeekdayKeys[i])));
    }
    const QColor marker = _config.markerColor.value_or(QColor(0xFF6EA9E6));
    const QDate today = calendar_utils::kToday().date();
    p.setFont(lib_korv_ui::korvFont(14));
    const QDate first(_config.focusDay.year(), _config.focusDay.month(), 1);
    for (QDate d = first; d.month() == first.month(); d = d.addDays(1)) {
        const QRectF cell = dayRect(d);
        const QRectF circle(cell.center().x() - 17, cell.center().y() - 19, 34, 34);
        const bool selectable = calendar_utils::isSelectableDay(d);
        if (_selected == d) {
            p.setPen(Qt::NoPen);
            p.setBrush(theme.primary);
            p.drawEllipse(circle);
        } else if (d == today) {
            p.setPen(Qt::NoPen);
            QColor t = theme.primary;
            t.setAlphaF(0.25f);
            p.setBrush(t);
            p.drawEllipse(circle);
        }
        p.setPen(_selected == d ? theme.onPrimary : selectable ? theme.onSurface : theme.onSurfaceAt(0.3));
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

void TableEventsCalendar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF pos = event->position();
    if (QRectF(16, 8, 40, 40).contains(pos)) return showMonth(-1);
    if (QRectF(width() - 56, 8, 40, 40).contains(pos)) return showMonth(1);
    const QDate first(_config.focusDay.year(), _config.focusDay.month(), 1);
    for (QDate d = first; d.month() == first.month(); d = d.addDays(1)) {
        if (dayRect(d).contains(pos)) {
            korv::runDetached(onDaySelected(d), "TableEventsCalendar.pick");
            return;
        }
    }
}

void TableEventsCalendar::keyPressEvent(QKeyEvent* event) {
    auto moveTo = [this](QDate d) {
        if (d < calendar_utils::kFirstDay() || d > calendar_utils::kLastDay().date()) return;
        _config.focusDay = d;
        setAccessibleName(headerTitle());
        update();
    };
    switch (event->key()) {
    case Qt::Key_Left: return moveTo(_config.focusDay.addDays(-1));
    case Qt::Key_Right: return moveTo(_config.focusDay.addDays(1));
    case Qt::Key_Up: return moveTo(_config.focusDay.addDays(-7));
    case Qt::Key_Down: return moveTo(_config.focusDay.addDays(7));
    case Qt::Key_PageUp: return showMonth(-1);
    case Qt::Key_PageDown: return showMonth(1);
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        korv::runDetached(onDaySelected(_config.focusDay), "TableEventsCalendar.pick");
        return;
    case Qt::Key_Escape:
        Q_EMIT closeRequested();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

#include "library_widgets/menus/korv_context_menu.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "common/debug_log.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "platform/async.h"

namespace lib_korv_ui {

namespace menu_detail {
constexpr int kMenuRowHeight = 48;
constexpr int kMenuLabelWidth = 144;
constexpr int kMenuPadding = 8;
constexpr double kMenuRadius = 20;
}  // namespace menu_detail

using namespace menu_detail;

KorvContextMenu& KorvContextMenu::instance() {
    static KorvContextMenu menu;
    return menu;
}

QWidget* KorvContextMenu::openPopup() const { return _popup.data(); }

void KorvContextMenu::close() {
    if (_popup) _popup->hide();
}

QCoro::Task<void> KorvContextMenu::show(QWidget* context, QPoint globalPos, std::vector<QaivPopupMenuItem> entries) {
    if (_open || entries.empty()) co_return;
    _open = true;
    auto* popup = new KorvMenuPopup(std::move(entries), context ? context->window() : nullptr);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    _popup = popup;
    auto closed = korv::Signal::create();
    QObject::connect(popup, &KorvMenuPopup::closed, popup, [this, closed] {
        _open = false;
        closed->complete(korv::Unit{});
    });
    QObject::connect(popup, &QObject::destroyed, [this, closed] {
        _open = false;
        closed->complete(korv::Unit{});
    });
    placeKorvPopup(popup, globalPos);
    co_await closed->wait();
}

KorvRowsPopup::KorvRowsPopup(int rowCount, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), _rowCount(rowCount) {
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void placeKorvPopup(QWidget* popup, QPoint globalPos) {
    popup->adjustSize();
    QPoint at = globalPos;
    if (const QScreen* screen = QGuiApplication::screenAt(globalPos)) {
        const QRect area = screen->availableGeometry();
        at.setX(std::min(at.x(), area.right() - popup->width()));
        at.setY(std::min(at.y(), area.bottom() - popup->height()));
    }
    popup->move(at);
    popup->show();
    popup->setFocus();
}

KorvMenuPopup::KorvMenuPopup(std::vector<QaivPopupMenuItem> entries, QWidget* parent)
    : KorvRowsPopup(static_cast<int>(entries.size()), parent), _entries(std::move(entries)) {}

QSize KorvMenuPopup::sizeHint() const {
    const int iconWidth = std::any_of(_entries.begin(), _entries.end(), [](const auto& e) { return !e.icon.isEmpty(); })
                              ? 12 + 20
                              : 0;
    return {kMenuPadding * 2 + 16 + kMenuLabelWidth + iconWidth + 16,
            kMenuPadding * 2 + static_cast<int>(_entries.size()) * kMenuRowHeight};
}

QRect KorvMenuPopup::rowRect(int row) const {
    return {kMenuPadding, kMenuPadding + row * kMenuRowHeight, width() - 2 * kMenuPadding, kMenuRowHeight};
}

void KorvMenuPopup::paintEvent(QPaintEvent*) {
    const KorvTheme& t = KorvTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(t.onSurfaceAt(0.10), 1));
    p.setBrush(t.surface);
    p.drawRoundedRect(box, kMenuRadius, kMenuRadius);
    const QFont font = korvFont(14);
    const QFontMetrics fm(font);
    for (int i = 0; i < static_cast<int>(_entries.size()); ++i) {
        const QRect r = rowRect(i);
        if (i == _current) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.onSurfaceAt(0.07));
            p.drawRoundedRect(r, 12, 12);
        }
        p.setFont(font);
        p.setPen(t.onSurface);
        // One line, cut with an ellipsis (an explicit break gives a second line).
        const QStringList lines = _entries[i].label.split(QLatin1Char('\n')).mid(0, 2);
        QStringList shown;
        for (const QString& line : lines) shown << fm.elidedText(line, Qt::ElideRight, kMenuLabelWidth);
        p.drawText(QRect(r.left() + 16, r.top(), kMenuLabelWidth, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   shown.join(QLatin1Char('\n')));
        if (!_entries[i].icon.isEmpty()) {
            paintMaterialIcon(p, QRectF(r.right() - 16 - 20, r.center().y() - 10, 20, 20), _entries[i].icon,
                              t.onSurfaceVariant, 20);
        }
    }
    if (hasFocus() && _current >= 0) paintKorvFocusFrame(p, rowRect(_current), 12);
}

void KorvMenuPopup::runRow(int row) {
    if (row < 0 || row >= static_cast<int>(_entries.size())) return;
    // The menu stays open: the action closes it before its work.
    const auto action = _entries[row].action;
    if (!action) return;
    try {
        action();
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[KorvContextMenu] action failed: ") + QString::fromUtf8(e.what()));
    }
}

void KorvRowsPopup::keyPressEvent(QKeyEvent* event) {
    const int n = _rowCount;
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_Tab:
        _current = (_current + 1) % n;
        update();
        return;
    case Qt::Key_Up:
    case Qt::Key_Backtab:
        _current = (_current + n - 1) % n;
        update();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        runRow(_current);
        return;
    case Qt::Key_Escape:
        hide();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void KorvRowsPopup::mouseMoveEvent(QMouseEvent* event) {
    for (int i = 0; i < _rowCount; ++i) {
        if (rowRect(i).contains(event->position().toPoint()) && i != _current) {
            _current = i;
            update();
        }
    }
}

void KorvRowsPopup::mouseReleaseEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint())) {
        hide();
        return;
    }
    // Menus open on a right press: only a left release chooses a row.
    if (event->button() != Qt::LeftButton) return;
    for (int i = 0; i < _rowCount; ++i) {
        if (rowRect(i).contains(event->position().toPoint())) return runRow(i);
    }
}

void KorvRowsPopup::hideEvent(QHideEvent*) {
    emit closed();
    close();
}

}  // namespace lib_korv_ui

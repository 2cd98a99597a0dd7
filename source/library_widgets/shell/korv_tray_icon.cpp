#include "library_widgets/shell/korv_tray_icon.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

#include "library_widgets/foundation/korv_theme.h"

namespace korv_tray_detail {

const QColor kMarkNavy = QColor::fromRgba(0xFF000F1F);
const QColor kCountRed = QColor::fromRgba(0xFFE53935);

QString countText(int count) { return count > 99 ? QStringLiteral("99+") : QString::number(count); }

}  // namespace korv_tray_detail

KorvTrayIcon::KorvTrayIcon(QWidget* mainWindow, QObject* parent)
    : QObject(parent), _tray(new QSystemTrayIcon(this)), _mainWindow(mainWindow) {
    connect(_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick) return;
        if (!_mainWindow) return;
        if (_mainWindow->isMinimized()) _mainWindow->showNormal();
        _mainWindow->show();
        _mainWindow->raise();
        _mainWindow->activateWindow();
    });
    // The provider's counts were reset (logout): the tray follows its kept total.
    Badgeprovider& badges = Badgeprovider::instance();
    connect(&badges, &Badgeprovider::changed, this, [this, &badges] {
        showUnread(badges.totalCount(), Badgeprovider::trayTooltip(badges.totalCount()));
    });
    showUnread(0, Badgeprovider::trayTooltip(0));
    _tray->show();
}

KorvTrayIcon::~KorvTrayIcon() { _tray->hide(); }

void KorvTrayIcon::showUnread(int count, const QString& tooltip) {
    _tray->setToolTip(tooltip);
    const int shown = std::max(0, count);
    if (shown == _count) return;
    _count = shown;
    QIcon icon;
    for (const int side : {16, 22, 32, 48, 64}) icon.addPixmap(QPixmap::fromImage(picture(shown, side)));
    _tray->setIcon(icon);
}

QImage KorvTrayIcon::picture(int count, int side) {
    using namespace korv_tray_detail;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = side;
    // The mark: a speech bubble on a rounded navy square.
    p.setPen(Qt::NoPen);
    p.setBrush(kMarkNavy);
    p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.22, s * 0.22);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(s * 0.2, s * 0.24, s * 0.6, s * 0.42), s * 0.12, s * 0.12);
    QPainterPath tail;
    tail.moveTo(s * 0.32, s * 0.6);
    tail.lineTo(s * 0.28, s * 0.8);
    tail.lineTo(s * 0.48, s * 0.64);
    tail.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(bubble.united(tail));
    if (count >= 1) {
        const QString text = countText(count);
        const double h = s * 0.56;
        QFont f = lib_korv_ui::korvFont(h * 0.72, QFont::Bold);
        const double w = std::max(h, QFontMetricsF(f).horizontalAdvance(text) + h * 0.4);
        const QRectF badge(s - std::min(w, s), 0, std::min(w, s), h);
        p.setBrush(kCountRed);
        p.drawRoundedRect(badge, h / 2, h / 2);
        p.setPen(Qt::white);
        p.setFont(f);
        p.drawText(badge, Qt::AlignCenter, text);
    }
    return image;
}

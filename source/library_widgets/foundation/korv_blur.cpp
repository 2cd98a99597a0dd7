#include "library_widgets/foundation/korv_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace lib_korv_ui {

namespace blur_detail {

// One box pass of radius r along rows (horizontal) or columns, on
// premultiplied ARGB; edges repeat the border pixel.
void boxPass(QImage& image, int r, bool horizontal) {
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int len = horizontal ? w : h;
    const int window = 2 * r + 1;
    std::vector<QRgb> line(static_cast<size_t>(len));
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < len; ++i) {
            line[static_cast<size_t>(i)] =
                horizontal ? reinterpret_cast<const QRgb*>(image.constScanLine(l))[i]
                           : reinterpret_cast<const QRgb*>(image.constScanLine(i))[l];
        }
        auto at = [&](int i) { return line[static_cast<size_t>(std::clamp(i, 0, len - 1))]; };
        int sa = 0, sr = 0, sg = 0, sb = 0;
        for (int i = -r; i <= r; ++i) {
            const QRgb c = at(i);
            sa += qAlpha(c), sr += qRed(c), sg += qGreen(c), sb += qBlue(c);
        }
        for (int i = 0; i < len; ++i) {
            const QRgb out = qRgba(sr / window, sg / window, sb / window, sa / window);
            if (horizontal) {
                reinterpret_cast<QRgb*>(image.scanLine(l))[i] = out;
            } else {
                reinterpret_cast<QRgb*>(image.scanLine(i))[l] = out;
            }
            const QRgb add = at(i + r + 1);
            const QRgb sub = at(i - r);
            sa += qAlpha(add) - qAlpha(sub);
            sr += qRed(add) - qRed(sub);
            sg += qGreen(add) - qGreen(sub);
            sb += qBlue(add) - qBlue(sub);
        }
    }
}

}  // namespace blur_detail

QImage korvGaussianBlur(QImage image, double sigma) {
    if (sigma <= 0 || image.isNull()) return image;
    const double dpr = image.devicePixelRatio();
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Three box passes of radius r have variance r² + r.
    const double s = sigma * dpr;
    const int r = std::max(1, static_cast<int>(std::lround(std::sqrt(s * s + 0.25) - 0.5)));
    for (int pass = 0; pass < 3; ++pass) {
        blur_detail::boxPass(image, r, true);
        blur_detail::boxPass(image, r, false);
    }
    image.setDevicePixelRatio(dpr);
    return image;
}

void paintKorvBoxShadow(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& color,
                        QPointF offset, double spread, double blurRadius) {
    const double sigma = korvBlurRadiusToSigma(blurRadius);
    const double margin = std::ceil(sigma * 3);
    const QRectF shape = rect.adjusted(-spread, -spread, spread, spread).translated(offset);
    const QRectF area = shape.adjusted(-margin, -margin, margin, margin);
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage image((area.size() * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(shape.translated(-area.topLeft()), cornerRadius + spread, cornerRadius + spread);
    }
    painter.drawImage(area.topLeft(), korvGaussianBlur(std::move(image), sigma));
}

QImage korvBlurredBackdrop(const QWidget& widget, double sigma, qreal dpr) {
    QWidget* parent = widget.parentWidget();
    if (!parent || sigma <= 0 || widget.size().isEmpty()) return {};
    const QRect mine = widget.geometry();
    const int margin = static_cast<int>(std::ceil(3 * sigma));
    const QRect area = mine.adjusted(-margin, -margin, margin, margin).intersected(parent->rect()).united(mine);
    QImage behind(area.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    behind.setDevicePixelRatio(dpr);
    behind.fill(parent->palette().color(QPalette::Window));
    {
        QPainter p(&behind);
        // The parent's own painting (a styled ground, a page it draws itself).
        parent->render(&p, QPoint(), QRegion(area), QWidget::RenderFlags());
        for (QObject* child : parent->children()) {
            auto* sibling = qobject_cast<QWidget*>(child);
            if (!sibling) continue;
            if (sibling == &widget) break;  // only those stacked below it
            if (sibling->isHidden() || sibling->isWindow() || !sibling->geometry().intersects(area)) continue;
            const QRect overlap = sibling->geometry().intersected(area);
            sibling->render(&p, overlap.topLeft() - area.topLeft(), QRegion(overlap.translated(-sibling->pos())),
                            QWidget::DrawChildren);
        }
    }
    const QImage blurred = korvGaussianBlur(std::move(behind), sigma);
    QImage own = blurred.copy(QRect((mine.topLeft() - area.topLeft()) * dpr, mine.size() * dpr));
    own.setDevicePixelRatio(dpr);
    return own;
}

}  // namespace lib_korv_ui

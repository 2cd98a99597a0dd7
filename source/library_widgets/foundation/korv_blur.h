#pragma once
// A Gaussian blur for the kit's soft shadows and frosted bars, approximated by
// three box-blur passes per axis (close to a true Gaussian and cheap for the
// small images the kit blurs).
#include <QColor>
#include <QImage>
#include <QRectF>

class QPainter;
class QWidget;

namespace lib_korv_ui {

// The image blurred with standard deviation sigma (logical pixels × the
// image's pixel ratio); sigma <= 0 returns it unchanged.
QImage korvGaussianBlur(QImage image, double sigma);

// Sigma of a shadow blur radius as the layouts give it.
inline double korvBlurRadiusToSigma(double radius) { return radius > 0 ? radius * 0.57735 + 0.5 : 0; }

// A soft shadow of a rounded rectangle: the rectangle grown by spread, moved
// by offset, filled in color and blurred with the radius.
void paintKorvBoxShadow(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& color,
                        QPointF offset, double spread, double blurRadius);

// What lies behind the widget in its parent (the parent's window colour, its
// own painting and the siblings stacked below the widget), blurred with sigma, at the
// widget's size and the pixel ratio. Three sigmas of the surroundings go
// into the blur, so that its edges show what is really there. Null without
// a parent or with sigma <= 0.
QImage korvBlurredBackdrop(const QWidget& widget, double sigma, qreal devicePixelRatio);

}  // namespace lib_korv_ui

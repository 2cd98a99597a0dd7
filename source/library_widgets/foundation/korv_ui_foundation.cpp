#include "library_widgets/foundation/korv_ui_foundation.h"

#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVariantAnimation>
#include <QWindow>

#include "library_statusManager/korv_device_provider.h"
#include "library_widgets/foundation/korv_theme.h"

namespace lib_korv_ui {

namespace {

double& textScaleSlot() {
    static double factor = 1.0;
    return factor;
}

constexpr double kTextScaleCap = 1.2;
constexpr double kDecodeOversample = 1.2;
constexpr double kRatioWithoutWindow = 2.0;

}  // namespace

double capTextScale(double factor) { return factor > kTextScaleCap ? kTextScaleCap : factor; }
double getTextScaleFactor(const QWidget*) { return capTextScale(textScaleSlot()); }
void setWindowTextScale(double factor) { textScaleSlot() = factor; }

std::optional<int> memCacheWidthFor(const QWidget* context, double logicalWidth) {
    if (!std::isfinite(logicalWidth) || logicalWidth <= 0) return std::nullopt;
    double ratio = kRatioWithoutWindow;
    if (context && context->window() && context->window()->windowHandle()) {
        ratio = context->window()->windowHandle()->devicePixelRatio();
    }
    // Round away representation noise first (100.2 × 1 × 1.2 is 120.24000000000001).
    const double physical = std::round(logicalWidth * ratio * kDecodeOversample * 1e6) / 1e6;
    return static_cast<int>(std::ceil(physical));
}

int sideDynamicMargin(bool userSafeFrame) { return userSafeFrame ? 8 : 16; }

QWidget* setSideDynamicMargin(bool userSafeFrame, QWidget* parent) {
    auto* gap = new QWidget(parent);
    gap->setFixedWidth(sideDynamicMargin(userSafeFrame));
    gap->setAttribute(Qt::WA_TransparentForMouseEvents);
    return gap;
}

QWidget* removedAppbar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setFixedHeight(0);
    return bar;
}

KorvWrappedText wrapElidedText(const QString& text, const QFont& font, double width, int maxLines,
                               QTextOption::WrapMode wrap) {
    KorvWrappedText out;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(wrap);
    layout.setTextOption(option);
    layout.beginLayout();
    while (out.lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const int start = line.textStart();
        const int end = start + line.textLength();
        if (out.lines.size() == maxLines - 1 && end < text.size()) {
            out.lines << QFontMetricsF(font).elidedText(text.mid(start).simplified(), Qt::ElideRight, width);
        } else {
            out.lines << text.mid(start, line.textLength());
        }
        out.height += line.height();
    }
    layout.endLayout();
    return out;
}

void paintKorvFocusFrame(QPainter& painter, const QRectF& rect, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(KorvTheme::current().primaryContainer, 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

KorvActivityIndicator::KorvActivityIndicator(bool animating, QWidget* parent, double radius)
    : QWidget(parent), _radius(radius), _animation(new QVariantAnimation(this)) {
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    _animation->setDuration(1000);
    _animation->setLoopCount(-1);
    connect(_animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAnimating(animating);
}

void KorvActivityIndicator::setAnimating(bool animating) {
    if (animating) {
        if (_animation->state() != QAbstractAnimation::Running) _animation->start();
    } else {
        _animation->stop();
    }
}

bool KorvActivityIndicator::isAnimating() const { return _animation->state() == QAbstractAnimation::Running; }

QSize KorvActivityIndicator::sizeHint() const {
    const int side = static_cast<int>(std::ceil(_radius * 2));
    return {side, side};
}

void KorvActivityIndicator::paint(QPainter& painter, QPointF center, double radius, double phase,
                                  const QColor& color) {
    constexpr int kSpokes = 12;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(center);
    const int lead = static_cast<int>(std::floor(phase * kSpokes)) % kSpokes;
    const double width = radius / 5.0;
    for (int i = 0; i < kSpokes; ++i) {
        const int age = (lead - i + kSpokes) % kSpokes;
        QColor c = color;
        c.setAlphaF(static_cast<float>(color.alphaF() * (1.0 - 0.85 * age / double(kSpokes))));
        QPen pen(c, width, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.save();
        painter.rotate(i * 360.0 / kSpokes);
        painter.drawLine(QPointF(0, -radius * 0.5), QPointF(0, -radius + width / 2));
        painter.restore();
    }
    painter.restore();
}

void KorvActivityIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double phase = _animation->currentValue().toDouble();
    paint(p, QRectF(rect()).center(), _radius, phase, KorvTheme::current().onSurfaceAt(0.6));
}

KorvActivityIndicator* whileProcessing(bool processing, QWidget* parent) {
    return new KorvActivityIndicator(processing, parent);
}

QString appVersionText() {
    const auto info = KORV_DEVICE_PROVIDER::instance().packageInfo();
    const QString unknown = QStringLiteral("Unknown");
    const QString version = info && !info->version.isEmpty() ? info->version : unknown;
    const QString build = info && !info->buildNumber.isEmpty() ? info->buildNumber : unknown;
    return QStringLiteral("tovik ") + QStringLiteral("ver:") + version + QStringLiteral(".+") + build;
}

KorvAppVersionLine::KorvAppVersionLine(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize KorvAppVersionLine::sizeHint() const {
    const QFontMetrics fm(korvFont(12));
    return {fm.horizontalAdvance(appVersionText()) + 32, fm.height() + 4};
}

void KorvAppVersionLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(korvFont(12));
    p.setPen(KorvTheme::current().onSurfaceAt(0.46));
    p.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignRight | Qt::AlignVCenter, appVersionText());
}

QWidget* appVersionWidget(QWidget* parent) { return new KorvAppVersionLine(parent); }

void showSurfaceThrough(QScrollArea* scroll) {
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    if (QWidget* page = scroll->widget()) page->setAutoFillBackground(false);
}

}  // namespace lib_korv_ui

#include "library_widgets/controls/korv_small_controls.h"
#include "library_widgets/foundation/korv_colors.h"

#include <cmath>

#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "common/debug_log.h"
#include "lib_data/progress_notifier.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"

namespace lib_korv_ui {

namespace controls_detail {
constexpr double kPulsePeriodMs = 1200;
constexpr double kDotGap = 4;
constexpr double kUploadBarHeight = 28;
constexpr double kUploadLineHeight = 8;
constexpr int kUploadUnboundedWidth = 120;
constexpr double kPillRadius = 18;
}  // namespace controls_detail

using namespace controls_detail;

// --- Count label --------------------------------------------------------

KorvCountLabelWidget::KorvCountLabelWidget(KorvCountLabelConfig config, QWidget* parent)
    : QWidget(parent), _config(config) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KorvCountLabelWidget::setConfig(const KorvCountLabelConfig& config) {
    _config = config;
    updateGeometry();
    update();
}

QSize KorvCountLabelWidget::sizeHint() const {
    const QSizeF s = sizeFor(_config);
    return {static_cast<int>(std::ceil(s.width())), static_cast<int>(std::ceil(s.height()))};
}

bool KorvCountLabelWidget::isShown(const KorvCountLabelConfig& c) { return c.count >= (c.useOne ? 1 : 2); }

QString KorvCountLabelWidget::countText(int count) {
    return count >= 1000 ? QStringLiteral("+999") : QString::number(count);
}

double KorvCountLabelWidget::fontPixelSize(const KorvCountLabelConfig& c) {
    return (c.count > 99 ? 13.0 : 14.0) / 24.0 * c.diameter;
}

QSizeF KorvCountLabelWidget::sizeFor(const KorvCountLabelConfig& c) {
    if (!isShown(c)) return {0, 0};
    const double d = c.diameter;
    if (c.count < 10) return {d, d};
    QFont font = korvFont(fontPixelSize(c), QFont::Bold);
    const double text = QFontMetricsF(font).horizontalAdvance(countText(c.count));
    return {std::max(d, text + 2 * (5.0 / 24.0 * d)), d};
}

void KorvCountLabelWidget::paint(QPainter& painter, QPointF topLeft, const KorvCountLabelConfig& c) {
    if (!isShown(c)) return;
    const QSizeF size = sizeFor(c);
    const QRectF box(topLeft, size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(c.color);
    painter.drawRoundedRect(box, c.diameter / 2, c.diameter / 2);
    QFont font = korvFont(fontPixelSize(c), QFont::Bold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, countText(c.count));
    painter.restore();
}

void KorvCountLabelWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QSizeF s = sizeFor(_config);
    paint(p, QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), _config);
}

QaivBadgeIconWidget::QaivBadgeIconWidget(int count, QString iconName, QWidget* parent)
    : QWidget(parent), _count(count), _icon(std::move(iconName)) {}

void QaivBadgeIconWidget::setCount(int count) {
    _count = count;
    update();
}

void QaivBadgeIconWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintMaterialIcon(p, QRectF(0, 0, 50, height()), _icon, KorvTheme::current().onSurface, 24);
    if (_count <= 0) return;
    KorvCountLabelConfig badge;
    badge.count = _count;
    badge.useOne = true;
    badge.color = lib_korv_ui::KorvColors::kBadgeRed;
    const QSizeF s = KorvCountLabelWidget::sizeFor(badge);
    p.save();
    // Scaled to 0.7 about the box's top right corner.
    p.translate(50, 0);
    p.scale(0.7, 0.7);
    KorvCountLabelWidget::paint(p, QPointF(-s.width(), 0), badge);
    p.restore();
}

void paintKorvBadgeCreator(QPainter& painter, QPointF topLeft, double scale) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(topLeft);
    painter.scale(scale, scale);
    painter.setPen(QPen(Qt::white, 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(0, 0, 16, 16));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    paintTintedSvg(painter, QRectF(2, 2, 12, 12), QStringLiteral(":/assets/icons/crown.svg"), Qt::white);
    painter.restore();
}

void paintKorvBadgeSelf(QPainter& painter, QPointF topLeft, double size) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(topLeft, QSizeF(size, size));
    painter.setPen(QPen(Qt::white, 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(box);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    paintTintedSvg(painter, box.adjusted(1.5, 1.5, -1.5, -1.5), QStringLiteral(":/assets/icons/me.svg"),
                   QColor::fromRgba(0xFFEEEEEE));
    painter.restore();
}

// --- Number stepper -------------------------------------------------------

namespace {

class StepperButton : public QToolButton {
public:
    StepperButton(bool plus, QColor color, QWidget* parent) : QToolButton(parent), _plus(plus), _color(color) {
        setFixedSize(22, 16);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(plus ? QStringLiteral("+") : QStringLiteral("-"));
        setAutoRepeat(true);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? _color.darker(115) : _color);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        paintMaterialIcon(p, rect(), _plus ? u"add" : u"remove", Qt::white, 10);
        if (hasFocus()) paintKorvFocusFrame(p, rect(), 4);
    }

private:
    bool _plus;
    QColor _color;
};

}  // namespace

NumberSelector::NumberSelector(QColor buttonColor, double startingValue, QWidget* parent)
    : QWidget(parent), _hundredths(static_cast<int>(std::lround(startingValue * 100))), _field(new QLineEdit(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    _field->setFixedWidth(40);
    _field->setAlignment(Qt::AlignCenter);
    _field->setFrame(false);
    _field->setFont(korvFont(14));
    _field->setStyleSheet(QStringLiteral("background:#EBEBEB;color:black;"));
    _field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), _field));
    _field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _field->setText(fieldText());
    connect(_field, &QLineEdit::returnPressed, this, [this] { _onUserInput(_field->text()); });
    row->addWidget(_field);
    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    auto* plus = new StepperButton(true, buttonColor, this);
    auto* minus = new StepperButton(false, buttonColor, this);
    connect(plus, &QToolButton::clicked, this, &NumberSelector::_incrementCounter);
    connect(minus, &QToolButton::clicked, this, &NumberSelector::_decrementCounter);
    column->addWidget(plus);
    column->addWidget(minus);
    row->addLayout(column);
}

QString NumberSelector::fieldText() const {
    return QString::number(_hundredths / 100) + QLatin1Char('.') +
           QStringLiteral("%1").arg(_hundredths % 100, 2, 10, QLatin1Char('0'));
}

void NumberSelector::setHundredths(int hundredths) {
    _hundredths = hundredths;
    _field->setText(fieldText());
    emit valueChanged(value());
}

void NumberSelector::_incrementCounter() {
    if (_hundredths + kStepHundredths <= kMaxHundredths) setHundredths(_hundredths + kStepHundredths);
}

void NumberSelector::_decrementCounter() {
    if (_hundredths - kStepHundredths >= kMinHundredths) setHundredths(_hundredths - kStepHundredths);
}

void NumberSelector::_onUserInput(const QString& text) {
    bool ok = false;
    const double parsed = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(parsed)) {
        qaivDebugPrint(QStringLiteral("Invalid input"));
        _field->setText(fieldText());
        return;
    }
    const long long hundredths = std::llround(parsed * 100);
    if (hundredths < kMinHundredths || hundredths > kMaxHundredths) {
        qaivDebugPrint(QStringLiteral("Value is out of range"));
        _field->setText(fieldText());
        return;
    }
    setHundredths(static_cast<int>(hundredths));
}

// --- Pulsing dots --------------------------------------------------------

KorvDotsPulseIndicator::KorvDotsPulseIndicator(KorvDotsPulseConfig config, QWidget* parent)
    : QWidget(parent), _config(config), _clock(new QVariantAnimation(this)) {
    _clock->setStartValue(0.0);
    _clock->setEndValue(1.0);
    _clock->setDuration(static_cast<int>(kPulsePeriodMs));
    _clock->setLoopCount(-1);
    connect(_clock, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize KorvDotsPulseIndicator::sizeHint() const {
    const double w = _config.dots * (_config.diameter + 2 * kDotGap) + 2 * _config.padding;
    const double h = _config.diameter + 2 * _config.padding;
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
}

bool KorvDotsPulseIndicator::isRunning() const { return _clock->state() == QAbstractAnimation::Running; }

KorvDotsPulseIndicator::DotLook KorvDotsPulseIndicator::dotLook(double t, int i, int n) {
    const double p = std::fmod(t + double(i) / n, 1.0);
    const double s = (std::sin(2 * M_PI * p) + 1) / 2;
    return {0.4 + 0.6 * s, 0.3 + 0.7 * s};
}

void KorvDotsPulseIndicator::paint(QPainter& painter, const QRectF& rect, const KorvDotsPulseConfig& c, double t) {
    const double naturalW = c.dots * (c.diameter + 2 * kDotGap) + 2 * c.padding;
    const double naturalH = c.diameter + 2 * c.padding;
    const double fit = std::min({1.0, rect.width() / naturalW, rect.height() / naturalH});
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center());
    painter.scale(fit, fit);
    painter.translate(-naturalW / 2, -naturalH / 2);
    if (c.background) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.backgroundColor);
        painter.drawRoundedRect(QRectF(0, 0, naturalW, naturalH), c.backgroundRadius, c.backgroundRadius);
    }
    const QColor color = c.color.isValid() ? c.color : KorvTheme::current().primary;
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < c.dots; ++i) {
        const DotLook look = dotLook(t, i, c.dots);
        const QPointF centre(c.padding + kDotGap + c.diameter / 2 + i * (c.diameter + 2 * kDotGap),
                             c.padding + c.diameter / 2);
        QColor dot = color;
        dot.setAlphaF(static_cast<float>(color.alphaF() * look.opacity));
        painter.setBrush(dot);
        const double r = c.diameter / 2 * look.scale;
        painter.drawEllipse(centre, r, r);
    }
    painter.restore();
}

void KorvDotsPulseIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), _config, _clock->currentValue().toDouble());
}

void KorvDotsPulseIndicator::showEvent(QShowEvent*) {
    if (!isRunning()) _clock->start();
}

void KorvDotsPulseIndicator::hideEvent(QHideEvent*) { _clock->stop(); }

// --- Upload bar ----------------------------------------------------------

KorvUploadProgressBar::KorvUploadProgressBar(korv::ProgressNotifier* progress, bool cancellable, QWidget* parent)
    : QWidget(parent), _progress(progress), _cancellable(cancellable), _indeterminate(new QVariantAnimation(this)) {
    _indeterminate->setStartValue(0.0);
    _indeterminate->setEndValue(1.0);
    _indeterminate->setDuration(1400);
    _indeterminate->setLoopCount(-1);
    connect(_indeterminate, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    if (_progress) {
        connect(_progress.data(), &korv::ProgressNotifier::changed, this, [this](double) { update(); });
    }
    _indeterminate->start();
    setFocusPolicy(cancellable ? Qt::TabFocus : Qt::NoFocus);
}

void KorvUploadProgressBar::setStatusText(const QString& text) {
    _status = text;
    update();
}

int KorvUploadProgressBar::barWidthFor(int offeredWidth) {
    return offeredWidth <= 0 || offeredWidth >= QWIDGETSIZE_MAX ? kUploadUnboundedWidth : offeredWidth / 2;
}

bool KorvUploadProgressBar::drawsNothing() const { return _progress && _progress->value() >= 1.0; }

QSize KorvUploadProgressBar::sizeHint() const {
    return {barWidthFor(parentWidget() ? parentWidget()->width() : 0), static_cast<int>(kUploadBarHeight) + 26};
}

QRectF KorvUploadProgressBar::barRect() const {
    const double w = barWidthFor(parentWidget() ? parentWidget()->width() : 0);
    const double pill = _status.isEmpty() ? 0 : 22;
    const double top = (height() - kUploadBarHeight - pill) / 2 + pill;
    return {(width() - w) / 2, top, w, kUploadBarHeight};
}

QRectF KorvUploadProgressBar::cancelRect() const {
    const QRectF bar = barRect();
    return {bar.right() - 8 - 20, bar.center().y() - 10, 20, 20};
}

void KorvUploadProgressBar::paintEvent(QPaintEvent*) {
    if (drawsNothing()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = barRect();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 26));
    p.drawRoundedRect(bar, kUploadBarHeight / 2, kUploadBarHeight / 2);
    const double lineRight = _cancellable ? cancelRect().left() - 6 : bar.right() - 10;
    const QRectF line(bar.left() + 10, bar.center().y() - kUploadLineHeight / 2, lineRight - bar.left() - 10,
                      kUploadLineHeight);
    p.setBrush(QColor(255, 255, 255, 64));
    p.drawRoundedRect(line, kUploadLineHeight / 2, kUploadLineHeight / 2);
    p.setBrush(Qt::white);
    const double value = _progress ? _progress->value() : 0.0;
    if (value > 0) {
        p.drawRoundedRect(QRectF(line.left(), line.top(), line.width() * std::min(1.0, value), line.height()),
                          kUploadLineHeight / 2, kUploadLineHeight / 2);
    } else {
        const double phase = _indeterminate->currentValue().toDouble();
        const double w = line.width() * 0.35;
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(line, kUploadLineHeight / 2, kUploadLineHeight / 2);
        p.setClipPath(clip);
        p.drawRoundedRect(QRectF(line.left() - w + (line.width() + w) * phase, line.top(), w, line.height()),
                          kUploadLineHeight / 2, kUploadLineHeight / 2);
        p.restore();
    }
    if (_cancellable) {
        const QRectF c = cancelRect();
        p.setBrush(Qt::white);
        p.drawEllipse(c);
        p.setPen(QPen(QColor(0, 0, 0, 150), 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c.center() + QPointF(-4, -4), c.center() + QPointF(4, 4));
        p.drawLine(c.center() + QPointF(4, -4), c.center() + QPointF(-4, 4));
        if (hasFocus()) paintKorvFocusFrame(p, c.adjusted(-3, -3, 3, 3), 13);
    }
    if (!_status.isEmpty()) {
        const QFont font = korvFont(11, QFont::Medium);
        const QFontMetricsF fm(font);
        const double w = std::min(bar.width(), fm.horizontalAdvance(_status) + 16);
        const QRectF pill(bar.center().x() - w / 2, bar.top() - 22, w, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 115));
        p.drawRoundedRect(pill, 9, 9);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, fm.elidedText(_status, Qt::ElideRight, w - 12));
    }
}

void KorvUploadProgressBar::mousePressEvent(QMouseEvent* event) {
    if (_cancellable && !drawsNothing() && cancelRect().contains(event->position())) emit cancelRequested();
}

void KorvUploadProgressBar::keyPressEvent(QKeyEvent* event) {
    if (_cancellable && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)) {
        emit cancelRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

// --- Check mark -----------------------------------------------------------

KorvCheckIcon::KorvCheckIcon(bool on, QString label, bool interactive, QWidget* parent)
    : QAbstractButton(parent), _on(on), _label(std::move(label)) {
    setFocusPolicy(interactive ? Qt::StrongFocus : Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
    setAccessibleName(_label);
}

void KorvCheckIcon::setOn(bool on) {
    _on = on;
    update();
}

QSize KorvCheckIcon::sizeHint() const {
    int w = 24;
    if (!_label.isEmpty()) w += 6 + QFontMetrics(korvFont(14)).horizontalAdvance(_label);
    return {w, 24};
}

void KorvCheckIcon::paintMark(QPainter& painter, QPointF topLeft, bool on) {
    const KorvTheme& t = KorvTheme::current();
    const QRectF box(topLeft, QSizeF(20, 20));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (on) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(t.onSurface);
        painter.drawEllipse(box);
        paintMaterialIcon(painter, box, u"check", t.surface, 14);
    } else {
        paintMaterialIcon(painter, box, u"radio_button_unchecked", t.unselectedControl, 20);
    }
    painter.restore();
}

void KorvCheckIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintMark(p, QPointF(2, (height() - 20) / 2.0), _on);
    if (!_label.isEmpty()) {
        p.setFont(korvFont(14));
        p.setPen(KorvTheme::current().onSurface);
        p.drawText(QRectF(30, 0, width() - 30, height()), Qt::AlignLeft | Qt::AlignVCenter, _label);
    }
    if (hasFocus()) paintKorvFocusFrame(p, rect(), 12);
}

// --- Frosted pill button --------------------------------------------------

KorvButtonDesignA::KorvButtonDesignA(KorvButtonDesignAConfig config, QWidget* parent)
    : QAbstractButton(parent), _config(std::move(config)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_config.label);
}

QSize KorvButtonDesignA::sizeHint() const {
    const QFontMetrics fm(korvFont(_config.fontSize, QFont::Medium));
    const int icon = _config.icon.isEmpty() ? 0 : 18 + 4;
    return {icon + fm.horizontalAdvance(_config.label) + 28, 36};
}

void KorvButtonDesignA::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kPillRadius, kPillRadius);
    // The frosted look: what lies behind, blurred, under the tint.
    if (QWidget* behind = parentWidget()) {
        QImage backdrop(size() / 4, QImage::Format_ARGB32_Premultiplied);
        backdrop.fill(Qt::transparent);
        {
            QPainter bp(&backdrop);
            bp.scale(0.25, 0.25);
            behind->render(&bp, QPoint(), QRegion(geometry()), QWidget::DrawWindowBackground);
        }
        p.save();
        p.setClipPath(shape);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(rect()), backdrop.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        p.restore();
    }
    QColor fill = _config.background;
    if (isDown()) fill = fill.darker(110);
    p.fillPath(shape, fill);
    const QFont font = korvFont(_config.fontSize, QFont::Medium);
    const QFontMetricsF fm(font);
    const double iconW = _config.icon.isEmpty() ? 0 : 18 + 4;
    const double contentW = iconW + fm.horizontalAdvance(_config.label);
    double x = (width() - contentW) / 2;
    if (!_config.icon.isEmpty()) {
        paintMaterialIcon(p, QRectF(x, (height() - 18) / 2.0, 18, 18), _config.icon, _config.iconColor, 18);
        x += iconW;
    }
    p.setFont(font);
    p.setPen(_config.textColor);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, _config.label);
    if (hasFocus()) paintKorvFocusFrame(p, rect(), kPillRadius);
}

}  // namespace lib_korv_ui

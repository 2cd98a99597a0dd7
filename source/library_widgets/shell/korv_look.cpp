#include "library_widgets/shell/korv_look.h"

#include <QLineEdit>
#include <QPainter>
#include <QVariantAnimation>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"

namespace korv_look_detail {

const QColor kGrey = QColor::fromRgba(0xFF9E9E9E);

using lib_korv_ui::korvWithOpacity;

KorvDividerLine* line(double thickness, QColor color, int inset, bool themeDivider = false,
                      Qt::Orientation o = Qt::Horizontal) {
    return new KorvDividerLine(KorvDividerSpec{o, thickness, color, inset, themeDivider});
}

}  // namespace korv_look_detail

KorvDividerLine::KorvDividerLine(KorvDividerSpec spec, QWidget* parent) : QWidget(parent), _spec(spec) {
    const int extent = qCeil(_spec.thickness);
    if (_spec.orientation == Qt::Horizontal) {
        setFixedHeight(extent);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(extent);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

QColor KorvDividerLine::lineColor() const {
    return _spec.themeDivider ? lib_korv_ui::KorvTheme::current().divider : _spec.color;
}

void KorvDividerLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double t = _spec.thickness;
    const QRectF r = _spec.orientation == Qt::Horizontal
                         ? QRectF(_spec.inset, 0, width() - 2 * _spec.inset, t)
                         : QRectF(0, _spec.inset, t, height() - 2 * _spec.inset);
    p.fillRect(r, lineColor());
}

KorvDividerLine* KorvDivider::divider_h1wgrey25_forever() {
    return korv_look_detail::line(1, korv_look_detail::korvWithOpacity(korv_look_detail::kGrey, 0.25), 0);
}
KorvDividerLine* KorvDivider::divider_h1wgrey25() {
    return korv_look_detail::line(1, korv_look_detail::korvWithOpacity(korv_look_detail::kGrey, 0.25), 16);
}
KorvDividerLine* KorvDivider::divider_h05_wgrey25_forever() {
    return korv_look_detail::line(0.5, korv_look_detail::korvWithOpacity(korv_look_detail::kGrey, 0.25), 0);
}
KorvDividerLine* KorvDivider::divider_h1grey_forever() { return korv_look_detail::line(1, QColor(), 0, true); }
KorvDividerLine* KorvDivider::divider_w1grey_forever() {
    return korv_look_detail::line(1, QColor(), 0, true, Qt::Vertical);
}
KorvDividerLine* KorvDivider::divider_h1white50() {
    return korv_look_detail::line(1, korv_look_detail::korvWithOpacity(Qt::white, 0.5), 16);
}
KorvDividerLine* KorvDivider::divider_h1white50_forever() {
    return korv_look_detail::line(1, korv_look_detail::korvWithOpacity(Qt::white, 0.5), 0);
}
KorvDividerLine* KorvDivider::divider_h1black12() {
    return korv_look_detail::line(1, korv_look_detail::korvWithOpacity(Qt::black, 0.12), 16);
}
KorvDividerLine* KorvDivider::divider_161grey() {
    return korv_look_detail::line(1, korv_look_detail::korvWithOpacity(Qt::black, 0.05), 16);
}
KorvDividerLine* KorvDivider::divider_h1onSurface() {
    return korv_look_detail::line(1, lib_korv_ui::KorvTheme::current().onSurfaceAt(0.05), 16);
}

KorvDotsBounceIndicator::KorvDotsBounceIndicator(KorvDotsBounceConfig config, QWidget* parent)
    : QWidget(parent), _config(config), _animation(new QVariantAnimation(this)) {
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    _animation->setDuration(1200);
    _animation->setLoopCount(-1);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setValue(v.toDouble()); });
    _animation->start();
}

double KorvDotsBounceIndicator::offset(double t, int i, double bounceHeight) {
    const double p = std::clamp(t - 0.2 * i, 0.0, 1.0);
    const double h = p < 0.5 ? 2 * p : 2 - 2 * p;
    return bounceHeight * h;
}

void KorvDotsBounceIndicator::setValue(double t) {
    _t = t;
    update();
}

QSize KorvDotsBounceIndicator::sizeHint() const {
    return QSize(qCeil(3 * _config.size + 2 * _config.spacing), qCeil(_config.size + _config.bounceHeight));
}

void KorvDotsBounceIndicator::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_config.color);
    const double rowWidth = 3 * _config.size + 2 * _config.spacing;
    double x = (width() - rowWidth) / 2;
    const double baseTop = (height() + _config.bounceHeight - _config.size) / 2;
    for (int i = 0; i < 3; ++i) {
        p.drawEllipse(QRectF(x, baseTop - offset(_t, i, _config.bounceHeight), _config.size, _config.size));
        x += _config.size + (i < 2 ? _config.spacing : 0);
    }
}

void applyKorvInformationInputDecoration(QLineEdit* field, const KorvInputDecoration& decoration) {
    const auto& theme = lib_korv_ui::KorvTheme::current();
    field->setPlaceholderText(decoration.hintText);
    field->setToolTip(decoration.errorText);
    const QColor outline = decoration.errorText.isEmpty() ? theme.divider : theme.error;
    field->setStyleSheet(QStringLiteral("QLineEdit { padding: 16px 14px; background: %1; border: 1px solid %2; "
                                        "border-radius: 12px; } QLineEdit:!enabled { border-color: #BABABA; }")
                             .arg(theme.surface.name(QColor::HexArgb), outline.name(QColor::HexArgb)));
    QPalette pal = field->palette();
    pal.setColor(QPalette::PlaceholderText, QColor::fromRgba(0xFFBABABA));
    field->setPalette(pal);
}

namespace lib_korv_ui {

KorvSvgImage::KorvSvgImage(QString resource, QColor color, QSizeF size, QString semanticsLabel, QWidget* parent)
    : QWidget(parent), _resource(std::move(resource)), _color(color), _size(size) {
    setFixedSize(sizeHint());
    setAccessibleName(semanticsLabel);
}

QSize KorvSvgImage::sizeHint() const { return QSize(qCeil(_size.width()), qCeil(_size.height())); }

void KorvSvgImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintTintedSvg(p, QRectF(QPointF(), _size), _resource, _color);
}

namespace KorvIcons {
KorvSvgImage* make_chatroom(const QColor& color, QWidget* parent) {
    return new KorvSvgImage(kMakeChatroom, color, QSizeF(24, 24),
                            korv_localization::getLocalizedLabel(QStringLiteral("korv_make_chatroom")), parent);
}
KorvSvgImage* box_message(const QColor& color, QSizeF size, QWidget* parent) {
    return new KorvSvgImage(kBoxMessage, color, size, QStringLiteral("korv_box_message"), parent);
}
}  // namespace KorvIcons

namespace KorvShapes {
KorvSvgImage* chatbubble_end_effector(const QColor& color, QWidget* parent) {
    return new KorvSvgImage(kChatbubbleEndEffector, color, QSizeF(24, 24), QStringLiteral("chatbubble_end_effector"),
                            parent);
}
}  // namespace KorvShapes

}  // namespace lib_korv_ui

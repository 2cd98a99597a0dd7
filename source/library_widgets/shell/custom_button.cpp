#include "library_widgets/shell/custom_button.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "library_widgets/foundation/korv_blur.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/kit_pictures/korv_profile_pictures.h"

namespace custom_button_detail {

constexpr double kDefaultTextSize = 14;
constexpr double kMinHeight = 32;
constexpr double kFullyRounded = 128;
const QColor kNearWhite = QColor::fromRgb(0xFC, 0xFC, 0xFE);
const QColor kDarkNavy = QColor::fromRgba(0xFF000F1F);
const QColor kFrameLine = QColor::fromRgba(0xFFE0E0E0);

using lib_korv_ui::korvWithOpacity;

// Radii never exceed half the side they sit on.
QPainterPath cornerPath(const QRectF& r, const FrameCorners& c) {
    const double cap = std::min(r.width(), r.height()) / 2;
    return lib_korv_ui::korvRoundedRectPath(r, std::min(c[0], cap), std::min(c[1], cap), std::min(c[3], cap), std::min(c[2], cap));
}

}  // namespace custom_button_detail

QString customButtonDocumentFrameName(CustomButtonDocumentFrame frame) {
    static const char* const names[] = {"action", "actions", "status", "statusWithActions"};
    return QStringLiteral("CustomButtonDocumentFrame.") + QLatin1String(names[static_cast<int>(frame)]);
}

bool isStatusFrame(CustomButtonDocumentFrame frame) {
    return frame == CustomButtonDocumentFrame::status || frame == CustomButtonDocumentFrame::statusWithActions;
}

CustomButtonColors customButtonColors(const CustomButtonConfig& config, const lib_korv_ui::KorvTheme& theme) {
    using namespace custom_button_detail;
    const bool status = config.documentFrame && isStatusFrame(*config.documentFrame);
    std::optional<QColor> background;
    if (status) {
        background = config.documentEmphasized ? korvWithOpacity(QColor(255, 0, 0), 0.7) : korvWithOpacity(kNearWhite, 0.5);
    }
    if (config.buttonColor) background = config.buttonColor;
    if (!background) background = theme.isDark ? theme.onSurface : kDarkNavy;
    QColor text;
    if (config.textColor) {
        text = *config.textColor;
    } else if (status) {
        text = config.documentEmphasized ? kNearWhite : QColor(Qt::black);
    } else {
        text = theme.isDark ? theme.surface : QColor(Qt::white);
    }
    if (config.backgroundOpacity != 1.0) background->setAlphaF(background->alphaF() * config.backgroundOpacity);
    return {*background, text};
}

CustomButton::CustomButton(CustomButtonConfig config, QWidget* parent)
    : QAbstractButton(parent), _config(std::move(config)) {
    setText(_config.label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QMargins CustomButton::padding() const {
    if (_config.padding) return *_config.padding;
    const int side = _config.documentFrame && isStatusFrame(*_config.documentFrame) ? 24 : 20;
    return QMargins(side, 0, side, 0);
}

namespace custom_button_detail {

QFont labelFont(const CustomButtonConfig& c) {
    QFont f(lib_korv_ui::korvTextFamily());
    f.setPixelSize(qRound(c.textSize.value_or(kDefaultTextSize)));
    f.setWeight(QFont::Bold);
    return f;
}

QFont iconFont(const CustomButtonConfig& c) {
    QFont f(lib_korv_ui::korvIconFamily());
    f.setPixelSize(qRound(c.textSize.value_or(kDefaultTextSize) + 4));
    return f;
}

}  // namespace custom_button_detail

QSize CustomButton::sizeHint() const {
    using namespace custom_button_detail;
    const QMargins pad = padding();
    double w = QFontMetricsF(labelFont(_config)).horizontalAdvance(_config.label);
    if (!_config.icon.isEmpty()) w += QFontMetricsF(iconFont(_config)).horizontalAdvance(_config.icon) + 3;
    const double h = std::max(kMinHeight, _config.height.value_or(kMinHeight));
    return QSize(qCeil(w) + pad.left() + pad.right(), qCeil(h));
}

void CustomButton::paintEvent(QPaintEvent*) {
    using namespace custom_button_detail;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const CustomButtonColors colors = customButtonColors(_config, lib_korv_ui::KorvTheme::current());
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = std::min(_config.borderRadius.value_or(kFullyRounded), r.height() / 2);
    p.setPen(_config.border ? *_config.border : QPen(Qt::NoPen));
    p.setBrush(colors.background);
    p.drawRoundedRect(r, radius, radius);
    if (hasFocus()) {
        p.setPen(QPen(lib_korv_ui::KorvTheme::current().focus, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
    }
    // Content centred, scaled down when the space is narrower than it.
    const QMargins pad = padding();
    const QRectF space = QRectF(rect()).marginsRemoved(pad);
    const QFont lf = labelFont(_config);
    const QFont icf = iconFont(_config);
    const double iconW = _config.icon.isEmpty() ? 0 : QFontMetricsF(icf).horizontalAdvance(_config.icon) + 3;
    const double contentW = iconW + QFontMetricsF(lf).horizontalAdvance(_config.label);
    const double scale = contentW > space.width() && contentW > 0 ? space.width() / contentW : 1.0;
    p.translate(space.center());
    p.scale(scale, scale);
    double x = -contentW / 2;
    p.setPen(colors.text);
    const QRectF line(x, -space.height() / 2, contentW, space.height());
    if (!_config.icon.isEmpty()) {
        p.setFont(icf);
        p.drawText(QRectF(x, line.top(), iconW - 3, line.height()), Qt::AlignVCenter | Qt::AlignLeft, _config.icon);
        x += iconW;
    }
    p.setFont(lf);
    p.drawText(QRectF(x, line.top(), contentW - iconW, line.height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
               _config.label);
}

FrameCorners documentFrameClip(CustomButtonDocumentFrame frame) {
    switch (frame) {
    case CustomButtonDocumentFrame::action:
        return {25, 25, 25, 25};
    case CustomButtonDocumentFrame::actions:
        return {50, 0, 50, 25};
    case CustomButtonDocumentFrame::status:
        return {50, 50, 50, 50};
    case CustomButtonDocumentFrame::statusWithActions:
        return {50, 25, 50, 0};
    }
    return {0, 0, 0, 0};
}

FrameCorners documentFrameInner(CustomButtonDocumentFrame frame) {
    switch (frame) {
    case CustomButtonDocumentFrame::status:
        return {49, 49, 49, 49};
    case CustomButtonDocumentFrame::statusWithActions:
        return {49, 24, 49, 0};
    default:
        return {0, 0, 0, 0};
    }
}

DocumentButtonFrame::DocumentButtonFrame(CustomButtonDocumentFrame frame, QWidget* child, QWidget* parent)
    : QWidget(parent), _frame(frame) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);
    if (child) layout->addWidget(child);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void DocumentButtonFrame::paintEvent(QPaintEvent*) {
    using namespace custom_button_detail;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = rect();
    const QPainterPath clip = cornerPath(outer, documentFrameClip(_frame));
    p.setClipPath(clip);
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : devicePixelRatioF();
    const QImage backdrop = lib_korv_ui::korvBlurredBackdrop(*this, kBlurSigma, dpr);
    if (!backdrop.isNull()) p.drawImage(outer, backdrop);
    p.fillPath(cornerPath(outer, documentFrameInner(_frame)), korvWithOpacity(kNearWhite, 0.5));
    p.setClipping(false);
    // The hairline lies inside the edge for a single action, centred on it otherwise.
    const QRectF lineRect = _frame == CustomButtonDocumentFrame::action ? outer.adjusted(0.5, 0.5, -0.5, -0.5) : outer;
    p.setPen(QPen(kFrameLine, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(cornerPath(lineRect, documentFrameClip(_frame)));
}

QWidget* buildCustomButton(const CustomButtonConfig& config, QWidget* parent) {
    auto* button = new CustomButton(config, config.documentFrame ? nullptr : parent);
    if (!config.documentFrame) return button;
    return new DocumentButtonFrame(*config.documentFrame, button, parent);
}

DocumentButtonFrame* buildCustomButtonGroup(const QList<QWidget*>& buttons, QWidget* parent) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    for (QWidget* b : buttons) layout->addWidget(b);
    return new DocumentButtonFrame(CustomButtonDocumentFrame::actions, row, parent);
}

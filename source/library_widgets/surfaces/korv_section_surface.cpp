#include "library_widgets/surfaces/korv_section_surface.h"

#include <cmath>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVariantAnimation>

#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"

namespace lib_korv_ui {

namespace surfaces_detail {
constexpr int kLinkRowHeight = 52;
constexpr double kEmptyGap = 10;
const QColor kGroupedLight = QColor::fromRgba(0xFFF2F4F6);
}  // namespace surfaces_detail

using namespace surfaces_detail;

QColor korvGroupedPageBackground(const KorvTheme& theme) {
    return theme.isDark ? theme.scaffoldBackground : kGroupedLight;
}

KorvSectionSurface korvSectionDecoration(const KorvTheme& theme, double radius) { return {theme.surface, radius}; }

void paintKorvSectionSurface(QPainter& painter, const QRectF& rect, const KorvSectionSurface& surface) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(surface.color);
    painter.drawRoundedRect(rect, surface.radius, surface.radius);
    painter.restore();
}

// --- Link card -------------------------------------------------------------

KorvSectionLinkCard::KorvSectionLinkCard(QString icon, QString title, double chevronTurns, QWidget* content,
                                         QWidget* parent)
    : QAbstractButton(parent),
      _icon(std::move(icon)),
      _title(std::move(title)),
      _turns(chevronTurns),
      _content(content),
      _turn(new QVariantAnimation(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_title);
    _turn->setDuration(150);
    _turn->setStartValue(_turns);
    _turn->setEndValue(_turns);
    connect(_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    if (_content) {
        _content->setParent(this);
        _content->show();
    }
}

void KorvSectionLinkCard::setChevronTurns(double turns) {
    if (turns == _turns) return;
    _turn->stop();
    _turn->setStartValue(shownChevronTurns());
    _turn->setEndValue(turns);
    _turns = turns;
    _turn->start();
}

double KorvSectionLinkCard::shownChevronTurns() const {
    return _turn->state() == QAbstractAnimation::Running ? _turn->currentValue().toDouble() : _turns;
}

QSize KorvSectionLinkCard::sizeHint() const {
    int h = kLinkRowHeight;
    if (_content) h += _content->sizeHint().height() + 8;
    return {320, h};
}

void KorvSectionLinkCard::resizeEvent(QResizeEvent*) {
    if (_content) _content->setGeometry(16, kLinkRowHeight, width() - 32, height() - kLinkRowHeight - 8);
}

void KorvSectionLinkCard::paintEvent(QPaintEvent*) {
    const KorvTheme& t = KorvTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintKorvSectionSurface(p, rect(), korvSectionDecoration(t, 10));
    if (isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.hover);
        p.drawRoundedRect(rect(), 10, 10);
    }
    paintMaterialIcon(p, QRectF(16, (kLinkRowHeight - 20) / 2.0, 20, 20), _icon, t.primary, 20);
    p.setFont(korvFont(14));
    p.setPen(t.onSurface);
    const QRectF titleBox(16 + 20 + 12, 0, width() - 48 - 16 - 20 - 8, kLinkRowHeight);
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(_title, Qt::ElideRight, qRound(titleBox.width())));
    p.save();
    p.translate(width() - 16 - 10, kLinkRowHeight / 2.0);
    p.rotate(shownChevronTurns() * 360.0);
    paintMaterialIcon(p, QRectF(-10, -10, 20, 20), u"chevron_right", t.onSurfaceAt(0.6), 20);
    p.restore();
    if (hasFocus()) paintKorvFocusFrame(p, rect(), 10);
}

// --- Empty state -----------------------------------------------------------

KorvEmptyInformationWidget::KorvEmptyInformationWidget(KorvEmptyInformationConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)) {
    if (_config.processing) _spinner = whileProcessing(true, this);
}

QWidget* korvEmptyInformationWidget(KorvEmptyInformationConfig config, QWidget* parent) {
    return new KorvEmptyInformationWidget(std::move(config), parent);
}

double KorvEmptyInformationWidget::drawingSide() const { return _config.color ? _config.size : 250.0; }

QRectF KorvEmptyInformationWidget::messageRect() const {
    const QFont font = korvFont(14, QFont::ExtraLight);
    const QFontMetricsF fm(font);
    const double w = std::max(10, width() - 32);
    const QRectF bound = fm.boundingRect(QRectF(0, 0, w, fm.lineSpacing() * 20), Qt::TextWordWrap | Qt::AlignHCenter,
                                         _config.message);
    return {16, 0, w, std::min(bound.height(), fm.lineSpacing() * 20)};
}

QRectF KorvEmptyInformationWidget::drawingRect() const {
    const double side = drawingSide();
    const double blockH = side + kEmptyGap + messageRect().height();
    return {(width() - side) / 2, (height() - blockH) / 2, side, side};
}

QSize KorvEmptyInformationWidget::sizeHint() const {
    const QFontMetricsF fm(korvFont(14, QFont::ExtraLight));
    return {static_cast<int>(std::max(drawingSide(), 280.0)),
            static_cast<int>(drawingSide() + kEmptyGap + fm.lineSpacing() * 3)};
}

void KorvEmptyInformationWidget::resizeEvent(QResizeEvent*) {
    if (_spinner) {
        const QSize s = _spinner->sizeHint();
        _spinner->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
    }
}

QImage KorvEmptyInformationWidget::lineDrawing(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(side / 250.0, side / 250.0);
    QPen pen(QColor(0x9A, 0xA3, 0xAE), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // An open tray with nothing in it.
    QPainterPath tray;
    tray.moveTo(55, 120);
    tray.lineTo(85, 80);
    tray.lineTo(165, 80);
    tray.lineTo(195, 120);
    tray.lineTo(195, 175);
    tray.quadTo(195, 180, 190, 180);
    tray.lineTo(60, 180);
    tray.quadTo(55, 180, 55, 175);
    tray.closeSubpath();
    p.drawPath(tray);
    QPainterPath lip;
    lip.moveTo(55, 120);
    lip.lineTo(100, 120);
    lip.quadTo(105, 140, 125, 140);
    lip.quadTo(145, 140, 150, 120);
    lip.lineTo(195, 120);
    p.drawPath(lip);
    p.drawLine(QPointF(125, 40), QPointF(125, 62));
    p.drawLine(QPointF(92, 50), QPointF(102, 66));
    p.drawLine(QPointF(158, 50), QPointF(148, 66));
    p.end();
    return image;
}

void KorvEmptyInformationWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (_config.color) p.fillRect(rect(), *_config.color);
    const QRectF art = drawingRect();
    const qreal dpr = devicePixelRatioF();
    QImage drawing = lineDrawing(std::max(1, qRound(art.width() * dpr)));
    if (_config.color) {
        QPainter tint(&drawing);
        tint.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        tint.fillRect(drawing.rect(), *_config.color);
    }
    drawing.setDevicePixelRatio(dpr);
    p.drawImage(art.topLeft(), drawing);
    QRectF text = messageRect();
    text.moveTop(art.bottom() + kEmptyGap);
    p.setFont(korvFont(14, QFont::ExtraLight));
    // 0xBA000000 on the light theme; the same strength of the dark theme's text colour.
    p.setPen(_config.textColor.value_or(KorvTheme::current().onSurfaceAt(0xBA / 255.0)));
    const QFontMetricsF fm(p.font());
    // At most 20 lines, the last one ending with an ellipsis.
    QString message = _config.message;
    if (fm.boundingRect(QRectF(0, 0, text.width(), 1e6), Qt::TextWordWrap, message).height() > text.height() + 1) {
        while (message.size() > 1 &&
               fm.boundingRect(QRectF(0, 0, text.width(), 1e6), Qt::TextWordWrap, message + QStringLiteral("…"))
                       .height() > text.height() + 1) {
            message.chop(std::max<qsizetype>(1, message.size() / 50));
        }
        message += QStringLiteral("…");
    }
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, message);
}

// --- Grid rows ---------------------------------------------------------------

KorvGridRows korvGridRows(int itemCount, double wantedItemWidth, QSizeF window) {
    KorvGridRows grid;
    const double W = window.width();
    grid.margin = W > window.height() ? 120 : 32;
    const double division = (W - grid.margin) / wantedItemWidth;
    int columns = std::isfinite(division) ? static_cast<int>(std::floor(division)) : 2;
    if (W < 390) columns = 2;
    // A wanted width wider than the room gives one column.
    grid.columns = std::max(1, columns);
    grid.cellWidth = std::abs((W - grid.margin - (grid.columns - 1) * 10.0) / grid.columns);
    for (int start = 0; start < itemCount; start += grid.columns) {
        std::vector<int> row;
        for (int c = 0; c < grid.columns; ++c) row.push_back(start + c < itemCount ? start + c : -1);
        grid.rows.push_back(std::move(row));
    }
    return grid;
}

std::vector<QWidget*> KorvWidgetBuilder::dynamic_widgetbuilder(int itemCount,
                                                                const std::function<QWidget*(int, double)>& build,
                                                                double wantedItemWidth, const QWidget* context) {
    const QWidget* window = context ? context->window() : nullptr;
    const QSizeF size = window ? QSizeF(window->size()) : QSizeF(1280, 800);
    const KorvGridRows grid = korvGridRows(itemCount, wantedItemWidth, size);
    std::vector<QWidget*> rows;
    for (const auto& cells : grid.rows) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(16, 0, 16, 0);
        layout->setSpacing(0);
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i > 0) layout->addStretch();
            QWidget* cell = cells[i] >= 0 ? build(cells[i], grid.cellWidth) : new QWidget;
            cell->setFixedWidth(qRound(grid.cellWidth));
            layout->addWidget(cell);
        }
        rows.push_back(row);
    }
    return rows;
}

}  // namespace lib_korv_ui

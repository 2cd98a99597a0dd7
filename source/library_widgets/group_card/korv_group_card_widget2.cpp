#include "library_widgets/group_card/korv_group_card_widget2.h"

#include <cmath>

#include <QContextMenuEvent>
#include <QImageReader>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "common/debug_log.h"
#include "lib_data/file_cache_manager.h"
#include "library_statusManager/badge_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/cards/korv_picture_source.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/group_image/group_image_template.h"
#include "library_widgets/kit_pictures/korv_profile_pictures.h"
#include "models/group_main.h"
#include "platform/async.h"

namespace lib_korv_ui {

namespace group_card_detail {
constexpr double kFrame = 0.7;
constexpr double kMarkInset = 7.5;
constexpr double kMarkRadius = 12;
const QColor kMarkDisc = QColor::fromRgba(0xFFEEEEEE);
const QColor kMarkGlyph = QColor::fromRgba(0xFF0095FF);
const char* const kCornerKeys[4] = {"topleft", "topright", "bottomleft", "bottomright"};

struct FormSizes {
    double radius, rippleBottom, gapAround, gapBefore;
};
FormSizes formSizes(bool compact) { return compact ? FormSizes{12, 6, 2, 3} : FormSizes{20, 10, 5, 10}; }

QFont titleFont(bool compact) { return korvFont(compact ? 10 : 14, QFont::Bold); }
QFont displayFont() { return korvFont(10); }
double titleLineHeight(bool compact) {
    return compact ? 10 * 1.2 : QFontMetricsF(titleFont(false)).height();
}

std::optional<KorvCornerColours> cornersOfJson(const korv::Json& json) {
    if (!json.is_object()) return std::nullopt;
    KorvCornerColours map;
    for (const char* key : kCornerKeys) {
        const auto it = json.find(key);
        if (it != json.end() && it->is_number_integer()) map.insert(QString::fromLatin1(key), it->get<quint32>());
    }
    return map;
}

korv::Json jsonOfCorners(const KorvCornerColours& corners) {
    korv::Json json = korv::Json::object();
    for (const char* key : kCornerKeys) {
        if (corners.contains(QString::fromLatin1(key))) json[key] = corners.value(QString::fromLatin1(key));
    }
    return json;
}

// None when the file is not a readable picture.
std::optional<KorvCornerColours> readCornersOfFile(const QString& path) {
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    const int w = image.width() - 1;
    const int h = image.height() - 1;
    return KorvCornerColours{{QStringLiteral("topleft"), image.pixel(0, 0)},
            {QStringLiteral("topright"), image.pixel(w, 0)},
            {QStringLiteral("bottomleft"), image.pixel(0, h)},
            {QStringLiteral("bottomright"), image.pixel(w, h)}};
}

}  // namespace group_card_detail

using namespace group_card_detail;

std::optional<SplitGradientPainter> SplitGradientPainter::fromCorners(const KorvCornerColours& c) {
    for (const char* key : kCornerKeys) {
        if (!c.contains(QString::fromLatin1(key))) return std::nullopt;
    }
    return SplitGradientPainter{QColor::fromRgba(c.value(QStringLiteral("topleft"))),
                                QColor::fromRgba(c.value(QStringLiteral("bottomleft"))),
                                QColor::fromRgba(c.value(QStringLiteral("topright"))),
                                QColor::fromRgba(c.value(QStringLiteral("bottomright")))};
}

void SplitGradientPainter::paint(QPainter& p, const QRectF& r) const {
    const double half = r.width() / 2;
    const auto fillHalf = [&](const QRectF& area, const QColor& top, const QColor& bottom) {
        QLinearGradient g(area.topLeft(), area.bottomLeft());
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        p.fillRect(area, g);
    };
    fillHalf(QRectF(r.left(), r.top(), half, r.height()), topLeft, bottomLeft);
    fillHalf(QRectF(r.left() + half, r.top(), r.width() - half, r.height()), topRight, bottomRight);
}

QCoro::Task<KorvCornerColours> korvReadCornerColours(QString url) {
    // Named: g++ 12 destroys the temporaries of an await expression twice.
    auto fetch = korv::ForeverCacheManager::instance().getSingleFile(url);
    const QString path = co_await std::move(fetch);
    QFuture<std::optional<KorvCornerColours>> reading = QtConcurrent::run([path] { return readCornersOfFile(path); });
    const std::optional<KorvCornerColours> corners = co_await reading;
    if (!corners) throw std::runtime_error("corner colours: the cached file is not a picture");
    co_return *corners;
}

KorvGroupCardWidget2::KorvGroupCardWidget2(KorvGroupCardConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)), _corners(_config.cornerColours), _longPress(new QTimer(this)) {
    setObjectName(_config.key);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(isAddCard() ? QStringLiteral("add group") : _config.groupName);
    const auto groups = KORV_INTERFACE_PROVIDER::instance().getUserGroup(_config.groupCode);
    if (!groups.isEmpty()) _record = groups.first();
    _longPress->setSingleShot(true);
    _longPress->setInterval(500);
    connect(_longPress, &QTimer::timeout, this, [this] {
        _longPressFired = true;
        _pressed = false;
        update();
        Q_EMIT longPressed();
    });
    connect(&Badgeprovider::instance(), &Badgeprovider::changed, this, qOverload<>(&QWidget::update));
    auto& source = KorvPictureSource::instance();
    connect(&source, &KorvPictureSource::pictureReady, this, qOverload<>(&QWidget::update));
    connect(&source, &KorvPictureSource::pictureFailed, this, qOverload<>(&QWidget::update));
    connect(&KorvThemeNotifier::instance(), &KorvThemeNotifier::changed, this, qOverload<>(&QWidget::update));
    // Looked up once per card, not per paint: the record keeps the colours
    // for the cards after this one.
    if (!isAddCard() && !_config.cornerColours &&
        (_config.image.startsWith(QLatin1String("http")) || (_record && _record->groupImageData))) {
        korv::runDetached(lookUpCorners(), "KorvGroupCardWidget2.corners");
    }
}

bool KorvGroupCardWidget2::isAddCard() const { return _config.groupCode == QLatin1String(kAddGroupCode); }

bool KorvGroupCardWidget2::showsMark() const {
    if (isAddCard() || _config.groupCode == QLatin1String("0") || _config.groupCode.isEmpty()) return false;
    return Badgeprovider::instance().getUnreadCountFromGroupCode(_config.groupCode, KORVROOMTYPE::roomAll) >= 1;
}

KorvGroupCardLayout KorvGroupCardWidget2::layout(const KorvGroupCardConfig& c, bool mark) {
    KorvGroupCardLayout l;
    const FormSizes f = formSizes(c.isCompact);
    l.width = c.flexiable_width.value_or(kDefaultWidth);
    const double imageHeight = c.imageHeight.value_or(kDefaultImageHeight);
    l.imageArea = QRectF(0, 0, l.width, imageHeight);
    l.topRadius = f.radius;
    l.rippleBottomRadius = f.rippleBottom;
    if (mark && c.groupCode != QLatin1String(kAddGroupCode)) {
        l.mark = QRectF(l.width - kMarkInset - 2 * kMarkRadius, kMarkInset, 2 * kMarkRadius, 2 * kMarkRadius);
    }
    double y = imageHeight + f.gapAround;
    const double column = c.isCompact ? l.width - 6 : 0.82 * l.width;
    const double x = c.isCompact ? (l.width - column) / 2 : f.gapBefore;
    l.titleSize = c.isCompact ? 10 : 14;
    l.titleMaxLines = c.isCompact ? 2 : 1;
    l.titleAlignment = c.isCompact ? Qt::AlignHCenter : Qt::AlignLeft;
    // Two lines only when the name needs them.
    const KorvWrappedText title = wrapElidedText(c.groupName, titleFont(c.isCompact), column, l.titleMaxLines,
                                                 QTextOption::WrapAtWordBoundaryOrAnywhere);
    const int lines = std::max(1, int(title.lines.size()));
    l.title = QRectF(x, y, column, lines * titleLineHeight(c.isCompact));
    y = l.title.bottom();
    if (!c.isCompact) {
        l.displayLine = QRectF(x, y, column, QFontMetricsF(displayFont()).height());
        y = l.displayLine->bottom();
    }
    l.height = y + f.gapAround;
    return l;
}

QSize KorvGroupCardWidget2::sizeHint() const {
    const KorvGroupCardLayout l = layout(_config, false);
    return {int(std::ceil(l.width)), int(std::ceil(l.height))};
}

QCoro::Task<KorvCornerColours> KorvGroupCardWidget2::getimagedata() {
    if (_record && _record->groupImageData) {
        if (auto corners = cornersOfJson(*_record->groupImageData)) co_return *corners;
    }
    if (_config.image.startsWith(QLatin1String("http"))) {
        ++_cornerReads;
        // Named: g++ 12 destroys the temporaries of an await expression twice.
        const auto pending = korv::startDetached(korvReadCornerColours(_config.image));
        auto waiting = pending->wait(this);
        const KorvCornerColours corners = co_await std::move(waiting);
        _corners = corners;
        if (_record) _record->groupImageData = jsonOfCorners(corners);
        co_return corners;
    }
    co_return _corners.value_or(KorvCornerColours{});
}

QCoro::Task<void> KorvGroupCardWidget2::lookUpCorners() {
    try {
        const auto pending = korv::startDetached(getimagedata());
        auto waiting = pending->wait(this);
        const KorvCornerColours corners = co_await std::move(waiting);
        if (!corners.isEmpty()) _corners = corners;
    } catch (const std::exception& e) {
        // The area then has no gradient; the picture itself falls back on its own.
        qaivDebugPrint(QStringLiteral("[KorvGroupCardWidget2] corner colours not read (harmless): ") +
                       QString::fromUtf8(e.what()));
    }
    update();
    Q_EMIT cornerColoursSettled();
}

void KorvGroupCardWidget2::paintImageArea(QPainter& p, const KorvGroupCardLayout& l) {
    const KorvTheme& t = KorvTheme::current();
    const QRectF area = l.imageArea;
    QPainterPath clip;
    clip.addRoundedRect(area, l.topRadius, l.topRadius);
    p.save();
    p.setClipPath(clip, Qt::IntersectClip);
    if (_corners) {
        if (const auto gradient = SplitGradientPainter::fromCorners(*_corners)) gradient->paint(p, area);
    }
    const QString value = _config.thumbnail.isEmpty() ? _config.image : _config.thumbnail;
    const auto drawing = GroupImageRenderer::tryBuildRect(value, area.height(), area.width(), !_config.isCompact,
                                                          0.45, _config.groupName);
    if (drawing) {
        drawing->paint(p, area);
    } else {
        const int decode = memCacheWidthFor(this, area.width()).value_or(0);
        paintKorvNetworkPicture(p, area, value, _config.isCompact ? KorvPictureFit::cover : KorvPictureFit::fitHeight,
                                KorvDefaultImage::school, 0, decode);
    }
    p.restore();
    p.save();
    p.setPen(QPen(t.divider, kFrame));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(area, l.topRadius + 1, l.topRadius + 1);
    p.restore();
    if (l.mark) {
        p.save();
        p.setPen(Qt::NoPen);
        p.setBrush(kMarkDisc);
        p.drawEllipse(*l.mark);
        paintMaterialIcon(p, *l.mark, u"chat_bubble", kMarkGlyph, 14);
        p.restore();
    }
}

void KorvGroupCardWidget2::paintAddArea(QPainter& p, const KorvGroupCardLayout& l) {
    const KorvTheme& t = KorvTheme::current();
    const QRectF area = l.imageArea;
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(t.onSurfaceAt(0.05));
    p.drawRoundedRect(area, 20, 20);
    const QRectF circle(area.center().x() - 22.5, area.center().y() - 22.5, 45, 45);
    // A soft shadow: black at 12 %, offset (0, 2), blurred over about 6.
    for (int i = 3; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 10));
        p.drawEllipse(circle.translated(0, 2).adjusted(-i, -i, i, i));
    }
    p.setBrush(t.surface);
    p.drawEllipse(circle);
    p.setBrush(t.onSurfaceAt(t.isDark ? 0.40 : 0.18));
    const QPointF c = circle.center();
    p.drawRoundedRect(QRectF(c.x() - 11, c.y() - 2.5, 22, 5), 2.5, 2.5);
    p.drawRoundedRect(QRectF(c.x() - 2.5, c.y() - 11, 5, 22), 2.5, 2.5);
    p.restore();
}

void KorvGroupCardWidget2::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const KorvTheme& t = KorvTheme::current();
    const KorvGroupCardLayout l = layout(_config, showsMark());
    if (isAddCard()) {
        paintAddArea(p, l);
    } else {
        paintImageArea(p, l);
    }
    const QColor text = t.onSurfaceAt(0.75);
    p.setPen(text);
    p.setFont(titleFont(_config.isCompact));
    const KorvWrappedText title = wrapElidedText(_config.groupName, titleFont(_config.isCompact), l.title.width(),
                                                 l.titleMaxLines, QTextOption::WrapAtWordBoundaryOrAnywhere);
    const double lineHeight = titleLineHeight(_config.isCompact);
    double y = l.title.top();
    for (const QString& line : title.lines) {
        p.drawText(QRectF(l.title.left(), y, l.title.width(), lineHeight), l.titleAlignment | Qt::AlignVCenter, line);
        y += lineHeight;
    }
    if (l.displayLine) {
        p.setFont(displayFont());
        const QString line = QFontMetricsF(displayFont())
                                 .elidedText(QString(_config.displayLine).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                             Qt::ElideRight, l.displayLine->width());
        p.drawText(*l.displayLine, Qt::AlignLeft | Qt::AlignVCenter, line);
    }
    // The ink surface: hover and press wash, top corners r, bottom by form.
    const QPainterPath surface = korvRoundedRectPath(QRectF(0, 0, l.width, l.height), l.topRadius, l.topRadius,
                                                     l.rippleBottomRadius, l.rippleBottomRadius);
    if (_pressed || _hovered) p.fillPath(surface, _pressed ? t.onSurfaceAt(0.08) : t.hover);
    if (hasFocus()) paintKorvFocusFrame(p, QRectF(0.5, 0.5, l.width - 1, l.height - 1), l.topRadius);
}

void KorvGroupCardWidget2::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        _pressed = true;
        _longPressFired = false;
        _longPress->start();
        update();
        return;
    }
    QWidget::mousePressEvent(e);
}

void KorvGroupCardWidget2::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        const bool wasPending = _longPress->isActive();
        _longPress->stop();
        _pressed = false;
        update();
        if (wasPending && !_longPressFired && rect().contains(e->position().toPoint())) Q_EMIT tapped();
        return;
    }
    if (e->button() == Qt::RightButton) {
        Q_EMIT secondaryTapUp(e->globalPosition().toPoint());
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

void KorvGroupCardWidget2::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        Q_EMIT tapped();
        return;
    }
    QWidget::keyPressEvent(e);
}

void KorvGroupCardWidget2::contextMenuEvent(QContextMenuEvent* e) {
    // The right button goes out on release; the Menu key comes here.
    if (e->reason() == QContextMenuEvent::Keyboard) Q_EMIT secondaryTapUp(e->globalPos());
    e->accept();
}

void KorvGroupCardWidget2::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void KorvGroupCardWidget2::leaveEvent(QEvent*) {
    _hovered = false;
    _pressed = false;
    _longPress->stop();
    update();
}

}  // namespace lib_korv_ui

#include "library_widgets/kit_pictures/korv_profile_pictures.h"

#include <cmath>

#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "library_widgets/cards/korv_picture_source.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/group_image/group_image_template.h"
#include "library_widgets/kit_pictures/korv_cached_picture.h"
#include "models/user.h"

namespace lib_korv_ui {

namespace profile_pictures_detail {
const QColor kPlaceholderArc = QColor::fromRgba(0xFFFCFCFE);
const QColor kTileGround = QColor::fromRgba(0xFFFCFCFE);
constexpr double kFrameWidth = 0.7;
constexpr double kTemplateIconScale = 0.54;
constexpr double kContainerTemplateSide = 80;
constexpr int kFadeInMs = 100;

bool isTemplateValue(const QString& value) {
    return value.startsWith(QLatin1String("ico:")) || value.startsWith(QLatin1String("tpl:"));
}

void paintContainImage(QPainter& p, const QRectF& rect, const QImage& image) {
    if (image.isNull() || rect.isEmpty()) return;
    const double scale = std::min(rect.width() / image.width(), rect.height() / image.height());
    const QSizeF shown(image.width() * scale, image.height() * scale);
    const QRectF target(rect.center().x() - shown.width() / 2, rect.center().y() - shown.height() / 2, shown.width(),
                        shown.height());
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image);
    p.restore();
}

void paintFitHeight(QPainter& p, const QRectF& rect, const QImage& image) {
    if (image.isNull() || rect.isEmpty()) return;
    const double scale = rect.height() / image.height();
    const QSizeF shown(image.width() * scale, rect.height());
    const QRectF target(rect.center().x() - shown.width() / 2, rect.top(), shown.width(), shown.height());
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image);
    p.restore();
}

QImage cachedDefault(QHash<int, QImage>& store, int side, QImage (*draw)(int)) {
    side = std::max(1, side);
    auto it = store.constFind(side);
    if (it != store.constEnd()) return *it;
    // Only a few sides are ever asked for; keep the store small anyway.
    if (store.size() > 64) store.clear();
    const QImage image = draw(side);
    store.insert(side, image);
    return image;
}

}  // namespace profile_pictures_detail

using namespace profile_pictures_detail;

QImage KorvDefault::profile_default(int side) {
    static QHash<int, QImage> store;
    return cachedDefault(store, side, &korvDefaultProfileImage);
}

QImage KorvDefault::school_default(int side) {
    static QHash<int, QImage> store;
    return cachedDefault(store, side, &korvSchoolDefaultImage);
}

void paintKorvDefaultImage(QPainter& painter, const QRectF& rect, KorvDefaultImage which) {
    const int side = korvDecodeWidth(painter, std::max(rect.width(), rect.height()));
    paintCoverImage(painter, rect,
                    which == KorvDefaultImage::profile ? KorvDefault::profile_default(side)
                                                       : KorvDefault::school_default(side));
}

QPainterPath korvRoundedRectPath(const QRectF& r, double tl, double tr, double br, double bl) {
    QPainterPath path;
    path.moveTo(r.left() + tl, r.top());
    path.lineTo(r.right() - tr, r.top());
    path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(r.right(), r.bottom() - br);
    path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(r.left() + bl, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(r.left(), r.top() + tl);
    path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

void paintPlaceholderCNI(QPainter& p, const QRectF& box, double phase) {
    const double side = std::min(24.0, std::min(box.width(), box.height()));
    const QRectF ring(box.center().x() - side / 2 + 1, box.center().y() - side / 2 + 1, side - 2, side - 2);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kPlaceholderArc, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const int start = int(-phase * 360 * 16);
    p.drawArc(ring, start + 90 * 16, 270 * 16);
    p.restore();
}

int korvDecodeWidth(const QPainter& painter, double logicalWidth) {
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // A scaled painter (a mosaic drawn larger) shows the picture wider too.
    const QTransform& t = painter.worldTransform();
    const double scale = std::hypot(t.m11(), t.m12());
    return std::max(1, int(std::ceil(logicalWidth * dpr * (scale > 0 ? scale : 1.0))));
}

KorvPictureState korvNetworkPictureState(const QString& url, int decodeWidth) {
    if (!url.startsWith(QLatin1String("http"))) return KorvPictureState::error;
    auto& source = KorvPictureSource::instance();
    if (!source.picture(url, decodeWidth).isNull()) return KorvPictureState::picture;
    return source.isLoading(url, decodeWidth) ? KorvPictureState::loading : KorvPictureState::error;
}

KorvPictureState paintKorvNetworkPicture(QPainter& p, const QRectF& box, const QString& url, KorvPictureFit fit,
                                         KorvDefaultImage error, double phase, int decodeWidth) {
    const int width = decodeWidth > 0 ? decodeWidth : korvDecodeWidth(p, box.width());
    const KorvPictureState state = korvNetworkPictureState(url, width);
    switch (state) {
        case KorvPictureState::picture: {
            const QImage image = KorvPictureSource::instance().picture(url, width);
            if (fit == KorvPictureFit::cover) paintCoverImage(p, box, image);
            if (fit == KorvPictureFit::contain) paintContainImage(p, box, image);
            if (fit == KorvPictureFit::fitHeight) paintFitHeight(p, box, image);
            break;
        }
        case KorvPictureState::loading: paintPlaceholderCNI(p, box, phase); break;
        case KorvPictureState::error: paintKorvDefaultImage(p, box, error); break;
    }
    return state;
}

QVariantAnimation* korvSpinnerClock(QWidget* owner) {
    auto* a = new QVariantAnimation(owner);
    a->setStartValue(0.0);
    a->setEndValue(1.0);
    a->setDuration(900);
    a->setLoopCount(-1);
    QObject::connect(a, &QVariantAnimation::valueChanged, owner, qOverload<>(&QWidget::update));
    return a;
}

double korvSpinnerPhase(const QVariantAnimation* a) {
    return a && a->state() == QAbstractAnimation::Running ? a->currentValue().toDouble() : 0;
}

void korvSetSpinning(QVariantAnimation* a, bool on) {
    if (on && a->state() != QAbstractAnimation::Running) a->start();
    if (!on && a->state() == QAbstractAnimation::Running) a->stop();
}

// --- Profile thumbnail ---------------------------------------------------

KorvProfileThumbGeometry korvProfileThumbGeometry(const KorvProfileThumbConfig& c) {
    const double d = c.size * c.scale;
    return {d, korvProfileRadius(d), korvProfileRadius(c.borderWidth + d)};
}

KorvThumbContent korvProfileThumbContent(const KorvProfileThumbConfig& c, int decodeWidth) {
    const double d = korvProfileThumbGeometry(c).side;
    if (isTemplateValue(c.image) && GroupImageRenderer::tryBuildRect(c.image, d, d, false, kTemplateIconScale)) {
        return KorvThumbContent::templateDrawing;
    }
    // Only web addresses are fetched; a bare name or a path is never opened.
    if (!c.image.startsWith(QLatin1String("http"))) return KorvThumbContent::errorImage;
    switch (korvNetworkPictureState(c.image, decodeWidth)) {
        case KorvPictureState::picture: return KorvThumbContent::picture;
        case KorvPictureState::loading: return KorvThumbContent::loading;
        case KorvPictureState::error: return KorvThumbContent::errorImage;
    }
    return KorvThumbContent::errorImage;
}

void CommonProfileThumbImageWidget::paint(QPainter& p, QPointF topLeft, const KorvProfileThumbConfig& c, double phase,
                                          double pictureOpacity) {
    const KorvProfileThumbGeometry g = korvProfileThumbGeometry(c);
    const QRectF box(topLeft, QSizeF(g.side, g.side));
    const KorvDefaultImage error = c.errorDefalut.value_or(KorvDefaultImage::profile);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, g.innerRadius, g.innerRadius);
    p.setClipPath(clip, Qt::IntersectClip);
    const auto drawing = isTemplateValue(c.image)
                             ? GroupImageRenderer::tryBuildRect(c.image, g.side, g.side, false, kTemplateIconScale)
                             : std::nullopt;
    if (drawing) {
        drawing->paint(p, box);
    } else if (c.image.startsWith(QLatin1String("http"))) {
        p.setOpacity(p.opacity() * pictureOpacity);
        paintKorvNetworkPicture(p, box, c.image, KorvPictureFit::cover, error, phase);
    } else {
        paintKorvDefaultImage(p, box, error);
    }
    p.restore();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const KorvTheme& t = KorvTheme::current();
    p.setPen(QPen(t.isDark ? QColor(255, 255, 255, 38) : QColor(0, 0, 0, 46), kFrameWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, g.outerRadius, g.outerRadius);
    p.restore();
}

CommonProfileThumbImageWidget::CommonProfileThumbImageWidget(KorvProfileThumbConfig config, bool tappable,
                                                             QWidget* parent)
    : QWidget(parent), _config(std::move(config)), _tappable(tappable), _spinner(korvSpinnerClock(this)),
      _fade(new QVariantAnimation(this)) {
    _fade->setStartValue(0.0);
    _fade->setEndValue(1.0);
    _fade->setDuration(kFadeInMs);
    connect(_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    if (_tappable) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }
    setAccessibleName(QStringLiteral("profile picture"));
    auto& source = KorvPictureSource::instance();
    connect(&source, &KorvPictureSource::pictureReady, this, [this](const QString& url) {
        if (url == _config.image) follow();
    });
    connect(&source, &KorvPictureSource::pictureFailed, this, [this](const QString& url) {
        if (url == _config.image) follow();
    });
    connect(&KorvThemeNotifier::instance(), &KorvThemeNotifier::changed, this, qOverload<>(&QWidget::update));
    follow();
}

void CommonProfileThumbImageWidget::setConfig(KorvProfileThumbConfig config) {
    _config = std::move(config);
    _wasLoading = false;
    updateGeometry();
    follow();
}

KorvThumbContent CommonProfileThumbImageWidget::content() const {
    const double d = korvProfileThumbGeometry(_config).side;
    const qreal dpr = devicePixelRatioF();
    return korvProfileThumbContent(_config, std::max(1, int(std::ceil(d * dpr))));
}

void CommonProfileThumbImageWidget::follow() {
    const bool loading = content() == KorvThumbContent::loading;
    korvSetSpinning(_spinner, loading);
    // A picture that arrives after its placeholder showed fades in.
    if (_wasLoading && !loading) _fade->start();
    _wasLoading = loading;
    update();
}

QSize CommonProfileThumbImageWidget::sizeHint() const {
    const int side = int(std::ceil(korvProfileThumbGeometry(_config).side));
    return {side, side};
}

void CommonProfileThumbImageWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double opacity = _fade->state() == QAbstractAnimation::Running ? _fade->currentValue().toDouble() : 1.0;
    paint(p, QPointF(0, 0), _config, korvSpinnerPhase(_spinner), opacity);
    if (hasFocus()) {
        const KorvProfileThumbGeometry g = korvProfileThumbGeometry(_config);
        paintKorvFocusFrame(p, QRectF(0.5, 0.5, g.side - 1, g.side - 1), g.outerRadius);
    }
}

void CommonProfileThumbImageWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (_tappable && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        Q_EMIT profileEvent();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

void CommonProfileThumbImageWidget::keyPressEvent(QKeyEvent* e) {
    if (_tappable && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
        Q_EMIT profileEvent();
        return;
    }
    QWidget::keyPressEvent(e);
}

CommonProfileThumbImageWidget* commonProfileThumbImageWidget(KorvProfileThumbConfig config, bool tappable,
                                                             QWidget* parent) {
    return new CommonProfileThumbImageWidget(std::move(config), tappable, parent);
}

KorvProfileThumbConfig profileThumbConfigFor(const User& user, double width, double borderWidth) {
    KorvProfileThumbConfig c;
    c.image = user.userImagethumb;
    c.size = width;
    c.borderWidth = borderWidth;
    return c;
}

CommonProfileThumbImageWidget* getProfileWidget(const User& user, double width, double borderWidth, bool tappable,
                                                QWidget* parent) {
    return new CommonProfileThumbImageWidget(profileThumbConfigFor(user, width, borderWidth), tappable, parent);
}

KorvPlaceholderCNI::KorvPlaceholderCNI(std::optional<double> width, QWidget* parent)
    : QWidget(parent), _width(width), _spinner(korvSpinnerClock(this)) {
    _spinner->start();
}

QSize KorvPlaceholderCNI::sizeHint() const {
    const int side = int(std::ceil(_width.value_or(24)));
    return {side, side};
}

void KorvPlaceholderCNI::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintPlaceholderCNI(p, QRectF(rect()), korvSpinnerPhase(_spinner));
}

KorvPlaceholderCNI* placeholderCNI(std::optional<double> width, QWidget* parent) {
    return new KorvPlaceholderCNI(width, parent);
}

// --- Framed symbol tile --------------------------------------------------

void paintKorvProfileShapeTile(QPainter& p, QPointF topLeft) {
    const QRectF box(topLeft, QSizeF(kKorvProfileShapeSide, kKorvProfileShapeSide));
    const double radius = korvProfileRadius(37);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 38), kFrameWidth));
    p.setBrush(kTileGround);
    p.drawRoundedRect(box, radius, radius);
    p.restore();
}

KorvProfileShapeTile::KorvProfileShapeTile(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
    setFixedSize(36, 36);
    if (_child) _child->setParent(this);
}

void KorvProfileShapeTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintKorvProfileShapeTile(p, QPointF(0, 0));
}

void KorvProfileShapeTile::resizeEvent(QResizeEvent*) {
    if (!_child) return;
    const QSize s = _child->sizeHint().boundedTo(size());
    _child->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
}

KorvProfileShapeTile* commonProfileShapeCustomWidget(QWidget* child, QWidget* parent) {
    return new KorvProfileShapeTile(child, parent);
}

// --- Group or room image tile ------------------------------------------------

KorvImageContainerKind korvImageContainerKind(const KorvImageContainerConfig& c) {
    if (isTemplateValue(c.value) &&
        GroupImageRenderer::tryBuildRect(c.value, kContainerTemplateSide, kContainerTemplateSide)) {
        return KorvImageContainerKind::templateTile;
    }
    return c.value.isEmpty() ? KorvImageContainerKind::emptyTile : KorvImageContainerKind::pictureTile;
}

void KorvImageContainer::paint(QPainter& p, const QRectF& rect, const KorvImageContainerConfig& c, double phase) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    switch (korvImageContainerKind(c)) {
        case KorvImageContainerKind::templateTile: {
            const QRectF box(rect.topLeft(), QSizeF(kContainerTemplateSide, kContainerTemplateSide));
            QPainterPath clip;
            clip.addRoundedRect(box, 16, 16);
            p.setClipPath(clip, Qt::IntersectClip);
            GroupImageRenderer::tryBuildRect(c.value, kContainerTemplateSide, kContainerTemplateSide)->paint(p, box);
            break;
        }
        case KorvImageContainerKind::pictureTile: {
            p.setPen(QPen(QColor(0, 0, 0, 31), 1));
            p.setBrush(kTileGround);
            p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 17, 17);
            const QRectF inner = rect.adjusted(1, 1, -1, -1);
            QPainterPath clip;
            clip.addRoundedRect(inner, 16, 16);
            p.setClipPath(clip, Qt::IntersectClip);
            const QString url = c.displayUrl.isEmpty() ? c.value : c.displayUrl;
            paintKorvNetworkPicture(p, inner, url, KorvPictureFit::contain, KorvDefaultImage::school, phase);
            break;
        }
        case KorvImageContainerKind::emptyTile: {
            const QRectF box(rect.left(), rect.top(), rect.width(), 100);
            p.setPen(QPen(QColor(0, 0, 0, 31), 1));
            p.setBrush(Qt::white);
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 21, 21);
            const QRectF inner = box.adjusted(1, 1, -1, -1);
            QPainterPath clip;
            clip.addRoundedRect(inner, 20, 20);
            p.setClipPath(clip, Qt::IntersectClip);
            paintKorvDefaultImage(p, inner, KorvDefaultImage::school);
            break;
        }
    }
    p.restore();
}

KorvImageContainer::KorvImageContainer(KorvImageContainerConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)) {
    setAccessibleName(QStringLiteral("group image"));
    auto& source = KorvPictureSource::instance();
    connect(&source, &KorvPictureSource::pictureReady, this, qOverload<>(&QWidget::update));
    connect(&source, &KorvPictureSource::pictureFailed, this, qOverload<>(&QWidget::update));
}

QSize KorvImageContainer::sizeHint() const {
    if (kind() == KorvImageContainerKind::templateTile) return {80, 80};
    return {100, 100};
}

void KorvImageContainer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), _config);
}

KorvImageContainer* korv_buildImageContainer(const QString& value, const QString& displayUrl, QWidget* parent) {
    return new KorvImageContainer(KorvImageContainerConfig{value, displayUrl}, parent);
}

}  // namespace lib_korv_ui

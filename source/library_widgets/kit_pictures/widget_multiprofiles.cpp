#include "library_widgets/kit_pictures/widget_multiprofiles.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QVariantAnimation>

#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/cards/korv_picture_source.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/kit_pictures/korv_profile_pictures.h"
#include "models/user.h"

namespace lib_korv_ui {

namespace multiprofile_detail {
const QColor kTileGround = QColor::fromRgba(0xFFE0E0E0);
const QColor kTileFrame = QColor::fromRgba(0x30000000);
constexpr double kFrame = 0.7;
constexpr double kGridSide = 24.75;
constexpr double kGridGap = 0.5;
constexpr double kGridOuter = 10.25;
constexpr double kGridInner = 10 * 20.5 / 48;

void paintTile(QPainter& p, const MultipleProfile::Tile& tile, const QString& url, double phase) {
    const double s = tile.rect.width();
    QPainterPath frame;
    QPainterPath clip;
    if (tile.radii) {
        const auto& r = *tile.radii;
        frame = korvRoundedRectPath(tile.rect, r[0], r[1], r[2], r[3]);
        clip = frame;
    } else {
        frame.addRoundedRect(tile.rect, korvProfileRadius(s + kFrame), korvProfileRadius(s + kFrame));
        clip.addRoundedRect(tile.rect, korvProfileRadius(s), korvProfileRadius(s));
    }
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(kTileGround);
    p.drawPath(frame);
    p.setClipPath(clip, Qt::IntersectClip);
    paintKorvNetworkPicture(p, tile.rect, url, KorvPictureFit::cover, KorvDefaultImage::school, phase);
    p.restore();
    p.save();
    p.setPen(QPen(kTileFrame, kFrame));
    p.setBrush(Qt::NoBrush);
    p.drawPath(frame);
    p.restore();
}

void paintSingle(QPainter& p, const QStringList& images, double phase) {
    const QRectF box(0, 0, MultipleProfile::kSide, MultipleProfile::kSide);
    // 90 × 20.5 / 48 is more than half the side: a full circle.
    const double radius = std::min(korvProfileRadius(90), MultipleProfile::kSide / 2);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    p.save();
    p.setClipPath(clip, Qt::IntersectClip);
    const QString first = images.isEmpty() ? QString() : images.first();
    if (first.isEmpty()) {
        paintKorvDefaultImage(p, box, KorvDefaultImage::profile);
    } else {
        paintKorvNetworkPicture(p, box, first, KorvPictureFit::cover, KorvDefaultImage::profile, phase);
    }
    p.restore();
    p.save();
    p.setPen(QPen(QColor(255, 255, 255, 38), kFrame));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, radius, radius);
    p.restore();
}

}  // namespace multiprofile_detail

using namespace multiprofile_detail;

QStringList MultipleProfile::_getOtherMemberImages(const QStringList& memberCodes, const QString& groupCode) {
    const QString me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    QSet<QString> seen;
    QStringList images;
    for (const QString& code : memberCodes) {
        if (seen.contains(code)) continue;
        seen.insert(code);
        const auto user = KORV_GROUP_PROVIDER::instance().PickUserFromPool(groupCode, code, false);
        if (!user || user->userCode == QLatin1String("0") || user->userCode == me) continue;
        // The pool answers a placeholder (retired, "unknown_user") for codes it does not hold.
        if (user->del_yn == QLatin1String("Y")) continue;
        images << user->userImage;
    }
    return images;
}

QList<MultipleProfile::Tile> MultipleProfile::tileLayout(int n) {
    if (n == 2) return {Tile{QRectF(16, 0, 34, 34), {}}, Tile{QRectF(0, 16, 34, 34), {}}};
    if (n == 3) {
        return {Tile{QRectF(14, 0, 28, 28), {}}, Tile{QRectF(22, 22, 28, 28), {}}, Tile{QRectF(0, 22, 28, 28), {}}};
    }
    if (n < 2) return {};
    const double far = kGridSide + kGridGap;
    const double o = kGridOuter;
    const double i = kGridInner;
    return {Tile{QRectF(0, 0, kGridSide, kGridSide), std::array<double, 4>{o, i, i, i}},
            Tile{QRectF(far, 0, kGridSide, kGridSide), std::array<double, 4>{i, o, i, i}},
            Tile{QRectF(0, far, kGridSide, kGridSide), std::array<double, 4>{i, i, i, o}},
            Tile{QRectF(far, far, kGridSide, kGridSide), std::array<double, 4>{i, i, o, i}}};
}

void MultipleProfile::paint(QPainter& p, const QRectF& box, const QStringList& images, double phase) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    p.scale(box.width() / kSide, box.height() / kSide);
    if (images.size() < 2) {
        paintSingle(p, images, phase);
    } else {
        const QList<Tile> tiles = tileLayout(int(images.size()));
        for (int i = 0; i < tiles.size(); ++i) paintTile(p, tiles[i], images[i], phase);
    }
    p.restore();
}

MultipleProfile::MultipleProfile(QStringList memberCodes, QString groupCode, QWidget* parent)
    : QWidget(parent), _spinner(korvSpinnerClock(this)) {
    auto& source = KorvPictureSource::instance();
    connect(&source, &KorvPictureSource::pictureReady, this, &MultipleProfile::follow);
    connect(&source, &KorvPictureSource::pictureFailed, this, &MultipleProfile::follow);
    setAccessibleName(QStringLiteral("members"));
    setMembers(std::move(memberCodes), std::move(groupCode));
}

void MultipleProfile::setMembers(QStringList memberCodes, QString groupCode) {
    _codes = std::move(memberCodes);
    _groupCode = std::move(groupCode);
    _images = _getOtherMemberImages(_codes, _groupCode);
    follow();
}

void MultipleProfile::follow() {
    bool loading = false;
    const QList<Tile> tiles = tileLayout(int(_images.size()));
    for (int i = 0; i < std::min<qsizetype>(_images.size(), std::max<qsizetype>(1, tiles.size())); ++i) {
        const double side = tiles.isEmpty() ? kSide : tiles[i].rect.width();
        const int width = std::max(1, int(std::ceil(side * devicePixelRatioF())));
        loading = loading || korvNetworkPictureState(_images[i], width) == KorvPictureState::loading;
    }
    korvSetSpinning(_spinner, loading);
    update();
}

void MultipleProfile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(0, 0, kSide, kSide), _images, korvSpinnerPhase(_spinner));
}

}  // namespace lib_korv_ui

#include "library_widgets/cards/korv_list_card.h"
#include "library_widgets/foundation/korv_colors.h"

#include <cmath>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/cards/korv_picture_source.h"
#include "library_widgets/controls/korv_small_controls.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/kit_pictures/korv_profile_pictures.h"
#include "library_widgets/kit_pictures/widget_multiprofiles.h"
#include "models/korv_list_card_model.h"

namespace lib_korv_ui {

namespace list_card_detail {
constexpr double kSide = 16;
constexpr double kVertical = 5;
constexpr double kProjectExtra = 10;
constexpr double kTimeColumn = 64;
const QColor kMarkGrey = QColor::fromRgba(0xFFBABABA);
const QColor kMemberBox = QColor::fromRgba(0x99B1B1B1);
const QColor kOptionRing = QColor::fromRgba(0xFFFCFCFE);
constexpr QRgb kPalette[6][2] = {{0xFF5B8DEF, 0xFF7B6EF6}, {0xFF66C36B, 0xFFA3D977}, {0xFF56C2A8, 0xFF5BB8EF},
                                 {0xFFF67B9B, 0xFFF67BD0}, {0xFFFF9A5B, 0xFFF66E7A}, {0xFF8B5CF6, 0xFFC084FC}};

bool isProjectRoom(const KorvListCardConfig& c) { return c.roomInfo && c.roomInfo->privateKind == QLatin1String("4"); }
bool isOwnRoom(const KorvListCardConfig& c) { return c.roomInfo && c.roomInfo->privateKind == QLatin1String("1"); }
bool showsTimeColumn(const KorvListCardConfig& c) {
    return c.kind != KorvListCardType::useritem && c.kind != KorvListCardType::selectitem;
}
KorvCountLabelConfig badgeConfig(const KorvListCardConfig& c) {
    KorvCountLabelConfig b;
    b.count = c.badge;
    b.useOne = true;
    b.color = lib_korv_ui::KorvColors::kBadgeRed;
    return b;
}
QFont titleFont() { return korvFont(14, QFont::Medium); }
QFont descriptionFont() { return korvFont(12); }
}  // namespace list_card_detail

using namespace list_card_detail;

int resolveProjectRoomPaletteIndex(const QString& roomCode, std::optional<int> stored) {
    if (stored && *stored >= 0 && *stored <= 5) return *stored;
    if (roomCode.isEmpty()) return 0;
    // The same text gives the same colour on every device and every run.
    quint32 h = 0;
    for (const QChar ch : roomCode) {
        h += ch.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    h &= 0x3FFFFFFF;
    if (h == 0) h = 1;
    return static_cast<int>((h & 0x7FFFFFFF) % 6);
}

std::pair<QColor, QColor> korvProjectRoomColors(const QString& roomCode, bool dark, std::optional<int> stored) {
    const int index = resolveProjectRoomPaletteIndex(roomCode, stored);
    const double alpha = dark ? 0.28 : 0.14;
    return {korvWithOpacity(QColor::fromRgba(kPalette[index][0]), alpha),
            korvWithOpacity(QColor::fromRgba(kPalette[index][1]), alpha)};
}

KorvListCardLayout KorvListCardWidget::layout(const KorvListCardConfig& c, double w) {
    KorvListCardLayout l;
    l.projectBackdrop = isProjectRoom(c);
    l.mosaic = c.member_count > 2 && c.roomInfo && c.roomInfo->roomtype != QLatin1String("1") &&
               c.overridedimageUrl.isEmpty() && !l.projectBackdrop;
    const double vertical = kVertical + (l.projectBackdrop ? kProjectExtra : 0);
    const QFontMetricsF tfm(titleFont());
    const QFontMetricsF dfm(descriptionFont());
    const double textHeight = tfm.height() + (c.description.isEmpty() ? 0 : 2 + 2 * dfm.lineSpacing());
    const double rowHeight = std::max(c.profileSize, textHeight);
    l.height = rowHeight + 2 * vertical;
    const double top = vertical;
    const double mid = top + rowHeight / 2;
    l.picture = QRectF(kSide, mid - c.profileSize / 2, c.profileSize, c.profileSize);

    // Right-hand parts, laid from the right edge inwards.
    double right = w - kSide;
    if (showsTimeColumn(c)) {
        const QSizeF badge = KorvCountLabelWidget::isShown(badgeConfig(c))
                                 ? KorvCountLabelWidget::sizeFor(badgeConfig(c)) * 0.8
                                 : QSizeF(18, 16);
        if (w > 256) {
            const double colLeft = right - kTimeColumn;
            if (c.kind != KorvListCardType::groupitem) {
                const double timeH = QFontMetricsF(korvFont(9)).height();
                l.time = QRectF(colLeft, mid - (timeH + 8 + badge.height()) / 2, kTimeColumn, timeH);
                l.badge = QRectF(colLeft + (kTimeColumn - badge.width()) / 2, l.time->bottom() + 8, badge.width(),
                                 badge.height());
            } else {
                l.badge = QRectF(colLeft + (kTimeColumn - badge.width()) / 2, mid - badge.height() / 2,
                                 badge.width(), badge.height());
            }
            right = colLeft;
        } else {
            l.badge = QRectF(right - badge.width(), mid - badge.height() / 2, badge.width(), badge.height());
            right -= badge.width();
        }
    }
    if (w > 280 && c.kind != KorvListCardType::groupitem) right -= 10;
    if (c.roomInfo && !isOwnRoom(c) && c.roomInfo->privateKind != QLatin1String("3") && w > 280) {
        l.memberCount = QRectF(right - 24, mid - 35 / 2.0, 24, 35);
        right -= 24 + 10;
    }
    if (c.use_checkbutton) {
        l.checkBox = QRectF(right - 24, mid - 12, 24, 24);
        right -= 24;
    }
    if (c.markerLabel) {
        const QFontMetricsF mfm(korvFont(11, QFont::DemiBold));
        const double mw = mfm.horizontalAdvance(*c.markerLabel) + 12;
        const double mh = mfm.height() + 4;
        right -= 6;
        l.marker = QRectF(right - mw, mid - mh / 2, mw, mh);
        right -= mw;
    }
    const double left = l.picture.right() + 5;
    const double textTop = mid - textHeight / 2;
    l.title = QRectF(left, textTop, std::max(0.0, right - left), tfm.height());
    if (!c.description.isEmpty()) {
        l.description = QRectF(left, l.title.bottom() + 2, l.title.width(), 2 * dfm.lineSpacing());
    }
    return l;
}

QSize KorvListCardWidget::sizeHint(const KorvListCardConfig& config, int width) {
    return {width, static_cast<int>(std::ceil(layout(config, width).height))};
}

namespace list_card_detail {

void paintPicture(QPainter& p, const QRectF& box, const KorvListCardConfig& c, bool mosaic) {
    if (mosaic) {
        MultipleProfile::paint(p, box,
                               MultipleProfile::_getOtherMemberImages(c.roomInfo->membercodes, c.roomInfo->groupcode));
    } else {
        KorvProfileThumbConfig thumb;
        thumb.image = c.overridedimageUrl.isEmpty() ? c.thumbnail : c.overridedimageUrl;
        thumb.size = box.width();
        thumb.errorDefalut = KorvDefaultImage::school;
        CommonProfileThumbImageWidget::paint(p, box.topLeft(), thumb);
    }
    if (!c.optionIcon.isEmpty()) {
        const QRectF mark(box.right() - 20 + 2, box.bottom() - 20 + 2, 20, 20);
        p.setPen(QPen(kOptionRing, 1.8));
        p.setBrush(Qt::black);
        p.drawEllipse(mark.adjusted(-0.9, -0.9, 0.9, 0.9));
        paintMaterialIcon(p, mark, c.optionIcon, Qt::white, 13);
    }
}

}  // namespace list_card_detail

void KorvListCardWidget::paint(QPainter& p, const QRect& rect, const KorvListCardConfig& c,
                               const QStyleOptionViewItem& option) {
    const KorvTheme& t = KorvTheme::current();
    const KorvListCardLayout l = layout(c, rect.width());
    p.save();
    p.translate(rect.topLeft());
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (c.baseColor) p.fillRect(QRectF(0, 0, rect.width(), rect.height()), *c.baseColor);
    if (option.state & QStyle::State_MouseOver) p.fillRect(QRectF(0, 0, rect.width(), rect.height()), t.hover);
    if (l.projectBackdrop) {
        const auto [a, b] = korvProjectRoomColors(c.roomInfo->roomcode, t.isDark, c.roomInfo->roomcolor);
        const QRectF box(10, 0, rect.width() - 20, rect.height());
        QLinearGradient g(box.topLeft(), box.bottomRight());
        g.setColorAt(0, a);
        g.setColorAt(1, b);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(box, 18, 18);
    }
    paintPicture(p, l.picture, c, l.mosaic);

    // Title line with its marks.
    double x = l.title.left();
    const double titleMid = l.title.center().y();
    if (isOwnRoom(c)) {
        paintKorvBadgeSelf(p, QPointF(x, titleMid - 9), 18);
        x += 18 + 5;
    }
    if (l.projectBackdrop && c.roomInfo->project_role == QLatin1String("creator")) {
        paintStoredIcon(p, QRectF(x, titleMid - 9, 18, 18), kCreatorIconStoredCodePoint,
                        QColor::fromRgba(t.isDark ? 0xFF5FD38D : 0xFF2FB56B), 18);
        x += 18 + 5;
    }
    QStringList marks;
    if (c.pined) marks << QStringLiteral("push_pin");
    if (c.favorite) marks << QStringLiteral("star");
    if (c.mute) marks << QStringLiteral("notifications_off");
    const double marksWidth = marks.isEmpty() ? 0 : 5 + 5 + marks.size() * 16 + 4;
    const QFontMetricsF tfm(titleFont());
    const double titleRoom = std::max(0.0, l.title.right() - x - marksWidth);
    const QString title = tfm.elidedText(c.title, Qt::ElideRight, titleRoom);
    p.setFont(titleFont());
    p.setPen(c.titleColor.value_or(t.onSurface));
    p.drawText(QRectF(x, l.title.top(), titleRoom, l.title.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    double mx = x + tfm.horizontalAdvance(title) + 10;
    for (const QString& mark : marks) {
        paintMaterialIcon(p, QRectF(mx, titleMid - 8, 16, 16), mark, kMarkGrey, 16);
        mx += 16;
    }
    if (!c.description.isEmpty()) {
        p.setFont(descriptionFont());
        p.setPen(c.descriptionColor.value_or(t.onSurfaceAt(0.6)));
        const QFontMetricsF dfm(descriptionFont());
        // Two lines at most, broken at any character, the second cut with an ellipsis.
        const QString flat = QString(c.description).replace(QLatin1Char('\n'), QLatin1Char(' '));
        double y = l.description.top();
        for (const QString& line :
             wrapElidedText(flat, descriptionFont(), l.description.width(), 2, QTextOption::WrapAnywhere).lines) {
            p.drawText(QRectF(l.description.left(), y, l.description.width(), dfm.lineSpacing()),
                       Qt::AlignLeft | Qt::AlignVCenter, line);
            y += dfm.lineSpacing();
        }
    }
    if (l.marker) {
        p.setPen(Qt::NoPen);
        p.setBrush(t.onSurfaceAt(0.15));
        p.drawRoundedRect(*l.marker, 8, 8);
        p.setFont(korvFont(11, QFont::DemiBold));
        p.setPen(t.onSurface);
        p.drawText(*l.marker, Qt::AlignCenter, *c.markerLabel);
    }
    if (l.checkBox) {
        if (c.hasModel) {
            KorvCheckIcon::paintMark(p, l.checkBox->topLeft() + QPointF(2, 2), c.checked);
        } else {
            paintMaterialIcon(p, *l.checkBox, u"check_box_outline_blank", t.unselectedControl, 24);
        }
    }
    if (l.memberCount) {
        p.setPen(QPen(QColor(128, 128, 128, 128), 1));
        p.setBrush(kMemberBox);
        p.drawRoundedRect(*l.memberCount, 5, 5);
        p.setFont(korvFont(13));
        p.setPen(Qt::white);
        p.drawText(*l.memberCount, Qt::AlignCenter, QString::number(c.member_count));
    }
    if (l.time) {
        p.setFont(korvFont(9));
        p.setPen(t.onSurfaceAt(0.6));
        const QString time =
            c.updatetime.value_or(korv_localization::getLocalizedLabel(QStringLiteral("common_one_min_ago")));
        p.drawText(*l.time, Qt::AlignCenter, QFontMetricsF(p.font()).elidedText(time, Qt::ElideRight, kTimeColumn));
    }
    if (l.badge && KorvCountLabelWidget::isShown(badgeConfig(c))) {
        p.save();
        p.translate(l.badge->topLeft());
        p.scale(0.8, 0.8);
        KorvCountLabelWidget::paint(p, QPointF(0, 0), badgeConfig(c));
        p.restore();
    }
    if (option.state & QStyle::State_HasFocus) paintKorvFocusFrame(p, QRectF(0, 0, rect.width(), rect.height()), 10);
    p.restore();
}

KorvListCardWidget::KorvListCardWidget(KorvListCardConfig config, KorvListCardModel* model, QWidget* parent)
    : QWidget(parent), _config(std::move(config)), _model(model) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The check box follows the model without the owner redrawing.
    if (_model) connect(_model, &KorvListCardModel::changed, this, qOverload<>(&QWidget::update));
    connect(&KorvPictureSource::instance(), &KorvPictureSource::pictureReady, this, qOverload<>(&QWidget::update));
    connect(&KorvPictureSource::instance(), &KorvPictureSource::pictureFailed, this, qOverload<>(&QWidget::update));
    connect(&KorvThemeNotifier::instance(), &KorvThemeNotifier::changed, this, qOverload<>(&QWidget::update));
}

void KorvListCardWidget::setConfig(KorvListCardConfig config) {
    _config = std::move(config);
    updateGeometry();
    update();
}

QSize KorvListCardWidget::sizeHint() const { return sizeHint(_config, width() > 0 ? width() : 360); }

void KorvListCardWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    KorvListCardConfig shown = _config;
    shown.hasModel = _model != nullptr;
    if (_model) shown.checked = _model->getCheckState(_config.selectionCode);
    QStyleOptionViewItem option;
    option.initFrom(this);
    if (hasFocus()) option.state |= QStyle::State_HasFocus;
    if (underMouse()) option.state |= QStyle::State_MouseOver;
    paint(p, rect(), shown, option);
}

void KorvListCardWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint())) return;
    if (event->button() == Qt::LeftButton) {
        const KorvListCardLayout l = layout(_config, width());
        if (l.memberCount && l.memberCount->contains(event->position())) {
            emit userListPressed();
        } else {
            emit cardPressed();
        }
    }
}

void KorvListCardWidget::contextMenuEvent(QContextMenuEvent* event) { emit secondaryTapped(event->globalPos()); }

void KorvListCardWidget::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit cardPressed();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

KorvListCardDelegate::KorvListCardDelegate(KorvListCardModel* model, QObject* parent)
    : QStyledItemDelegate(parent), _model(model) {}

void KorvListCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    KorvListCardConfig config = index.data(kConfigRole).value<KorvListCardConfig>();
    config.hasModel = _model != nullptr;
    if (_model) config.checked = _model->getCheckState(config.selectionCode);
    KorvListCardWidget::paint(*painter, option.rect, config, option);
}

QSize KorvListCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = option.rect.width() > 0 ? option.rect.width() : 360;
    return KorvListCardWidget::sizeHint(index.data(kConfigRole).value<KorvListCardConfig>(), width);
}

}  // namespace lib_korv_ui

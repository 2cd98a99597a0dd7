#include "library_widgets/user_rows/korv_user_rows.h"

#include <cmath>

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>

#include "common/codes.h"
#include "common/room_group_context.h"
#include "common/staff_checks.h"
#include "common/user_display_names.h"
#include "lib_data/localization/korv_localization.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_widgets/cards/korv_picture_source.h"
#include "library_widgets/controls/korv_small_controls.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "models/group_main.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "models/user.h"

namespace lib_korv_ui {

namespace user_rows_detail {
constexpr double kCardMargin = 16;
constexpr double kCardVertical = 10;
constexpr double kCardGap = 10;
constexpr double kCardPicture = 58;
constexpr double kNameDescGap = 5;
constexpr double kStaffDotRadius = 2.5;
const QColor kGuardianOrange = QColor::fromRgba(0xFFFF8A00);
const QColor kHeart = QColor::fromRgba(0xFFFF5500);
const QColor kHeartDisc = QColor::fromRgba(0xFFEFEFEF);
const QColor kBadgeGlyph = QColor::fromRgba(0xFFEEEEEE);
const QColor kStudentDisc = QColor::fromRgba(0xFF0095FF);
constexpr double kTinyPictureShare = 0.12;
constexpr double kTinyReferenceWidth = 390;
constexpr double kTinyBadge = 16;
constexpr double kTinyGap = 5;

QFont cardNameFont() { return korvFont(15, QFont::Bold); }
QFont cardDescFont() { return korvFont(12); }
QFont tinyNameFont() { return korvFont(12, QFont::Medium); }
QFont tinyCaptionFont() { return korvFont(10); }
double tinyNameLine() { return 12 * 11.0 / 12.0 + 2; }
double tinyCaptionLine() { return 10 * 1.1 + 2; }

bool isActivate(const QKeyEvent* e) {
    return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
}

}  // namespace user_rows_detail

using namespace user_rows_detail;

// --- Signed-in user card --------------------------------------------------

double KorvUserProfileCard::textColumnWidth(double w) { return w > 100 ? w - 100 : 100; }

KorvUserProfileCardLayout KorvUserProfileCard::layout(double w, bool staff) {
    KorvUserProfileCardLayout l;
    const double textHeight = QFontMetricsF(cardNameFont()).height() + kNameDescGap + QFontMetricsF(cardDescFont()).height();
    const double rowHeight = std::max(kCardPicture, textHeight);
    l.height = kCardVertical * 2 + rowHeight;
    // Aligned to the end: the picture against the right margin, the text before it.
    l.picture = QRectF(w - kCardMargin - kCardPicture, kCardVertical + (rowHeight - kCardPicture) / 2, kCardPicture,
                       kCardPicture);
    const double column = textColumnWidth(w);
    l.textColumn = QRectF(l.picture.left() - kCardGap - column, kCardVertical + (rowHeight - textHeight) / 2, column,
                          textHeight);
    if (staff) l.staffDot = QPointF(l.picture.right() - kStaffDotRadius, l.picture.top() + kStaffDotRadius);
    return l;
}

QColor KorvUserProfileCard::staffDotColor(bool connected) {
    return QColor::fromRgba(connected ? 0xFFFF0000 : 0xFFBABABA);
}

KorvUserProfileCard::KorvUserProfileCard(KorvUserProfileCardConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)), _picture(nullptr) {
    KorvProfileThumbConfig thumb;
    thumb.image = _config.imageUrl;
    thumb.size = kCardPicture;
    _picture = new CommonProfileThumbImageWidget(thumb, false, this);
    _picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_config.name);
    // The staff dot follows the link; the socket service notifies on its changes.
    connect(&KORV_SOCKETSERVICE_PROVIDER::instance(), &KORV_SOCKETSERVICE_PROVIDER::changed, this,
            qOverload<>(&QWidget::update));
    connect(&KorvThemeNotifier::instance(), &KorvThemeNotifier::changed, this, qOverload<>(&QWidget::update));
}

void KorvUserProfileCard::setConfig(KorvUserProfileCardConfig config) {
    _config = std::move(config);
    KorvProfileThumbConfig thumb = _picture->config();
    thumb.image = _config.imageUrl;
    _picture->setConfig(thumb);
    setAccessibleName(_config.name);
    update();
}

QSize KorvUserProfileCard::sizeHint() const { return {360, heightForWidth(360)}; }

int KorvUserProfileCard::heightForWidth(int width) const { return int(std::ceil(layout(width, false).height)); }

void KorvUserProfileCard::resizeEvent(QResizeEvent*) {
    _picture->setGeometry(layout(width(), false).picture.toRect());
}

void KorvUserProfileCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const KorvTheme& t = KorvTheme::current();
    const KorvUserProfileCardLayout l = layout(width(), isHALVEK_CREW());
    const QFontMetricsF nfm(cardNameFont());
    const QFontMetricsF dfm(cardDescFont());
    // One line each, right-aligned, cut at the column's edge.
    p.save();
    p.setClipRect(l.textColumn);
    p.setFont(cardNameFont());
    p.setPen(t.onSurface);
    const QRectF nameRect(l.textColumn.left(), l.textColumn.top(), l.textColumn.width(), nfm.height());
    p.drawText(nameRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, removeNewLines(_config.name));
    p.setFont(cardDescFont());
    p.setPen(t.onSurfaceAt(0.75));
    const QRectF descRect(l.textColumn.left(), nameRect.bottom() + kNameDescGap, l.textColumn.width(), dfm.height());
    p.drawText(descRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, removeNewLines(_config.description));
    p.restore();
    if (l.staffDot) {
        p.setPen(Qt::NoPen);
        p.setBrush(staffDotColor(KORV_SOCKETSERVICE_PROVIDER::instance().isConnected));
        p.drawEllipse(*l.staffDot, kStaffDotRadius, kStaffDotRadius);
    }
    if (hasFocus()) paintKorvFocusFrame(p, l.textColumn.united(l.picture).adjusted(-4, -4, 4, 4), 8);
}

void KorvUserProfileCard::mouseReleaseEvent(QMouseEvent* e) {
    const KorvUserProfileCardLayout l = layout(width(), false);
    if (e->button() == Qt::LeftButton &&
        (l.textColumn.contains(e->position()) || l.picture.contains(e->position()))) {
        Q_EMIT tapped();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

void KorvUserProfileCard::keyPressEvent(QKeyEvent* e) {
    if (isActivate(e)) {
        Q_EMIT tapped();
        return;
    }
    QWidget::keyPressEvent(e);
}

// --- Compact member cell ------------------------------------------------------

KorvTinyUserLook korvTinyUserLook(const RoomMain* room, User& u, User& v, const GroupMain* group, double s) {
    KorvTinyUserLook look;
    const QList<UserPtr> viewerRelations = v.userRelations();
    const QList<UserPtr> relations = u.userRelations();
    for (const UserPtr& r : viewerRelations) {
        if (r && r->userCode == u.userCode) look.related = true;
    }
    look.self = u.userCode == v.userCode;
    look.creator = room && room->private_ == QLatin1String("4") && !room->creatorUserCode.isEmpty() &&
                   room->creatorUserCode == u.userCode;
    look.relationCount = int(relations.size());

    const KorvTheme& t = KorvTheme::current();
    QString display = getUserNameFromInfomation(&u, group, false, &v);
    const QString raw = u.userName;
    // Removing an empty name removes nothing.
    QString rest = display;
    if (!raw.isEmpty()) rest.remove(raw);
    QString caption = u.userDesc;
    look.nameColor = t.onSurface;
    look.captionColor = t.onSurfaceAt(0.6);

    const bool teacherSeesOther = v.userType == QLatin1String("1") && u.userType == QLatin1String("3");
    if (teacherSeesOther) {
        look.nameColor = kGuardianOrange;
        QList<UserPtr> children;
        for (const UserPtr& r : relations) {
            if (r && r->userType == QLatin1String("2")) children << r;
        }
        if (!children.isEmpty()) {
            const QString first = getUserNameFromInfomation(children.first().get(), group, false, &v);
            caption = children.size() == 1
                          ? korv_localization::getLocalizedLabelWithParams(QStringLiteral("guardian_of_child"),
                                                                           {{QStringLiteral("name"), first}})
                          : korv_localization::getLocalizedLabelWithParams(
                                QStringLiteral("guardian_of_multiple_children"),
                                {{QStringLiteral("name"), first},
                                 {QStringLiteral("count"), QString::number(children.size() - 1)}});
            display += korv_localization::getLocalizedLabel(QStringLiteral("guardian_suffix"));
        } else if (!relations.isEmpty()) {
            const QString first = getUserNameFromInfomation(relations.first().get(), group, false, &v);
            const QString linked = korv_localization::getLocalizedLabel(QStringLiteral("linked_user"));
            caption = relations.size() == 1
                          ? korv_localization::getLocalizedLabelWithParams(
                                QStringLiteral("linked_with_one"),
                                {{QStringLiteral("name"), first}, {QStringLiteral("linked"), linked}})
                          : korv_localization::getLocalizedLabelWithParams(
                                QStringLiteral("linked_with_others"),
                                {{QStringLiteral("name"), first},
                                 {QStringLiteral("count"), QString::number(relations.size() - 1)},
                                 {QStringLiteral("linked"), linked}});
            display += QStringLiteral(" - ") + linked;
        } else {
            caption = korv_localization::getLocalizedLabel(QStringLiteral("no_registered_children_or_linked_users"));
        }
    }
    look.caption = caption;
    look.nameLine = raw.trimmed().isEmpty() ? display : raw;
    look.captionLine = rest.trimmed().isEmpty() ? caption : rest;

    look.pictureSide = kTinyPictureShare * s;
    look.pictureUrl = u.userImagethumb.isEmpty() ? u.userImage : u.userImagethumb;
    look.badgeScale = s / kTinyReferenceWidth;
    const bool showBadge = look.related || look.self || look.creator ||
                           (v.userType == QLatin1String("1") && u.userType != QLatin1String("1"));
    if (showBadge) {
        if (look.creator) {
            look.badge = KorvTinyUserBadge::creator;
        } else if (look.self) {
            look.badge = KorvTinyUserBadge::self;
        } else if (!relations.isEmpty()) {
            if (look.related) {
                look.badge = KorvTinyUserBadge::heart;
                look.badgeDisc = kHeartDisc;
            } else {
                look.badge = relations.size() == 1   ? KorvTinyUserBadge::onePerson
                             : relations.size() == 2 ? KorvTinyUserBadge::twoPeople
                                                     : KorvTinyUserBadge::group;
                look.badgeDisc = u.userType == QLatin1String("3") ? kGuardianOrange : kStudentDisc;
            }
        } else {
            look.badge = KorvTinyUserBadge::empty;
        }
    }
    return look;
}

void KorvTinyUserItem::paintBadge(QPainter& p, QPointF bottomRight, const KorvTinyUserLook& look) {
    if (look.badge == KorvTinyUserBadge::none || look.badge == KorvTinyUserBadge::empty) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(bottomRight);
    p.scale(look.badgeScale, look.badgeScale);
    const QRectF box(-kTinyBadge, -kTinyBadge, kTinyBadge, kTinyBadge);
    if (look.badge == KorvTinyUserBadge::creator) {
        paintKorvBadgeCreator(p, box.topLeft());
    } else if (look.badge == KorvTinyUserBadge::self) {
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(Qt::black);
        p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        const QRectF glyph(box.center().x() - 7, box.center().y() - 7, 14, 14);
        paintTintedSvg(p, glyph, QStringLiteral(":/assets/icons/me.svg"), kBadgeGlyph);
    } else {
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(look.badgeDisc);
        p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        const QColor glyph = look.badge == KorvTinyUserBadge::heart ? kHeart : kBadgeGlyph;
        const char16_t* icon = look.badge == KorvTinyUserBadge::heart       ? u"favorite"
                               : look.badge == KorvTinyUserBadge::onePerson ? u"person"
                               : look.badge == KorvTinyUserBadge::twoPeople ? u"people"
                                                                            : u"groups";
        paintMaterialIcon(p, box, icon, glyph, 10);
    }
    p.restore();
}

KorvTinyUserItem::KorvTinyUserItem(KorvTinyUserItemConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)), _longPress(new QTimer(this)) {
    if (!_config.screenWidth) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        _config.screenWidth = screen ? screen->geometry().width() : kTinyReferenceWidth;
    }
    const UserPtr u = user();
    if (u && _config.viewer) {
        const RoomMainPtr room = _config.chat ? _config.chat->getRoomInfo() : nullptr;
        _look = korvTinyUserLook(room.get(), *u, *_config.viewer, _config.group.get(), *_config.screenWidth);
        setAccessibleName(_look.nameLine);
    }
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    _longPress->setSingleShot(true);
    _longPress->setInterval(500);
    connect(_longPress, &QTimer::timeout, this, [this] {
        _longPressFired = true;
        Q_EMIT longPressed(_pressGlobal, user());
    });
    connect(&KorvPictureSource::instance(), &KorvPictureSource::pictureReady, this, qOverload<>(&QWidget::update));
}

UserPtr KorvTinyUserItem::user() const {
    if (_config.index < 0 || _config.index >= _config.users.size()) return nullptr;
    return _config.users[_config.index];
}

QRectF KorvTinyUserItem::pictureRect() const {
    return QRectF((width() - _look.pictureSide) / 2, 0, _look.pictureSide, _look.pictureSide);
}

QSize KorvTinyUserItem::sizeHint() const {
    const double w = std::max(_look.pictureSide, 0.19 * _config.screenWidth.value_or(kTinyReferenceWidth));
    return {int(std::ceil(w)), int(std::ceil(_look.pictureSide + kTinyGap + tinyNameLine() + tinyCaptionLine()))};
}

void KorvTinyUserItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF pic = pictureRect();
    const double radius = korvProfileRadius(pic.width());
    QPainterPath clip;
    clip.addRoundedRect(pic, radius, radius);
    p.save();
    p.setClipPath(clip);
    // Only web addresses are fetched; anything else shows the person picture.
    if (_look.pictureUrl.startsWith(QLatin1String("http"))) {
        paintKorvNetworkPicture(p, pic, _look.pictureUrl, KorvPictureFit::cover, KorvDefaultImage::profile);
    } else {
        paintKorvDefaultImage(p, pic, KorvDefaultImage::profile);
    }
    p.restore();
    p.setPen(QPen(korvWithOpacity(QColor(0x70, 0x70, 0x70), 0.25), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(pic.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    paintBadge(p, pic.bottomRight(), _look);

    double y = pic.bottom() + kTinyGap;
    const QFontMetricsF nfm(tinyNameFont());
    p.setFont(tinyNameFont());
    p.setPen(_look.nameColor);
    p.drawText(QRectF(0, y, width(), tinyNameLine()), Qt::AlignHCenter | Qt::AlignVCenter,
               nfm.elidedText(removeNewLines(_look.nameLine), Qt::ElideRight, width()));
    y += tinyNameLine();
    const QFontMetricsF cfm(tinyCaptionFont());
    p.setFont(tinyCaptionFont());
    p.setPen(_look.captionColor);
    p.drawText(QRectF(0, y, width(), tinyCaptionLine()), Qt::AlignHCenter | Qt::AlignVCenter,
               cfm.elidedText(removeNewLines(_look.captionLine), Qt::ElideRight, width()));
    if (hasFocus()) paintKorvFocusFrame(p, QRectF(rect()).adjusted(1, 1, -1, -1), 6);
}

void KorvTinyUserItem::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        _pressGlobal = e->globalPosition().toPoint();
        _longPressFired = false;
        _longPress->start();
        return;
    }
    if (e->button() == Qt::RightButton) {
        Q_EMIT secondaryTapped(e->globalPosition().toPoint(), user());
        e->accept();
        return;
    }
    QWidget::mousePressEvent(e);
}

void KorvTinyUserItem::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        const bool wasPending = _longPress->isActive();
        _longPress->stop();
        if (wasPending && !_longPressFired && rect().contains(e->position().toPoint())) openProfile();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

void KorvTinyUserItem::keyPressEvent(QKeyEvent* e) {
    if (isActivate(e)) {
        openProfile();
        return;
    }
    QWidget::keyPressEvent(e);
}

void KorvTinyUserItem::contextMenuEvent(QContextMenuEvent* e) {
    // The right button already went out on press; the Menu key comes here.
    if (e->reason() == QContextMenuEvent::Keyboard) Q_EMIT secondaryTapped(e->globalPos(), user());
    e->accept();
}

void KorvTinyUserItem::openProfile() {
    const UserPtr u = user();
    if (!u) return;
    const RoomMainPtr room = _config.chat ? _config.chat->getRoomInfo() : nullptr;
    std::shared_ptr<GroupMain> group = room ? room_group_context::roomGroupOrDetached(*room) : _config.group;
    KorvUserProfileOpenSink::instance().openUserProfile(this, group, room, u);
}

KorvTinyUserItem* korvTinyUserItem(QWidget* context, std::shared_ptr<KorvChatData> chat, QList<UserPtr> users,
                                   int index, UserPtr viewer, std::shared_ptr<GroupMain> group) {
    KorvTinyUserItemConfig c;
    c.chat = std::move(chat);
    c.users = std::move(users);
    c.index = index;
    c.viewer = std::move(viewer);
    c.group = std::move(group);
    return new KorvTinyUserItem(std::move(c), context);
}

}  // namespace lib_korv_ui

#include "library_widgets/notice/lib_korv_notice_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>

#include "common/codes.h"
#include "common/debug_log.h"
#include "common/user_display_names.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/transfer_helper_downloads.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/kit_pictures/korv_cached_picture.h"
#include "platform/async.h"

namespace korv_notice_detail {

struct NoticeColors {
    QColor background, border, text, link, owner, expand, divider;
};

NoticeColors colorsFor(bool dark) {
    if (dark) {
        return {QColor::fromRgba(0xF02B2E33), QColor::fromRgba(0x3DFFFFFF), QColor(0xFFFFFFFF), QColor(0xFF6FB2FF),
                QColor::fromRgba(0x8AFFFFFF), QColor::fromRgba(0x8AFFFFFF), QColor::fromRgba(0x1FFFFFFF)};
    }
    return {QColor::fromRgba(0xDDF4FAFF), QColor::fromRgba(0x1F000000), QColor(0xFF000000), QColor(0xFF0055EE),
            QColor(0xFF9E9E9E), QColor(0xFF616161), QColor(0, 0, 0, 13)};
}


}  // namespace korv_notice_detail

using namespace korv_notice_detail;
using korv_localization::getLocalizedLabel;

struct KorvNoticeArticleItem::Areas {
    QRectF card;
    QRectF foldButton;
    QRectF picture;
    QRectF row;
    QRectF mark;
    QRectF text;
    QRectF owner;
    QRectF expand;
    QRectF divider;
    QRectF doNotOpen;
    QRectF fold;
};

KorvNoticeArticleItem::KorvNoticeArticleItem(KorvNoticeArticleConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)), _thumb(new KorvCachedPicture(this)), _large(new KorvCachedPicture(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(noticeText());
    connect(_thumb, &KorvCachedPicture::changed, this, qOverload<>(&QWidget::update));
    connect(_large, &KorvCachedPicture::changed, this, qOverload<>(&QWidget::update));
    _group = KORV_GROUP_PROVIDER::instance().fnCurrentGroupInfo();
    if (!_group || _group->groupCode == QLatin1String("0")) {
        for (const auto& g : KORV_INTERFACE_PROVIDER::instance().getUserGroup(_config.groupcode)) {
            if (g) _group = g;
            break;
        }
    }
    if (!_config.image.isEmpty()) {
        _thumb->setUrl(_config.image, lib_korv_ui::memCacheWidthFor(this, 32).value_or(0));
    }
    korv::runDetached(initializeCache(_config.image), "KorvNoticeArticleItem.cache");
}

QCoro::Task<void> KorvNoticeArticleItem::initializeCache(QString address) {
    qaivDebugPrint(QStringLiteral("_initializeCache(_KorvNotificationArticleItemState)"));
    std::optional<QString> file;
    // Only an http(s) address goes to the cache; anything else has no file.
    if (KorvCachedPicture::isNetworkAddress(address)) {
        // Named: g++ 12 destroys the temporaries of an await expression twice.
        const auto pending = korv::startDetached(transfer_helper::getCachedFileFromUrl(address));
        auto waiting = pending->wait(this);
        file = co_await std::move(waiting);
    }
    _cacheDone = true;
    if (file) {
        _cachedPath = *file;
        if (_config.isGif) {
            _movie = new QMovie(_cachedPath, QByteArray(), this);
            connect(_movie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
            _movie->start();
        }
    }
    if (!_config.image.isEmpty() && (!_config.isGif || !_movie)) {
        _large->setUrl(_config.image, lib_korv_ui::memCacheWidthFor(this, cardWidth()).value_or(0));
    }
    update();
}

int KorvNoticeArticleItem::cardWidth() const {
    const QWidget* w = window();
    const int width = w ? w->width() : this->width();
    const int height = w ? w->height() : this->height();
    return width > height ? width - 48 : width;
}

QString KorvNoticeArticleItem::noticeText() const {
    return removeNewLines(_config.description.value_or(QStringLiteral("description")));
}

QString KorvNoticeArticleItem::ownerLine() const {
    if (_config.owner) return getUserNameFromInfomation(&*_config.owner);
    return korv_localization::getLocalizedLabelWithParams(QStringLiteral("not_group_member"),
                                                          {{QStringLiteral("group"), _group ? _group->groupName : QString()}});
}

QString KorvNoticeArticleItem::leadingMark() const {
    if (!_config.link.isEmpty()) return QStringLiteral("link");
    if (_config.image.isEmpty()) return QStringLiteral("campaign");
    return QStringLiteral("thumbnail");
}

KorvNoticeArticleItem::Areas KorvNoticeArticleItem::areas() const {
    Areas a;
    const double w = std::min<double>(cardWidth(), width());
    if (_config.isHidden) {
        a.foldButton = QRectF(w - 16 - 32, 10, 32, 32);
        return a;
    }
    double y = 0;
    const double cardW = w - 10;
    if (_expanded && !_config.image.isEmpty()) {
        a.picture = QRectF(5, 0, cardW, cardW * 0.5625);
        y = a.picture.bottom() + 5;
    }
    const double rowH = _expanded ? 58 : 44;
    a.row = QRectF(5, y, cardW, rowH);
    a.mark = QRectF(a.row.left() + 12, a.row.top() + (rowH - 32) / 2, 32, 32);
    a.expand = QRectF(a.row.right() - 40, a.row.top() + (rowH - 32) / 2, 32, 32);
    a.text = QRectF(a.mark.right() + 10, a.row.top() + 6, a.expand.left() - a.mark.right() - 14, 34);
    if (_expanded) a.owner = QRectF(a.text.left(), a.text.bottom(), a.text.width(), 16);
    y = a.row.bottom();
    if (_expanded) {
        a.divider = QRectF(5 + 16, y, cardW - 32, 1);
        const double half = cardW / 2 - 8;
        a.doNotOpen = QRectF(5 + 4, y + 1, half, 36);
        a.fold = QRectF(a.doNotOpen.right() + 8, y + 1, half, 36);
        y += 37;
    }
    a.card = QRectF(5, 0, cardW, y);
    return a;
}

QSize KorvNoticeArticleItem::sizeHint() const {
    const Areas a = areas();
    if (_config.isHidden) return QSize(cardWidth(), 42);
    return QSize(cardWidth(), int(std::ceil(a.card.bottom())) + 1);
}

void KorvNoticeArticleItem::resizeEvent(QResizeEvent*) { updateGeometry(); }

void KorvNoticeArticleItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Areas a = areas();
    const NoticeColors c = colorsFor(_config.darkTheme);
    if (_config.isHidden) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xDDF4FAFF));
        p.drawEllipse(a.foldButton);
        lib_korv_ui::paintMaterialIcon(p, a.foldButton, u"campaign", QColor(0xFF9E9E9E), 24);
        if (hasFocus()) lib_korv_ui::paintKorvFocusFrame(p, a.foldButton, 16);
        return;
    }
    QPainterPath shape;
    shape.moveTo(a.card.topLeft());
    shape.lineTo(a.card.topRight());
    shape.lineTo(a.card.right(), a.card.bottom() - 8);
    shape.quadTo(a.card.bottomRight(), QPointF(a.card.right() - 8, a.card.bottom()));
    shape.lineTo(a.card.left() + 8, a.card.bottom());
    shape.quadTo(a.card.bottomLeft(), QPointF(a.card.left(), a.card.bottom() - 8));
    shape.closeSubpath();
    p.setPen(QPen(c.border, 0.3));
    p.setBrush(c.background);
    p.drawPath(shape);
    p.save();
    p.setClipPath(shape);
    if (!a.picture.isEmpty()) {
        if (_config.isGif && !_cacheDone) {
            lib_korv_ui::KorvActivityIndicator::paint(p, a.picture.center(), 25, 0, QColor(0xFFFCFCFE));
        } else if (_movie) {
            paintCoverImage(p, a.picture, _movie->currentImage());
        } else if (_large->state() == KorvCachedPicture::State::ready) {
            paintCoverImage(p, a.picture, _large->image());
        } else if (_large->state() == KorvCachedPicture::State::failed) {
            paintDefaultProfilePicture(p, a.picture);
        } else {
            lib_korv_ui::KorvActivityIndicator::paint(p, a.picture.center(), 25, 0, QColor(0xFFFCFCFE));
        }
    }
    p.restore();
    const QString mark = leadingMark();
    if (mark == QLatin1String("thumbnail")) {
        QPainterPath round;
        round.addRoundedRect(a.mark, 10, 10);
        p.save();
        p.setClipPath(round);
        p.fillRect(a.mark, QColor::fromRgba(0x1F000000));
        if (_movie) {
            paintCoverImage(p, a.mark, _movie->currentImage());
        } else if (_thumb->state() == KorvCachedPicture::State::ready) {
            paintCoverImage(p, a.mark, _thumb->image());
        } else if (_thumb->state() == KorvCachedPicture::State::failed) {
            paintDefaultProfilePicture(p, a.mark);
        }
        p.restore();
        p.setPen(QPen(QColor::fromRgba(0x1F000000), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(a.mark, 10, 10);
    } else {
        lib_korv_ui::paintMaterialIcon(p, a.mark, mark, c.owner, 24);
    }
    const QFont textFont = lib_korv_ui::korvFont(12);
    p.setFont(textFont);
    p.setPen(_config.link.isEmpty() ? c.text : c.link);
    const QFontMetricsF fm(textFont);
    // Two lines at most, broken at any character, the second elided.
    const QStringList lines =
        lib_korv_ui::wrapElidedText(noticeText(), textFont, a.text.width(), 2, QTextOption::WrapAnywhere).lines;
    const double textTop = _expanded ? a.text.top() : a.row.center().y() - (lines.size() > 1 ? 1 : 0.5) * fm.height();
    for (int i = 0; i < lines.size(); ++i) {
        p.drawText(QRectF(a.text.left(), textTop + i * fm.height(), a.text.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   lines[i]);
    }
    if (_expanded) {
        const QFont ownerFont = lib_korv_ui::korvFont(11);
        p.setFont(ownerFont);
        p.setPen(c.owner);
        p.drawText(a.owner, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(ownerFont).elidedText(ownerLine(), Qt::ElideRight, a.owner.width()));
    }
    lib_korv_ui::paintMaterialIcon(p, a.expand, _expanded ? u"expand_less" : u"expand_more", c.expand, 24);
    if (_expanded) {
        p.fillRect(a.divider, c.divider);
        p.setFont(lib_korv_ui::korvFont(12));
        p.setPen(c.text);
        p.drawText(a.doNotOpen, Qt::AlignCenter, getLocalizedLabel(QStringLiteral("do_not_open_again")));
        p.drawText(a.fold, Qt::AlignCenter, getLocalizedLabel(QStringLiteral("fold")));
    }
    if (hasFocus()) {
        const QRectF focus = _focusIndex == 1 ? a.text : _focusIndex == 2 ? a.expand : _focusIndex == 3 ? a.doNotOpen
                           : _focusIndex == 4 ? a.fold : a.card;
        lib_korv_ui::paintKorvFocusFrame(p, focus, 8);
    }
}

void KorvNoticeArticleItem::toggleExpanded() {
    _expanded = !_expanded;
    updateGeometry();
    update();
}

void KorvNoticeArticleItem::toggleFold() {
    const bool folded = !_config.isHidden;
    korv::runDetached([](QString group, QString room, bool value) -> QCoro::Task<void> {
        try {
            co_await setKorvPreferBool(QStringLiteral("notice_visible"), group, room, value);
        } catch (const std::exception& e) {
            qaivDebugPrint(QStringLiteral("notice fold state not stored (harmless): ") + QString::fromUtf8(e.what()));
        }
    }(_config.groupcode, _config.roomcode, folded), "KorvNoticeArticleItem.fold");
    _config.isHidden = folded;
    _focusIndex = 0;
    updateGeometry();
    update();
    Q_EMIT hiddenChanged(folded);
}

void KorvNoticeArticleItem::tapImage() {
    if (!_config.link.isEmpty()) {
        Q_EMIT tapped();
    } else if (_config.hasImageTap) {
        Q_EMIT imageTapped();
    }
}

void KorvNoticeArticleItem::tapText() {
    if (_config.hasLinkTap) {
        Q_EMIT linkTapped();
    } else {
        Q_EMIT tapped();
    }
}

void KorvNoticeArticleItem::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPointF pos = event->position();
    const Areas a = areas();
    if (_config.isHidden) {
        if (a.foldButton.contains(pos)) toggleFold();
        return;
    }
    if (a.picture.contains(pos)) return tapImage();
    if (a.expand.contains(pos)) return toggleExpanded();
    if (a.text.contains(pos)) return tapText();
    if (_expanded && a.doNotOpen.contains(pos)) {
        Q_EMIT doNotOpenAgain();
        return;
    }
    if (_expanded && a.fold.contains(pos)) return toggleFold();
    if (a.row.contains(pos)) Q_EMIT tapped();
}

void KorvNoticeArticleItem::keyPressEvent(QKeyEvent* event) {
    const int stops = _config.isHidden ? 1 : (_expanded ? 5 : 3);
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        _focusIndex = (_focusIndex + stops - 1) % stops;
        update();
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        _focusIndex = (_focusIndex + 1) % stops;
        update();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (_config.isHidden) return toggleFold();
        switch (_focusIndex) {
        case 1: return tapText();
        case 2: return toggleExpanded();
        case 3: Q_EMIT doNotOpenAgain(); return;
        case 4: return toggleFold();
        default: Q_EMIT tapped(); return;
        }
    default:
        QWidget::keyPressEvent(event);
    }
}

#include "library_widgets/box_cards/lib_korv_BoxRCVCardWidget.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>

#include "common/debug_log.h"
#include "common/staff_checks.h"
#include "common/user_display_names.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/box_cards/box_card_sink.h"
#include "library_widgets/foundation/korv_colors.h"
#include "library_widgets/foundation/korv_haptic.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/kit_pictures/korv_cached_picture.h"
#include "library_widgets/menus/korv_context_menu.h"
#include "platform/async.h"

BoxRCVCardWidget::BoxRCVCardWidget(BoxRCVCardConfig config, QWidget* parent)
    : BoxCardFrame(parent), _config(std::move(config)), _picture(new KorvCachedPicture(this)),
      _senderPicture(new KorvCachedPicture(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    connect(_picture, &KorvCachedPicture::changed, this, qOverload<>(&QWidget::update));
    connect(_senderPicture, &KorvCachedPicture::changed, this, qOverload<>(&QWidget::update));
    resolveBox();
    if (_box) {
        _sender = *KORV_INTERFACE_PROVIDER::instance().PickUserFromPool(_box->groupcode, _box->usercode);
        if (_status.init(*_box, _config.isChatItem)) korv::runDetached(refreshApprovalFromServer(), "BoxRCVCardWidget.refreshApproval");
        _senderPicture->setUrl(_sender->userImagethumb.isEmpty() ? _sender->userImage : _sender->userImagethumb,
                               lib_korv_ui::memCacheWidthFor(this, 32 * _config.scale).value_or(0));
        setAccessibleName(_box->title);
    }
    _picture->setUrl(_config.imageUrl, lib_korv_ui::memCacheWidthFor(this, _config.width).value_or(0));
}

void BoxRCVCardWidget::setConfig(BoxRCVCardConfig config) {
    _config = std::move(config);
    resolveBox();
    _picture->setUrl(_config.imageUrl, lib_korv_ui::memCacheWidthFor(this, _config.width).value_or(0));
    updateGeometry();
    update();
}

void BoxRCVCardWidget::resolveBox() {
    // The pool's box when it still has it; else the one found last.
    if (auto found = BoxCardSink::instance().boxOfResponse(_config.userResponse)) _box = std::move(found);
}

QCoro::Task<void> BoxRCVCardWidget::refreshApprovalFromServer() {
    const bool refreshed = co_await boxCardRefreshResponses(
        this, *_box, QStringLiteral("BoxRCVCardWidget._refreshApprovalInfoFromServer()"),
        QStringLiteral("BoxRCVCardWidget 결재 정보"));
    if (!refreshed || !_box) co_return;
    _status.applyRefresh(*_box);
    update();
}

std::optional<BoxCardLook> BoxRCVCardWidget::look() {
    resolveBox();
    if (!_box) return std::nullopt;
    BoxFacts& box = *_box;
    const double s = _config.scale;
    const QRgb warning = box_status_resolver::boxDeadlineWarningColor(boxCardScheme());
    if (box.typeHas("FORM_BOXMESSAGE")) ensureApprovalInfo(box, true);

    BoxCardLook l;
    l.width = _config.width;
    l.scale = s;
    l.mode = _config.isChatItem ? BoxCardMode::chat : BoxCardMode::list;
    l.desktop = lib_korv_ui::korvIsDesktopPlatform();
    l.hovered = hovered();
    l.focused = hasFocus();
    const bool mine = model_user::isMyCode(box.usercode);
    const auto [from, to] = lib_korv_ui::KorvColors::get_colorlist_from_boxType(box.type, box.hasApproval, !mine);
    l.gradientFrom = from;
    l.gradientTo = to;
    l.headerIcon = boxCardHeaderIcon(box.type);
    l.title = box.title;
    l.picture = _picture->state() == KorvCachedPicture::State::ready ? &_picture->image() : nullptr;
    if (box.showResponseLock()) l.lockIcon = box.status == QLatin1String("LOCKED") ? QStringLiteral("lock") : QStringLiteral("block");
    if (box.typeHas("BOXMESSAGE") && !box.typeHas("FORM")) l.ownResponses = boxCardOwnCountedResponses(box);

    const QList<BoxResponseFacts> mineList = ReceivedBoxStatus::myResponsesForFold(box, _config.groupResponses);
    const bool done = _config.userResponse.status == QLatin1String("DONE");
    applyBoxCardDeadline(l, box, !mine && !done, mineList);
    l.twoDateLines = !_config.sortType;
    l.sortTypeSet = _config.sortType.has_value();
    l.dateLines = boxCardDateLines(_config.sortType, false, box.insertdate ? box.insertdate : _config.userResponse.insertdate,
                                   box.moditydate ? box.moditydate : _config.userResponse.moditydate, box.lastresponseat);
    if (_config.isChatItem) l.description = box.desc.isEmpty() ? QStringLiteral("...") : box.desc;
    if (_sender) {
        QString name = getUserNameFromInfomation(&*_sender);
        if (DEBUGFLAG || isHALVEK_CREW_RND()) name += QStringLiteral(" #") + box.boxcode;
        l.senderName = name;
        l.senderPicture = _senderPicture->state() == KorvCachedPicture::State::ready ? &_senderPicture->image() : nullptr;
    }
    l.tags = createKorvTagWidges(box.tags, _config.width, s);

    const QString s0 = _config.userResponse.status;
    const box_status_resolver::BoxStatusLabel label =
        _status.statusText(box, s0, _config.groupResponses, _config.isChatItem, warning);
    l.statusColumn = !_config.isChatItem;
    l.status.kind = _config.isChatItem ? BoxStatusView::Kind::pill : BoxStatusView::Kind::text;
    l.status.text = label.labelText;
    l.status.color = label.labelColor;
    if (const auto icon = ReceivedBoxStatus::cornerBadgeIcon(box, s0)) {
        const double k = 1.5 * std::max(s, 1.0);
        l.cornerIcon = *icon;
        l.cornerRadius = (_config.isChatItem ? 16 : 12) * k;
        l.cornerIconSize = (_config.isChatItem ? 16 : 14) * k;
    }
    return l;
}

QSize BoxRCVCardWidget::sizeHint() const {
    const auto l = const_cast<BoxRCVCardWidget*>(this)->look();
    return l ? boxCardSize(*l).toSize() : QSize(0, 0);
}

void BoxRCVCardWidget::paintEvent(QPaintEvent*) {
    const auto l = look();
    if (!l) return;
    QPainter p(this);
    paintBoxCard(p, QRectF(rect()), *l);
}

void BoxRCVCardWidget::open() {
    if (!_box) return;
    boxCardMarkRead(_status.responsesToMarkRead(*_box), "BoxRCVCardWidget");
    Q_EMIT opened();
}

void BoxRCVCardWidget::mousePressEvent(QMouseEvent* event) {
    if (!_box) return;
    if (event->button() == Qt::RightButton) {
        showContextMenu(event->globalPosition().toPoint());
        return;
    }
    QWidget::mousePressEvent(event);
}

void BoxRCVCardWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!_box) return;
    if (event->button() == Qt::RightButton) {
        Q_EMIT secondaryTapped();
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    if (lib_korv_ui::korvIsDesktopPlatform()) {
        Q_EMIT tapped();
    } else {
        open();
    }
}

void BoxRCVCardWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (_box && event->button() == Qt::LeftButton && lib_korv_ui::korvIsDesktopPlatform()) open();
}

void BoxRCVCardWidget::showContextMenu(const QPoint& globalPos) {
    const QPointer<BoxRCVCardWidget> self(this);
    std::vector<lib_korv_ui::QaivPopupMenuItem> items;
    if (_config.hasJumpToOriginalMessage) {
        auto jump = [self] {
            lib_korv_ui::korvContextMenu().close();
            if (self) Q_EMIT self->jumpRequested();
        };
        items.push_back({std::move(jump), korv_localization::getLocalizedLabel(QStringLiteral("go_to_message")),
                         QStringLiteral("my_location")});
    }
    auto openBox = [self] {
        lib_korv_ui::korvContextMenu().close();
        if (self) self->open();
    };
    items.push_back({std::move(openBox), korv_localization::getLocalizedLabel(QStringLiteral("open")),
                     QStringLiteral("open_in_new")});
    korv::runDetached(lib_korv_ui::korvContextMenu().show(this, globalPos, std::move(items)), "BoxRCVCardWidget.menu");
}

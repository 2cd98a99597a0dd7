#include "library_widgets/box_cards/lib_korv_BoxCardWidget.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QPainter>
#include <QTimeZone>

#include "common/date_labels.h"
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

namespace box_card_widget_detail {

using korv_localization::getLocalizedLabel;

QString utcText(const korv::TimePoint& t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(Qt::ISODateWithMs);
}

QString timeLabel(const std::optional<korv::TimePoint>& t) {
    return getLocalTimeFormatString(t ? std::optional<QString>(utcText(*t)) : std::nullopt);
}

QDate localDate(const korv::TimePoint& t) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().date();
}

}  // namespace box_card_widget_detail

using namespace box_card_widget_detail;

QList<QPair<QString, QString>> boxCardDateLines(const std::optional<BoxSortType>& sortType, bool twoLines,
                                                const std::optional<korv::TimePoint>& inserted,
                                                const std::optional<korv::TimePoint>& modified,
                                                const std::optional<korv::TimePoint>& lastResponse) {
    if (twoLines || !sortType) {
        return {{timeLabel(inserted), getLocalizedLabel(QStringLiteral("created_2"))},
                {timeLabel(modified), getLocalizedLabel(QStringLiteral("edited_4"))}};
    }
    if (*sortType == BoxSortType::insertDateAsc || *sortType == BoxSortType::insertDateDesc) {
        return {{timeLabel(inserted), getLocalizedLabel(QStringLiteral("created"))}};
    }
    if (*sortType == BoxSortType::responseDateDesc && lastResponse) {
        return {{timeLabel(lastResponse), getLocalizedLabel(QStringLiteral("response"))}};
    }
    return {{timeLabel(modified), getLocalizedLabel(QStringLiteral("edited_2"))}};
}

int boxCardDaysLeft(const korv::TimePoint& deadline) {
    return int(localDate(korv::nowMicros()).daysTo(localDate(deadline)));
}

QString boxCardDeadlineText(const korv::TimePoint& deadline) {
    if (korv::nowMicros() >= deadline) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline.time_since_epoch()).count();
        return getLocalizedLabel(QStringLiteral("box_deadline_title")) + QStringLiteral(" · ") +
               QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    }
    const int days = boxCardDaysLeft(deadline);
    if (days <= 0) return getLocalizedLabel(QStringLiteral("box_deadline_today"));
    if (days == 1) return getLocalizedLabel(QStringLiteral("box_deadline_tomorrow"));
    return korv_localization::getLocalizedLabelWithParams(QStringLiteral("box_deadline_in_days"),
                                                          {{QStringLiteral("days"), QString::number(days)}});
}

void applyBoxCardDeadline(BoxCardLook& l, BoxFacts& box, bool emphasiseElapsed,
                          const std::optional<QList<BoxResponseFacts>>& responses,
                          const std::optional<box_status_resolver::BoxProgress>& progress) {
    if (box.isInformationalMessage() || box.typeHas("FORM") || !box.scheduledclosedate) return;
    const box_status_resolver::StatusScheme scheme = boxCardScheme();
    const korv::TimePoint deadline = *box.scheduledclosedate;
    l.deadlineText = boxCardDeadlineText(deadline);
    const bool elapsed = korv::nowMicros() >= deadline;
    const int days = boxCardDaysLeft(deadline);
    if (elapsed && emphasiseElapsed) {
        l.deadlineColor = QColor::fromRgba(box_status_resolver::boxDeadlineWarningColor(scheme));
    } else if (!elapsed && days >= 0 && days <= 5 && box_status_resolver::boxNeedsDeadlineAttention(box, responses, progress)) {
        l.deadlineStrong = true;
        l.deadlineColor = QColor::fromRgba(box_status_resolver::boxDeadlineAttentionColor(scheme, true, days < 2));
    }
}

QString boxCardHeaderIcon(const QString& type) {
    return type == QLatin1String("STUDENT_HISTORY") ? QStringLiteral("history_edu") : QStringLiteral("box_message");
}

BoxCardWidget::BoxCardWidget(BoxCardConfig config, QWidget* parent)
    : BoxCardFrame(parent), _config(std::move(config)), _picture(new KorvCachedPicture(this)),
      _senderPicture(new KorvCachedPicture(this)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    connect(_picture, &KorvCachedPicture::changed, this, qOverload<>(&QWidget::update));
    connect(_senderPicture, &KorvCachedPicture::changed, this, qOverload<>(&QWidget::update));
    _sender = *KORV_INTERFACE_PROVIDER::instance().PickUserFromPool(_config.box.groupcode, _config.box.usercode);
    if (_status.initApproval(_config.box)) korv::runDetached(refreshApprovalFromServer(), "BoxCardWidget.refreshApproval");
    refresh();
}

void BoxCardWidget::setConfig(BoxCardConfig config) {
    _config = std::move(config);
    refresh();
}

void BoxCardWidget::refresh() {
    BoxFacts& box = _config.box;
    if (_config.isReview && box.usercode != _sender.userCode) {
        _sender = *KORV_INTERFACE_PROVIDER::instance().PickUserFromPool(box.groupcode, box.usercode);
    }
    if (model_user::isMyCode(_sender.userCode)) _sender = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    if (box.typeHas("FORM_BOXMESSAGE")) ensureApprovalInfo(box, true);
    if (_status.takeFetchTurn(box)) korv::runDetached(fetchResponses(box), "BoxCardWidget.fetchResponses");
    _picture->setUrl(_config.imageUrl, lib_korv_ui::memCacheWidthFor(this, _config.width).value_or(0));
    _senderPicture->setUrl(_sender.userImagethumb.isEmpty() ? _sender.userImage : _sender.userImagethumb,
                           lib_korv_ui::memCacheWidthFor(this, 32 * _config.scale).value_or(0));
    setAccessibleName(box.title);
    _look.reset();
    updateGeometry();
    update();
}

QCoro::Task<void> BoxCardWidget::refreshApprovalFromServer() {
    const bool refreshed = co_await boxCardRefreshResponses(
        this, _config.box, QStringLiteral("BoxCardWidget._refreshApprovalInfoFromServer()"),
        QStringLiteral("BoxCardWidget 결재 정보"));
    if (!refreshed) co_return;
    _status.applyRefresh(_config.box);
    _look.reset();
    update();
}

QCoro::Task<void> BoxCardWidget::fetchResponses(BoxFacts box) {
    co_await boxCardRefreshResponses(this, std::move(box), QStringLiteral("BoxCardWidget.buildBoxSatus"),
                                     QStringLiteral("BoxCardWidget"));
}

BoxCardWidget::LookKey BoxCardWidget::currentLookKey() const {
    const korv::TimePoint now = korv::nowMicros();
    LookKey key;
    key.day = localDate(now);
    key.deadlineElapsed = _config.box.scheduledclosedate && now >= *_config.box.scheduledclosedate;
    key.dark = lib_korv_ui::KorvTheme::current().isDark;
    key.language = korv_localization::currentLangCode();
    return key;
}

BoxCardLook BoxCardWidget::look() {
    // Dates, deadline and status read the clock only through the day and
    // the deadline side, so the kept look holds until one of those turns.
    const LookKey key = currentLookKey();
    if (!_look || !(key == _lookKey)) {
        _look = computeLook();
        _lookKey = key;
    }
    BoxCardLook l = *_look;
    l.desktop = lib_korv_ui::korvIsDesktopPlatform();
    l.hovered = hovered();
    l.focused = hasFocus();
    l.picture = _picture->state() == KorvCachedPicture::State::ready ? &_picture->image() : nullptr;
    l.senderPicture = _senderPicture->state() == KorvCachedPicture::State::ready ? &_senderPicture->image() : nullptr;
    return l;
}

BoxCardLook BoxCardWidget::computeLook() {
    BoxFacts& box = _config.box;
    const double s = _config.scale;
    const QRgb warning = box_status_resolver::boxDeadlineWarningColor(boxCardScheme());
    BoxCardLook l;
    l.width = _config.width;
    l.scale = s;
    l.mode = _config.isChatItem ? BoxCardMode::chat : _config.isReview ? BoxCardMode::review : BoxCardMode::list;
    l.selected = _config.isSelected;
    const bool mine = model_user::isMyCode(box.usercode);
    const auto [from, to] = lib_korv_ui::KorvColors::get_colorlist_from_boxType(box.type, box.hasApproval, !mine);
    l.gradientFrom = from;
    l.gradientTo = to;
    l.headerIcon = boxCardHeaderIcon(box.type);
    l.title = box.title;
    if (box.showResponseLock() || box.status == QLatin1String("CLOSED")) {
        l.lockIcon = box.status == QLatin1String("LOCKED") ? QStringLiteral("lock") : QStringLiteral("block");
    }
    if (box.typeHas("BOXMESSAGE") && !box.typeHas("FORM")) l.ownResponses = boxCardOwnCountedResponses(box);
    l.notificationsOff = mine && box.typeHas("BOXMESSAGE") && box.hasInputItems() && !box.notifyOnResponse;

    // Counted once for the deadline line and the status.
    const box_status_resolver::BoxProgress progress = box_status_resolver::BoxProgress::of(box);
    applyBoxCardDeadline(l, box, !mine, std::nullopt, progress);
    l.twoDateLines = !_config.sortType || _config.isReview;
    l.sortTypeSet = _config.sortType.has_value();
    l.dateLines = boxCardDateLines(_config.sortType, _config.isReview,
                                   _config.overrideInsertDate ? _config.overrideInsertDate : box.insertdate,
                                   _config.overrideModifyDate ? _config.overrideModifyDate : box.moditydate,
                                   box.lastresponseat);
    if (l.mode != BoxCardMode::list) l.description = box.desc.isEmpty() ? QStringLiteral("...") : box.desc;
    QString name = getUserNameFromInfomation(&_sender);
    if (DEBUGFLAG || isHALVEK_CREW_RND()) name += QStringLiteral(" #") + box.boxcode;
    l.senderName = name;
    l.tags = createKorvTagWidges(box.tags, _config.width, s);

    l.statusColumn = l.mode == BoxCardMode::list && box.typeHas("BOXMESSAGE");
    if (l.mode != BoxCardMode::list || l.statusColumn) l.status = _status.buildStatus(box, l.mode, warning, progress);

    if (box.getStatus() == QLatin1String("WORKING")) {
        const double m = std::max(s, 1.0);
        const bool chat = l.mode == BoxCardMode::chat;
        l.cornerRadius = (chat ? 10 : 12) * m * 1.5;
        l.cornerTransparent = chat;
        if (box.typeHas("FORM")) {
            l.cornerIcon = box.hasApproval ? QStringLiteral("draw") : QStringLiteral("description");
            l.cornerIconSize = (chat ? 16 : 14) * m * 1.5;
        } else {
            l.cornerIcon = box.responseList.size() <= 1 ? QStringLiteral("description") : QStringLiteral("file_copy");
            l.cornerIconSize = 14 * m * 1.5;
        }
    }
    return l;
}

QSize BoxCardWidget::sizeHint() const {
    return boxCardSize(const_cast<BoxCardWidget*>(this)->look()).toSize();
}

void BoxCardWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintBoxCard(p, QRectF(rect()), look());
}

void BoxCardWidget::open() {
    boxCardMarkRead(_status.responsesToMarkRead(_config.box), "BoxCardWidget");
    Q_EMIT opened();
}

void BoxCardWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        if (_config.func_enable) showContextMenu(event->globalPosition().toPoint());
        return;
    }
    QWidget::mousePressEvent(event);
}

void BoxCardWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        Q_EMIT secondaryTapped();
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    const BoxCardLook l = look();
    if (l.status.kind == BoxStatusView::Kind::gauge && _config.hasGaugeTap &&
        boxCardStatusRect(QRectF(rect()), l).contains(event->position())) {
        Q_EMIT gaugeTapped();
        return;
    }
    if (lib_korv_ui::korvIsDesktopPlatform()) {
        Q_EMIT tapped();
    } else {
        open();
    }
}

void BoxCardWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && lib_korv_ui::korvIsDesktopPlatform()) open();
}

void BoxCardWidget::showContextMenu(const QPoint& globalPos) { korv::runDetached(openMenu(globalPos), "BoxCardWidget.menu"); }

QCoro::Task<void> BoxCardWidget::openMenu(QPoint globalPos) {
    BoxMenuContext c;
    c.chat = _config.isChatItem;
    c.hasJump = _config.hasJumpToOriginalMessage;
    c.subWindow = KORV_INTERFACE_PROVIDER::instance().isSubWindow();
    c.staff = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userType == QLatin1String("1");
    const auto create = korv::startDetached(BoxCardSink::instance().canCreateBox());
    auto waitCreate = create->wait(this);
    c.mayCreate = co_await std::move(waitCreate);
    c.mayShare = false;
    if (c.mayCreate) {
        const auto share = korv::startDetached(BoxCardSink::instance().canCreateSharedBox());
        auto waitShare = share->wait(this);
        c.mayShare = co_await std::move(waitShare);
    }
    const QList<BoxMenuEntry> entries = desktopBoxMenu(_config.box, c);
    if (entries.isEmpty()) co_return;
    const QPointer<BoxCardWidget> self(this);
    BoxMenuCallbacks callbacks;
    callbacks.onOpen = [self] {
        if (self) self->open();
    };
    callbacks.onJump = [self] {
        if (self) Q_EMIT self->jumpRequested();
    };
    callbacks.onDeleted = [self] {
        if (self) Q_EMIT self->deleted();
    };
    std::vector<lib_korv_ui::QaivPopupMenuItem> items;
    for (const BoxMenuEntry& e : entries) {
        auto run = [self, box = _config.box, action = e.action, callbacks] {
            lib_korv_ui::korvContextMenu().close();
            // Runs on after the card is gone; it only uses the box and the providers.
            korv::runDetached(runBoxMenuAction(self.data(), box, action, callbacks), "BoxCardWidget.menuAction");
        };
        items.push_back({std::move(run), korv_localization::getLocalizedLabel(e.labelKey), e.icon});
    }
    korv::runDetached(lib_korv_ui::korvContextMenu().show(this, globalPos, std::move(items)), "BoxCardWidget.menu");
}

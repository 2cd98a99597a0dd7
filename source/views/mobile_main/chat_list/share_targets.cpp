#include "views/mobile_main/chat_list/share_targets.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "common/cho_hangul.h"
#include "common/debug_log.h"
#include "common/image_layout.h"
#include "common/user_display_names.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "library_statusManager/room_title_helper.h"
#include "library_widgets/cards/korv_list_card.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/navigation/korv_navigation_bar.h"
#include "library_widgets/sheets/korv_bottom_sheet.h"
#include "models/chat_message.h"
#include "models/group_main.h"
#include "models/korv_list_card_model.h"
#include "models/room_main.h"
#include "platform/async.h"
#include "services/chat_send/chat_send_ui.h"
#include "services/groups/audience_targets.h"
#include "views/mobile_main/chat_list/korv_chat_member_list.h"

namespace share_targets_detail {

QString shareLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

void hideKeyboardSoon() {
    korv::runDetached([]() -> QCoro::Task<void> { co_await hideKeyboard(); }(), "share hideKeyboard");
}

// The integer of a display name; 9999 when it is none.
int safeParse(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 9999;
}

QString groupNameOf(const QString& groupCode) {
    for (const auto& g : KORV_GROUP_PROVIDER::instance().userGroups())
        if (g && g->groupCode == groupCode) return g->groupName;
    return QString();
}

}  // namespace share_targets_detail

namespace shd = share_targets_detail;

// ---------------------------------------------------------------- shared page

KorvSharePickerPage::KorvSharePickerPage(bool onlyCurrentGroup, CountCallback onCount, SelectionCallback onSelection,
                                         KorvListCardModel& checkModel, const QString& hintKey, QWidget* parent)
    : QWidget(parent),
      _onlyCurrentGroup(onlyCurrentGroup),
      _onCount(std::move(onCount)),
      _onSelection(std::move(onSelection)),
      _checkModel(checkModel) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* searchRow = new QWidget(this);
    auto* row = new QHBoxLayout(searchRow);
    row->setContentsMargins(16, 4, 16, 4);
    _toggle = new QPushButton(shd::shareLabel("all"), searchRow);
    _toggle->setObjectName(QStringLiteral("shareToggleAll"));
    _toggle->setFlat(true);
    QFont bold = _toggle->font();
    bold.setPixelSize(14);
    bold.setBold(true);
    _toggle->setFont(bold);
    connect(_toggle, &QPushButton::clicked, this, &KorvSharePickerPage::toggleAll);
    row->addWidget(_toggle);
    _searchField = new QLineEdit(searchRow);
    _searchField->setObjectName(QStringLiteral("shareSearchField"));
    _searchField->setPlaceholderText(korv_localization::getLocalizedLabel(hintKey));
    _searchField->setClearButtonEnabled(true);
    _searchField->setMinimumHeight(36);
    row->addWidget(_searchField, 1);
    column->addWidget(searchRow);
    _debounce = new QTimer(this);
    _debounce->setSingleShot(true);
    _debounce->setInterval(300);
    connect(_debounce, &QTimer::timeout, this, [this] {
        if (isVisible()) updateSearched();
    });
    // Every change redraws at once; the debounce adds one pass after typing stops.
    connect(_searchField, &QLineEdit::textChanged, this, [this] {
        _debounce->start();
        refresh();
    });

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    _content = new QWidget(scroll);
    _rows = new QVBoxLayout(_content);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    _rows->addStretch(1);
    scroll->setWidget(_content);
    column->addWidget(scroll, 1);
}

KorvSharePickerPage::~KorvSharePickerPage() {
    // The app-wide model carries no ticks of this page into other lists.
    untickListed();
}

void KorvSharePickerPage::untickListed() {
    QList<std::pair<QString, std::optional<bool>>> states;
    for (const ShareTargetEntry& e : std::as_const(_whole)) states.append({e.key, false});
    for (const ShareTargetEntry& e : std::as_const(_shown)) states.append({e.key, false});
    if (!states.isEmpty()) _checkModel.updateCheckStateBatch(states);
}

void KorvSharePickerPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_loadStarted) return;
    _loadStarted = true;
    QPointer<KorvSharePickerPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) korv::runDetached(self->load(), "share picker load");
    });
}

void KorvSharePickerPage::updateSearched() {
    const QString text = _searchField->text();
    if (text.isEmpty()) {
        _shown = _whole;
        _lastFiltered.clear();
        return;
    }
    if (text == _lastFiltered) return;
    QList<ShareTargetEntry> result = _whole;
    for (const QString& raw : text.split(QLatin1Char(' '))) {
        const QString word = raw.toLower();
        if (word.isEmpty()) continue;
        result.removeIf([&](const ShareTargetEntry& e) { return !matches(e, word); });
    }
    _shown = result;
    _lastFiltered = text;
}

void KorvSharePickerPage::refilter() {
    updateSearched();
    refresh();
}

void KorvSharePickerPage::refresh(bool initial) {
    updateSearched();
    if (initial) {
        QList<std::pair<QString, std::optional<bool>>> states;
        for (const ShareTargetEntry& e : std::as_const(_whole)) states.append({e.key, false});
        if (!states.isEmpty()) _checkModel.updateCheckStateBatch(states);
    }
    orderShown();
    while (_rows->count() > 1) {
        QLayoutItem* item = _rows->takeAt(0);
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    int index = 0;
    const bool framed = framesFirstRow() && !_shown.isEmpty() && _searchField->text().isEmpty();
    auto divider = [this] {
        auto* line = new QFrame(_content);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1;")
                                .arg(lib_korv_ui::KorvTheme::current().onSurfaceAt(0.25).name(QColor::HexArgb)));
        return line;
    };
    if (framed) _rows->insertWidget(index++, divider());
    for (const ShareTargetEntry& e : std::as_const(_shown)) {
        lib_korv_ui::KorvListCardConfig card = cardFor(e);
        card.kind = lib_korv_ui::KorvListCardType::selectitem;
        card.use_checkbutton = true;
        card.hasModel = true;
        card.badge = 0;
        card.selectionCode = e.key;
        auto* widget = new lib_korv_ui::KorvListCardWidget(card, &_checkModel, _content);
        widget->setObjectName(QStringLiteral("shareCard_") + e.key);
        const QString key = e.key;
        connect(widget, &lib_korv_ui::KorvListCardWidget::cardPressed, this, [this, key] { toggle(key); });
        _rows->insertWidget(index++, widget);
        if (framed && index == 2) _rows->insertWidget(index++, divider());
    }
    if (!_shown.isEmpty()) {
        auto* spacer = new QWidget(_content);
        spacer->setFixedHeight(24);
        _rows->insertWidget(index++, spacer);
    }
}

void KorvSharePickerPage::reportSelection() {
    if (_onSelection) _onSelection(_selection);
}

void KorvSharePickerPage::toggle(const QString& key) {
    shd::hideKeyboardSoon();
    const bool ticked = _checkModel.getCheckState(key);
    if (ticked) {
        _selection.removeAll(key);
    } else if (!_selection.contains(key)) {
        _selection << key;
    }
    reportSelection();
    _checkModel.updateCheckState(key, !ticked);
    _tickedCount = _selection.size();
    if (_onCount) _onCount(_tickedCount);
}

void KorvSharePickerPage::toggleAll() {
    _selectAll = !_selectAll;
    shd::hideKeyboardSoon();
    QList<std::pair<QString, std::optional<bool>>> states;
    for (const ShareTargetEntry& e : std::as_const(_shown)) {
        if (_selectAll) {
            states.append({e.key, false});
            _selection.removeAll(e.key);
        } else {
            states.append({e.key, true});
            if (!_selection.contains(e.key)) _selection << e.key;
        }
    }
    _checkModel.updateCheckStateBatch(states);
    _toggle->setText(shd::shareLabel(_selectAll ? "all" : "release"));
    _tickedCount = _selection.size();
    if (_onCount) _onCount(_tickedCount);
    reportSelection();
}

void KorvSharePickerPage::resetSelection() {
    _selection.clear();
    reportSelection();
    if (_onCount) _onCount(0);
    QList<std::pair<QString, std::optional<bool>>> states;
    for (const ShareTargetEntry& e : std::as_const(_shown)) states.append({e.key, false});
    _checkModel.updateCheckStateBatch(states);
    _tickedCount = 0;
    resetDone();
}

// ---------------------------------------------------------------- rooms page

KorvShareToRoomView::KorvShareToRoomView(QString sourceRoomCode, bool onlyCurrentGroup, CountCallback onCount,
                                         SelectionCallback onSelection, KorvListCardModel& checkModel, QWidget* parent)
    : KorvSharePickerPage(onlyCurrentGroup, std::move(onCount), std::move(onSelection), checkModel,
                          QStringLiteral("box_recv_search_hint_ourroom"), parent),
      _sourceRoomCode(std::move(sourceRoomCode)) {
    setObjectName(QStringLiteral("shareToRoom"));
    qaivDebugPrint(QStringLiteral("✅ 공유하기: 화면 초기화 _KorvShareToRoomViewState initState"));
}

QCoro::Task<void> KorvShareToRoomView::load() {
    NotificationsProvider::setContext(this);
    updateWholeList();
    shd::hideKeyboardSoon();
    refresh(true);
    resetSelection();
    co_return;
}

void KorvShareToRoomView::updateWholeList() {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const QString current = session.loginUserInfo().groupCode;
    _whole.clear();
    QSet<QString> seen;
    bool update = true;
    for (const auto& group : KORV_GROUP_PROVIDER::instance().userGroups()) {
        if (!group || (_onlyCurrentGroup && group->groupCode != current)) continue;
        for (const KorvChatDataPtr& chat : session.getChatDataByGroupCode(group->groupCode, update)) {
            const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
            if (!room) continue;
            if (room->private_ == QLatin1String("2") && room->roomcode == _sourceRoomCode) continue;
            const QString pair = room->groupcode + QLatin1Char('/') + room->roomcode;
            if (seen.contains(pair)) continue;
            seen.insert(pair);
            _whole.append({room->groupcode + QLatin1Char('_') + room->roomcode, chat, nullptr});
        }
        update = false;
    }
    std::stable_sort(_whole.begin(), _whole.end(), [](const ShareTargetEntry& a, const ShareTargetEntry& b) {
        const RoomMainPtr ra = a.chat->heldRoomInfo();
        const RoomMainPtr rb = b.chat->heldRoomInfo();
        if (ra->groupcode != rb->groupcode) return ra->groupcode < rb->groupcode;
        return shd::safeParse(ra->displayRoomName) < shd::safeParse(rb->displayRoomName);
    });
}

QString KorvShareToRoomView::anchoredRoomCode() const {
    const auto anchored = currentAnchoredChatRoomLocation();
    return anchored ? anchored->value(QStringLiteral("roomcode")) : QString();
}

void KorvShareToRoomView::orderShown() {
    if (_shown.isEmpty()) return;
    auto lastTime = [](const ShareTargetEntry& e) -> std::optional<korv::TimePoint> {
        if (!e.chat || e.chat->messages.isEmpty() || !e.chat->messages.last()) return std::nullopt;
        return e.chat->messages.last()->insertDate;
    };
    std::stable_sort(_shown.begin(), _shown.end(), [&](const ShareTargetEntry& a, const ShareTargetEntry& b) {
        const auto ta = lastTime(a);
        const auto tb = lastTime(b);
        if (ta && tb) return *ta > *tb;
        return ta.has_value() && !tb.has_value();
    });
    const QString anchored = anchoredRoomCode();
    if (anchored.isEmpty()) return;
    const auto at = std::find_if(_shown.begin(), _shown.end(), [&](const ShareTargetEntry& e) {
        const RoomMainPtr r = e.chat->heldRoomInfo();
        return r && r->roomcode == anchored;
    });
    if (at != _shown.end()) {
        if (at != _shown.begin()) std::rotate(_shown.begin(), at, at + 1);
        return;
    }
    if (!searchField()->text().isEmpty() || anchored == _sourceRoomCode) return;
    const KorvChatDataPtr chat = KORV_INTERFACE_PROVIDER::instance().getChatDataByRoomCode(anchored, false);
    const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
    if (!room) return;
    // A box message stays in the current group, the worked-in room too.
    if (_onlyCurrentGroup && room->groupcode != KORV_INTERFACE_PROVIDER::instance().loginUserInfo().groupCode) return;
    // The shown list is the whole list while nothing is searched.
    const ShareTargetEntry entry{room->groupcode + QLatin1Char('_') + room->roomcode, chat, nullptr};
    _shown.prepend(entry);
    _whole.prepend(entry);
}

bool KorvShareToRoomView::matches(const ShareTargetEntry& entry, const QString& lowerWord) const {
    const RoomMainPtr room = entry.chat ? entry.chat->heldRoomInfo() : nullptr;
    if (!room) return false;
    QString text = room->displayRoomName + room->roomname + room->overrideRoomName;
    for (const UserPtr& member : room->members)
        if (member) text += member->searching_table;
    if (text.toLower().contains(lowerWord)) return true;
    return !CHO_HANGUL(QStringList{room->displayRoomName.toLower()}).events2(lowerWord).isEmpty();
}

lib_korv_ui::KorvListCardConfig KorvShareToRoomView::cardFor(const ShareTargetEntry& entry) const {
    lib_korv_ui::KorvListCardConfig card;
    const RoomMainPtr room = entry.chat->getRoomInfo();
    room->memberSort();
    const korv::Json titles = getAndsetRoomTitle(*room);
    const auto& theme = lib_korv_ui::KorvTheme::current();
    card.thumbnail = QString::fromStdString(titles.value("thumbImage", std::string()));
    card.title = getRoomTitle(*room, titles);
    card.description = shd::groupNameOf(entry.chat->groupCode);
    card.titleColor = theme.onSurface;
    card.descriptionColor = theme.onSurfaceAt(0.6);
    if (room->roomtype == QLatin1String("1")) card.baseColor = QColor(0, 0, 0, 13);
    if (room->roomcode == anchoredRoomCode()) card.markerLabel = shd::shareLabel("share_current_room_marker");
    return card;
}

// ---------------------------------------------------------------- people page

KorvShareToFriendView::KorvShareToFriendView(bool onlyCurrentGroup, CountCallback onCount,
                                             SelectionCallback onSelection, KorvListCardModel& checkModel,
                                             QWidget* parent)
    : KorvSharePickerPage(onlyCurrentGroup, std::move(onCount), std::move(onSelection), checkModel,
                          QStringLiteral("search_user_hint_detailed"), parent) {
    setObjectName(QStringLiteral("shareToFriend"));
    qaivDebugPrint(QStringLiteral("✅ 공유하기: 화면 초기화 _KorvShareToFriendViewState initState"));
}

QCoro::Task<void> KorvShareToFriendView::load() {
    QPointer<KorvShareToFriendView> self(this);
    NotificationsProvider::setContext(this);
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    try {
        co_await session.ensureGroupMembersLoaded(session.loginUserInfo().groupCode);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[Share] 그룹 멤버 적재 실패: ") + QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    updateWholeList();
    shd::hideKeyboardSoon();
    refresh(true);
    resetSelection();
    if (_onlyCurrentGroup) co_return;
    QStringList codes;
    for (const auto& g : KORV_GROUP_PROVIDER::instance().userGroups())
        if (g) codes << g->groupCode;
    co_await AudienceTargets::ensureReady(codes);
    if (!self || !isVisible()) co_return;
    // The keys of people do not change: ticks and the selection stay.
    updateWholeList();
    refresh();
}

void KorvShareToFriendView::updateWholeList() {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    auto& groups = KORV_GROUP_PROVIDER::instance();
    const User me = session.loginUserInfo();
    const QString current = me.groupCode;
    _whole.clear();
    if (me.userCode == QLatin1String("0") || me.userCode.isEmpty()) return;
    QSet<QString> seen;
    auto keyOf = [](const User& u) { return u.groupCode + QLatin1Char('_') + u.userCode; };
    const UserPtr self = session.loginUserPtr() ? session.loginUserPtr() : std::make_shared<User>(me);
    _whole.append({keyOf(*self), nullptr, self});
    seen.insert(keyOf(*self));
    if (me.userCode == QLatin1String("1")) {
        for (const UserPtr& u : groups.userPool()) {
            if (!u || u->userCode == me.userCode) continue;
            if (_onlyCurrentGroup && u->groupCode != current) continue;
            _whole.append({keyOf(*u), nullptr, u});
        }
        return;
    }
    auto skipped = [&](const QString& code) {
        return code == QLatin1String("1") || code == QLatin1String("0") || code == me.userCode;
    };
    QSet<QString> related;
    for (const UserPtr& r : self->userRelations())
        if (r) related.insert(r->userCode);
    bool update = true;
    for (const auto& group : groups.userGroups()) {
        if (!group || (_onlyCurrentGroup && group->groupCode != current)) continue;
        const QList<KorvChatDataPtr> chats = session.getChatDataByGroupCode(group->groupCode, update);
        if (!_onlyCurrentGroup) {
            for (const UserPtr& u : AudienceTargets::reachableIn(*group, chats)) {
                if (!u || u->userCode == me.userCode || seen.contains(keyOf(*u))) continue;
                seen.insert(keyOf(*u));
                _whole.append({keyOf(*u), nullptr, u});
            }
        } else {
            for (const KorvChatDataPtr& chat : chats) {
                const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
                if (!room || room->groupcode != current || room->private_ == QLatin1String("2")) continue;
                for (const QString& code : room->memberCodes) {
                    if (skipped(code)) continue;
                    const UserPtr u = groups.PickUserFromPool(room->groupcode, code);
                    if (!u || seen.contains(keyOf(*u))) continue;
                    seen.insert(keyOf(*u));
                    _whole.append({keyOf(*u), nullptr, u});
                }
            }
            for (const UserPtr& member : group->getGroupMembers()) {
                if (!member) continue;
                const UserPtr u = groups.PickUserFromPool(group->groupCode, member->userCode);
                if (!u || skipped(u->userCode)) continue;
                const bool held = std::any_of(_whole.begin(), _whole.end(), [&](const ShareTargetEntry& e) {
                    return e.user->groupCode == u->groupCode && e.user->userCode == u->userCode;
                });
                if (held) continue;
                bool listed = false;
                if (me.userType == QLatin1String("1")) {
                    listed = true;
                } else if (me.userType == QLatin1String("2")) {
                    listed = u->userType != QLatin1String("3") || related.contains(u->userCode);
                } else if (me.userType == QLatin1String("3")) {
                    listed = related.contains(u->userCode);
                }
                if (listed) _whole.append({keyOf(*u), nullptr, u});
            }
        }
        update = false;
    }
}

bool KorvShareToFriendView::framesFirstRow() const {
    const QString me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    return !_shown.isEmpty() && _shown.first().user && _shown.first().user->userCode == me;
}

void KorvShareToFriendView::resetDone() {
    _tickedCount = _selection.size();
    if (_onCount) _onCount(_tickedCount);
}

bool KorvShareToFriendView::matches(const ShareTargetEntry& entry, const QString& lowerWord) const {
    if (!entry.user) return false;
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const auto groups = session.getUserGroup(entry.user->groupCode);
    return memberMatchesWord(*entry.user, groups.isEmpty() ? nullptr : groups.first().get(),
                             session.loginUserPtr().get(), lowerWord);
}

lib_korv_ui::KorvListCardConfig KorvShareToFriendView::cardFor(const ShareTargetEntry& entry) const {
    lib_korv_ui::KorvListCardConfig card;
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const User& person = *entry.user;
    const UserPtr viewer = session.loginUserPtr();
    const auto groups = session.getUserGroup(person.groupCode);
    const GroupMain* group = groups.isEmpty() ? nullptr : groups.first().get();
    const auto& theme = lib_korv_ui::KorvTheme::current();
    const bool own = person.userCode == session.loginUserInfo().userCode;
    card.thumbnail = person.userImagethumb;
    card.overridedimageUrl = person.userImage;
    card.title = getUserNameFromInfomation(&person, group, false, viewer.get());
    if (own) card.title = shd::shareLabel("self_prefix") + card.title;
    const bool noDescription =
        own || person.groupCode == QLatin1String("0") || KORV_GROUP_PROVIDER::instance().userGroups().isEmpty();
    if (!noDescription) card.description = shd::groupNameOf(person.groupCode) + QLatin1Char('\n');
    card.titleColor = theme.onSurface;
    card.descriptionColor = theme.onSurfaceAt(0.6);
    if (viewer && !own) {
        User& member = *entry.user;
        applyGuardianLook(card, nullptr, member, *viewer, group, 390);
    }
    return card;
}

// ---------------------------------------------------------------- the screen

KorvReceiveSharingIntentView::KorvReceiveSharingIntentView(bool hasChatMessage, std::shared_ptr<ChatMessage> message,
                                                           KorvListCardModel& checkModel, QWidget* parent)
    : QWidget(parent), _message(std::move(message)), _checkModel(checkModel) {
    Q_UNUSED(hasChatMessage)  // only the phone's row for other applications reads it
    setObjectName(QStringLiteral("shareTargets"));
    setFocusPolicy(Qt::StrongFocus);
    qaivDebugPrint(QStringLiteral("✅ 공유하기: 화면 초기화 _KorvReceiveSharingIntentViewState initState"));
    shd::hideKeyboardSoon();
    NotificationsProvider::setContext(this);
    _onlyCurrentGroup = _message && _message->boxcode.has_value();
    qaivDebugPrint(QStringLiteral("isOnlyCurrentGroup: ") +
                   (_onlyCurrentGroup ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(','));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QPointer<KorvReceiveSharingIntentView> self(this);
    lib_korv_ui::KorvNavigationBarOptions options;
    options.visible_complete = true;
    options.disable_complete = true;
    options.onTapCompleteEvent = [self] {
        if (self && !self->_completionDisabled) self->complete();
    };
    options.onCloseEvent = [self] {
        if (self) QTimer::singleShot(0, self, [self] { self->closeThroughBar(); });
    };
    QFont titleFont = font();
    titleFont.setPixelSize(20);
    options.appbarTitleStyle = titleFont;
    options.appbarTitleColor = lib_korv_ui::KorvTheme::current().onSurface;
    _bar = new lib_korv_ui::KorvNavigationBar(lib_korv_ui::KorvAppBarType::exit, shd::shareLabel("share"), options, this);
    column->addWidget(_bar);
    _tabs = new QTabBar(this);
    _tabs->setObjectName(QStringLiteral("shareTabs"));
    _tabs->setExpanding(true);
    _tabs->setDrawBase(false);
    const auto& theme = lib_korv_ui::KorvTheme::current();
    _tabs->setStyleSheet(
        QStringLiteral("QTabBar::tab { border: none; padding: 10px 0; color: %1; background: transparent; }"
                       "QTabBar::tab:selected { color: %2; font-weight: 700; border-bottom: 2px solid %3; }")
            .arg(theme.onSurfaceAt(0.6).name(QColor::HexArgb), theme.onSurface.name(), theme.primary.name()));
    _tabs->addTab(shd::shareLabel("friend"));
    _tabs->addTab(shd::shareLabel("chatroom"));
    column->addWidget(_tabs);
    _pages = new QStackedWidget(this);
    column->addWidget(_pages, 1);
    connect(_tabs, &QTabBar::currentChanged, this, [this](int page) { mountPage(page); });
    mountPage(0);
}

KorvReceiveSharingIntentView::~KorvReceiveSharingIntentView() = default;

int KorvReceiveSharingIntentView::page() const { return _tabs->currentIndex(); }

void KorvReceiveSharingIntentView::setPage(int page) { _tabs->setCurrentIndex(page); }

void KorvReceiveSharingIntentView::mountPage(int page) {
    shd::hideKeyboardSoon();
    // The leaving page goes with its ticks; the targets of one page only.
    _users.clear();
    _rooms.clear();
    if (_picker) {
        _pages->removeWidget(_picker);
        delete _picker;
        _picker = nullptr;
    }
    onChangedCheckStateCount(0);
    QPointer<KorvReceiveSharingIntentView> self(this);
    auto onCount = [self](int count) {
        if (self) self->onChangedCheckStateCount(count);
    };
    if (page == 0) {
        _picker = new KorvShareToFriendView(
            _onlyCurrentGroup, onCount, [self](QStringList codes) {
                if (self) self->onUsers(codes);
            },
            _checkModel, _pages);
    } else {
        _picker = new KorvShareToRoomView(
            _message ? _message->roomcode : QString(), _onlyCurrentGroup, onCount,
            [self](QStringList codes) {
                if (self) self->onRooms(codes);
            },
            _checkModel, _pages);
    }
    _pages->addWidget(_picker);
    _pages->setCurrentWidget(_picker);
}

void KorvReceiveSharingIntentView::onChangedCheckStateCount(int count) {
    _tickedCount = count;
    _completionDisabled = count <= 0;
    updateBar();
}

void KorvReceiveSharingIntentView::updateBar() {
    lib_korv_ui::KorvNavigationBarOptions options = _bar->options();
    options.label_number = _tickedCount;
    options.disable_complete = _completionDisabled;
    _bar->setOptions(options);
}

void KorvReceiveSharingIntentView::onUsers(const QStringList& codes) {
    _users.clear();
    for (const QString& code : codes) {
        const QStringList parts = code.split(QLatin1Char('_'));
        const QString group = parts.first();
        const QString user = parts.last();
        const bool held = std::any_of(_users.begin(), _users.end(), [&](const UserPtr& u) { return u->userCode == user; });
        if (held) continue;
        _users << KORV_GROUP_PROVIDER::instance().PickUserFromPool(group, user);
    }
}

void KorvReceiveSharingIntentView::onRooms(const QStringList& codes) {
    _rooms.clear();
    const QList<KorvChatDataPtr> all = KORV_INTERFACE_PROVIDER::instance().getAllChatData();
    for (const QString& code : codes) {
        const QString roomCode = code.split(QLatin1Char('_')).last();
        const auto found = std::find_if(all.begin(), all.end(), [&](const KorvChatDataPtr& c) {
            const RoomMainPtr r = c ? c->heldRoomInfo() : nullptr;
            return r && r->roomcode == roomCode && !r->isDeleted;
        });
        if (found == all.end()) continue;
        const bool held = std::any_of(_rooms.begin(), _rooms.end(), [&](const KorvChatDataPtr& c) {
            return c->heldRoomInfo()->roomcode == roomCode;
        });
        if (!held) _rooms << *found;
    }
}

void KorvReceiveSharingIntentView::complete() {
    if (_done) return;
    qaivDebugPrint(QStringLiteral("공유하기!  onTapCompleteEvent"));
    ChatSendUiSink::instance().refreshCurrentCIF(QString());
    _done = true;
    emit finished(Result{_users, _rooms, false});
}

void KorvReceiveSharingIntentView::closeThroughBar() {
    if (_done) return;
    _done = true;
    emit finished(Result{});
}

void KorvReceiveSharingIntentView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && !_done) {
        _done = true;
        emit finished(std::nullopt);
        return;
    }
    QWidget::keyPressEvent(event);
}

QCoro::Task<std::optional<KorvReceiveSharingIntentView::Result>> showShareTargetScreen(
    QWidget* context, std::shared_ptr<ChatMessage> message) {
    auto answer = std::make_shared<std::optional<KorvReceiveSharingIntentView::Result>>();
    lib_korv_ui::KorvSheetBuilder builder = [message, answer](std::function<void(QVariant)> close) {
        auto* view = new KorvReceiveSharingIntentView(message != nullptr, message, KorvListCardModel::shared());
        QObject::connect(view, &KorvReceiveSharingIntentView::finished, view,
                         [answer, close](std::optional<KorvReceiveSharingIntentView::Result> result) {
                             *answer = std::move(result);
                             close(QVariant());
                         });
        return view;
    };
    co_await lib_korv_ui::showKorvStandardBottomSheet(context, std::move(builder));
    co_return *answer;
}

#include "views/mobile_main/chat_list/korv_chat_list_view.h"

#include <QAbstractListModel>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/korv_clock.h"
#include "common/debug_log.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_widgets/attachment_preview/send_files_action.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/tag_integrated_mode.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/badge_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "library_statusManager/room_title_helper.h"
#include "library_widgets/cards/korv_list_card.h"
#include "library_widgets/chips/lib_korv_category_chip.h"
#include "library_widgets/foundation/korv_haptic.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/korv_adaptive_alert.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/menus/korv_context_menu.h"
#include "library_widgets/menus/korv_popup_menu_items.h"
#include "library_widgets/chips/lib_korv_tag_editor_sheet.h"
#include "library_widgets/navigation/korv_navigation_bar.h"
#include "library_widgets/user_rows/korv_user_rows.h"
#include "models/json_read.h"
#include "models/message_pool.h"
#include "models/room_main.h"
#include "models/room_structure.h"
#include "models/user.h"
#include "platform/app_lifecycle_source.h"
#include "platform/app_settings.h"
#include "platform/async.h"
#include "platform/connectivity.h"
#include "views/mobile_main/chat_list/chat_list_room_actions.h"
#include "views/mobile_main/chat_list/chat_list_rooms.h"
#include "views/mobile_main/chat_list/chat_list_separator.h"
#include "views/mobile_main/chat_list/tag_admin_page.h"
#include "views/mobile_main/chat_list/ble_attendance.h"
#include "services/groups/audience_profile_store.h"
#include "services/groups/audience_targets.h"
#include "services/multi_window/multi_window_channel.h"
#include "views/mobile_main/chat_list/chat_create_room.h"
#include "views/mobile_main/chat_list/chat_list_sub_window.h"
#include "views/mobile_main/chat_list/chat_list_routes.h"
#include "views/mobile_main/chat_list/project_room_report_entry.h"
#include "views/mobile_main/screen_presence.h"

using lib_korv_ui::KorvListCardConfig;
using lib_korv_ui::KorvListCardType;
using lib_korv_ui::KorvListCardWidget;

namespace chat_list_view_detail {

QString chatListLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

QString scopeCode(KORVROOMTYPE scope) {
    return scope == KORVROOMTYPE::public_ ? QStringLiteral("public_chatlist") : QStringLiteral("personal_chatlist");
}

KorvListCardConfig cardFor(KorvChatData& chat) {
    KorvListCardConfig card;
    const RoomMainPtr room = chat.getRoomInfo();
    if (!room) return card;
    const korv::Json titleMap = getAndsetRoomTitle(*room);
    const int members = room->visibleMemberCount();
    const bool single = room->private_ == QLatin1String("3") || room->private_ == QLatin1String("1");
    card.kind = single || members < 3 ? KorvListCardType::chatitem : KorvListCardType::multichatitem;
    card.title = getRoomTitle(*room, titleMap);
    const QString thumb = QString::fromStdString(titleMap.value("thumbImage", std::string()));
    card.thumbnail = thumb.isEmpty() ? QString::fromStdString(titleMap.value("roomImage", std::string())) : thumb;
    card.overridedimageUrl = room->displayOverrideRoomImage();
    card.member_count = members;
    if (!room->isAllowedChat) card.optionIcon = QStringLiteral("campaign");
    const ChatMessagePtr recent = chat.getRecentMesage();
    card.description = chat_list_rooms::previewText(recent.get());
    card.updatetime = chat_list_rooms::timeText(recent.get());
    card.badge = chat.getUnReadCount();
    card.mute = room->mute;
    card.pined = room->pined;
    card.favorite = room->favorite;
    lib_korv_ui::KorvListCardRoom info;
    info.privateKind = room->private_;
    info.roomtype = room->roomtype;
    info.roomcode = room->roomcode;
    if (room->projectColorIndex) info.roomcolor = static_cast<int>(*room->projectColorIndex);
    info.project_role = room->projectRole;
    info.membercodes = room->memberCodes;
    info.groupcode = room->groupcode;
    card.roomInfo = info;
    return card;
}

}  // namespace chat_list_view_detail

using namespace chat_list_view_detail;

// The rows of the room list: one card per room, painted by the kit's delegate.
class ChatListRowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    // notices: per row, the briefing notice under a project room's card
    // (invalid: none); shorter than rooms means none for the rest.
    void setRows(QList<KorvChatDataPtr> rooms, QList<QVariant> notices = {}) {
        beginResetModel();
        _rooms = std::move(rooms);
        _notices = std::move(notices);
        _cards.clear();
        _cards.reserve(_rooms.size());
        for (const auto& chat : _rooms) _cards << cardFor(*chat);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(_cards.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= _cards.size()) return {};
        const KorvListCardConfig& card = _cards[index.row()];
        if (role == lib_korv_ui::KorvListCardDelegate::kConfigRole) return QVariant::fromValue(card);
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return card.title;
        if (role == project_room_notice::BriefingNoticeRowDelegate::kNoticeRole) return _notices.value(index.row());
        return {};
    }
    KorvChatDataPtr chatAt(int row) const { return row >= 0 && row < _rooms.size() ? _rooms[row] : nullptr; }
    const KorvListCardConfig* cardAt(int row) const { return row >= 0 && row < _cards.size() ? &_cards[row] : nullptr; }

private:
    QList<KorvChatDataPtr> _rooms;
    QList<KorvListCardConfig> _cards;
    QList<QVariant> _notices;
};

// ------------------------------------------------------------------ set-up

KorvChatListView::KorvChatListView(GroupMain group, KORVROOMTYPE roomType, bool announcePresence, QWidget* parent)
    : QWidget(parent), _group(std::move(group)), _roomType(roomType), _announcePresence(announcePresence) {
    setObjectName(QStringLiteral("KorvChatListView"));
    setFocusPolicy(Qt::StrongFocus);
    if (korv::AppSettings::isDesktopPlatform()) {
        auto handler = std::make_shared<MultiWindowHandlerHub::ScreenHandler::element_type>(
            [](const WindowCaller& caller, const QString& method, const korv::Json& args) -> QCoro::Task<korv::Json> {
                const std::optional<QString> text = chatListSubWindowData(caller, method, args);
                co_return text ? korv::Json(text->toStdString()) : korv::Json();
            });
        MultiWindowHandlerHub::instance().setScreenHandler(handler);
        _subWindowHandler = handler;
    }
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);

    _list = new QListView(this);
    _list->setObjectName(QStringLiteral("chatRoomList"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setUniformItemSizes(false);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setSelectionMode(QAbstractItemView::SingleSelection);
    _list->setContextMenuPolicy(Qt::CustomContextMenu);
    _model = new ChatListRowsModel(this);
    _list->setModel(_model);
    // The kit's room card, with the briefing notice under project rooms.
    _list->setItemDelegate(new project_room_notice::BriefingNoticeRowDelegate(_list));
    _list->viewport()->installEventFilter(this);
    _list->installEventFilter(this);
    connect(_list, &QListView::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = _list->indexAt(pos);
        const QPoint global = _list->viewport()->mapToGlobal(pos);
        if (!index.isValid()) {
            showEmptyAreaMenu(global);
            return;
        }
        if (const KorvChatDataPtr chat = _model->chatAt(index.row())) {
            korv::runDetached(showRoomContextMenu(chat, global), "CHATLIST.roomMenu");
        }
    });

    {
        QPointer<KorvChatListView> self(this);
        _audienceListener = AudienceProfileStore::instance().addListener([self] {
            if (self) self->onAudiencePolicyChanged();
        });
    }
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    loadPersistedSelectedTag();
    connect(&session, &KORV_INTERFACE_PROVIDER::changed, this, [this] {
        korv::runDetached(refresh(), "CHATLIST.refresh");
    });
    // A badge change redraws without the place test (only the launch holds it back).
    connect(&Badgeprovider::instance(), &Badgeprovider::changed, this, [this] {
        auto& provider = KORV_INTERFACE_PROVIDER::instance();
        if (provider.isAppLaunchProcessing()) return;
        provider.getAllChatData();
        redraw();
    });
    connect(&KORV_SOCKETSERVICE_PROVIDER::instance(), &KORV_SOCKETSERVICE_PROVIDER::changed, this,
            [this] { korv::runDetached(onDataReceived(), "CHATLIST.onDataReceived"); });
    connect(&korv::Connectivity::instance(), &korv::Connectivity::changed, this, [this] {
        const QStringList kinds = korv::Connectivity::instance().kinds();
        if (kinds == _lastConnectivity) return;
        _lastConnectivity = kinds;
        korv::runDetached(updateConnectionStatus(kinds), "CHATLIST.connectivity");
    });
    _lastConnectivity = korv::Connectivity::instance().kinds();
    connect(&AppLifecycleSource::platform(), &AppLifecycleSource::stateChanged, this, [this](AppLifecycleState state) {
        if (state == AppLifecycleState::resumed) korv::runDetached(onResumed(), "CHATLIST.resumed");
    });

    const auto records = session.getUserGroup(_group.groupCode);
    if (!records.isEmpty()) KORV_GROUP_PROVIDER::instance().setCurrentGroup(records.first());
    korv::runDetached(
        [](GroupMain g, User me) -> QCoro::Task<void> {
            try {
                co_await KORV_INTERFACE_PROVIDER::instance().updateLoginUserInfo(std::move(g), std::move(me));
            } catch (const std::exception& e) {
                qaivDebugPrint(QStringLiteral("[CHATLIST] updateLoginUserInfo 실패: ") + QString::fromUtf8(e.what()));
            }
        }(_group, session.loginUserInfo()),
        "CHATLIST.updateLoginUserInfo");
    _searched = chat_list_rooms::baseList(_roomType, _group.groupCode);
    rebuildChrome();
}

KorvChatListView::~KorvChatListView() {
    AudienceProfileStore::instance().removeListener(_audienceListener);
    if (_subWindowHandler) {
        MultiWindowHandlerHub::instance().clearScreenHandler(_subWindowHandler);
    }
    qaivDebugPrint(_roomType == KORVROOMTYPE::public_ ? QStringLiteral("우리의 방 리스트 dispose")
                                                      : QStringLiteral("나만의 방 리스트 dispose"));
    // Switching between the two chat tabs keeps this screen; it goes away
    // only when the user leaves the group home.
    screen_presence::leaveToGroupList(QStringLiteral("CHATLIST.dispose"),
                                      QStringLiteral("[CHATLIST_DISPOSE] exit signal 실패: "));
}

bool KorvChatListView::isCurrentLocation() {
    const korv::Json& place = KORV_SOCKETSERVICE_PROVIDER::instance().presenceSignal;
    const QString room = korv::json::textForm(place, "roomcode", QString());
    return room == QLatin1String("public_chatlist") || room == QLatin1String("personal_chatlist");
}

void KorvChatListView::setRoomType(KORVROOMTYPE scope) {
    if (scope == _roomType) return;
    const KORVROOMTYPE previous = _roomType;
    _roomType = scope;
    onRoomTypeSwitched(previous);
    redraw();
}

void KorvChatListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_firstFrameDone) return;
    _firstFrameDone = true;
    QTimer::singleShot(0, this, [this] { firstFrame(); });
}

void KorvChatListView::firstFrame() {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    chatListWidgetSetup(_searched);
    session.completeChatListReady();
    redraw();
    NotificationsProvider::setContext(this);
    if (_announcePresence) {
        korv::runDetached(sendInitialSignalToServer(QStringLiteral("chat_list init")), "CHATLIST.arrival");
    }
    QPointer<KorvChatListView> self(this);
    korv::runDetached(
        [](QPointer<KorvChatListView> view) -> QCoro::Task<void> {
            if (!view) co_return;
            try {
                co_await view->refreshList();
            } catch (const std::exception& e) {
                qaivDebugPrint(QStringLiteral("[CHATLIST] _refreshList 실패: ") + QString::fromUtf8(e.what()));
            }
        }(self),
        "CHATLIST.refreshList");
    startTimer();
    Badgeprovider::instance().updateBddgeCount(QStringLiteral("chat_list fn init()"));
    checkNetworkState();
}

// ------------------------------------------------------------------ live updates

namespace chat_list_view_detail {
const QSet<QString>& refreshingTasks() {
    static const QSet<QString> tasks{
        QStringLiteral("TASK_UPDATE_GROUPINFO"),  QStringLiteral("TASK_CREATE_GROUPINFO"),
        QStringLiteral("TASK_REMOVE_GROUPINFO"),  QStringLiteral("TASK_NOTICE_REGSTRATION"),
        QStringLiteral("TASK_NOTICE_DISABLE"),    QStringLiteral("TASK_NOTICE_DELETED"),
        QStringLiteral("TASK_UPDATE_USERINFO"),   QStringLiteral("TASK_UPDATE_ROOMINFO")};
    return tasks;
}
}  // namespace chat_list_view_detail

QCoro::Task<void> KorvChatListView::onDataReceived() {
    if (!isCurrentLocation() || isChatRoomMounted()) co_return;
    auto& link = KORV_SOCKETSERVICE_PROVIDER::instance();
    QPointer<KorvChatListView> self(this);
    const QString trigger = link.shouldExecFunction_ChatInterface_Trigger;
    if (!trigger.isEmpty()) {
        qaivDebugPrint(QStringLiteral("KorvChatListViewState._onDataReceived() ") + trigger);
        const auto fetchThen = [self](std::function<void()> after) {
            korv::runDetached(
                [](QPointer<KorvChatListView> view, std::function<void()> next) -> QCoro::Task<void> {
                    if (!view) co_return;
                    co_await view->messageUpdate();
                    if (view) next();
                }(self, std::move(after)),
                "CHATLIST.trigger");
        };
        const auto recountAndRefresh = [self] {
            if (!self) return;
            Badgeprovider::instance().updateBddgeCount(QStringLiteral("updateBadgeCountFunctionHandler"));
            korv::runDetached(self->refresh(), "CHATLIST.trigger.refresh");
        };
        if (trigger == QLatin1String("NEW_CHAT_ROOM")) {
            fetchThen([self, recountAndRefresh] {
                if (self) self->updateSearchedChatDrivers(QStringLiteral("NEW_CHAT_ROOM"));
                recountAndRefresh();
            });
        } else if (trigger == QLatin1String("NEW_MESSAGE") || trigger == QLatin1String("NEW_MY_MESSAGE") ||
                   trigger == QLatin1String("NEW_MESSAGE_ALREDYREAD")) {
            fetchThen(recountAndRefresh);
        } else if (trigger == QLatin1String("INCOMMING")) {
            try {
                const korv::Json frame = link.lastReceivedSignal;
                const QString code = korv::json::textForm(frame, "connectionCode", QString());
                if (code != QLatin1String("mic")) {
                    qaivDebugSOCKET(QStringLiteral("[TRIGGER-STALE] chatlist INCOMMING dropped (payload code=") + code +
                                    QLatin1Char(')'));
                } else {
                    co_await korv::sleepFor(this, std::chrono::milliseconds(150));
                    const QString room = korv::json::textForm(frame, "roomcode", QString());
                    if (!room.isEmpty()) {
                        korv::runDetached(
                            [](QPointer<KorvChatListView> view, QString roomCode) -> QCoro::Task<void> {
                                auto& session = KORV_INTERFACE_PROVIDER::instance();
                                co_await session.update_ChatData_LastRead_ByRoomCode(roomCode, session.loginUserInfo().userCode);
                                Badgeprovider::instance().updateBddgeCount(QStringLiteral("chatList _onDataReceived()"));
                                if (!view) co_return;
                                co_await view->messageUpdate();
                                if (!view) co_return;
                                Badgeprovider::instance().updateBddgeCount(QStringLiteral("updateBadgeCountFunctionHandler"));
                                co_await view->refresh();
                            }(self, room),
                            "CHATLIST.incoming");
                    }
                }
            } catch (const std::exception& e) {
                qaivDebugPrint(QStringLiteral("KorvChatListViewState._onDataReceived().INCOMMING ") + QString::fromUtf8(e.what()));
            }
        } else if (trigger == QLatin1String("MESSAGE_EDITED") || trigger == QLatin1String("MESSAGE_DELETED") ||
                   trigger == QLatin1String("MESSAGE_PROTECTED")) {
            redraw();
        }
        qaivDebugPrint(trigger + QStringLiteral(": IN CHATLIST"));
        link.setShouldExecFunction_ChatInterface_Trigger(QString());
    }
    const QString task = link.shouldExecFunction_Task_Trigger;
    if (!task.isEmpty()) {
        if (chat_list_view_detail::refreshingTasks().contains(task) && self) {
            korv::runDetached(refresh(), "CHATLIST.task.refresh");
        }
        qaivDebugPrint(task + QStringLiteral(": IN CHATLIST"));
        link.shouldExecFunction_Task_Trigger.clear();
    }
}

bool KorvChatListView::refetchesOnConnectivity(const QStringList& kinds) {
    // Any link that came up catches up, Ethernet and VPN included; only "none" does not.
    return !kinds.isEmpty() && kinds.first() != QLatin1String("none");
}

QCoro::Task<void> KorvChatListView::updateConnectionStatus(QStringList kinds) {
    if (!isCurrentLocation() || !refetchesOnConnectivity(kinds)) co_return;
    co_await messageUpdate();
    Badgeprovider::instance().updateBddgeCount(QStringLiteral("KorvChatListView.updateConnectionStatus()"));
}

QCoro::Task<void> KorvChatListView::onResumed() {
    const QStringList kinds = korv::Connectivity::instance().kinds();
    if (kinds.isEmpty() || kinds.first() == QLatin1String("none")) co_return;
    QPointer<KorvChatListView> self(this);
    korv::runDetached(
        [](QPointer<KorvChatListView> view) -> QCoro::Task<void> {
            if (!view) co_return;
            const QList<ChatMessagePtr> fresh = co_await view->messageUpdate();
            if (fresh.isEmpty()) co_return;
            Badgeprovider::instance().updateBddgeCount(QStringLiteral("chat_list resumed"));
            if (view) view->redraw();
        }(self),
        "CHATLIST.resumed.fetch");
    redraw();
}

void KorvChatListView::checkNetworkState() {
    if (_networkAlertShown) return;
    const QStringList kinds = korv::Connectivity::instance().kinds();
    if (!kinds.isEmpty() && kinds.first() != QLatin1String("none")) return;
    _networkAlertShown = true;
    QPointer<KorvChatListView> self(this);
    showKorvAdaptiveAlert(this, chatListLabel("network_error_title"), chatListLabel("no_network_found_so_data"), [self] {
        if (self) self->_networkAlertShown = false;
    });
}

// ------------------------------------------------------------------ tags and search

std::optional<QString> KorvChatListView::selectedTag() const {
    return _roomType == KORVROOMTYPE::public_ ? _selectedTagOurs : _selectedTagMine;
}

void KorvChatListView::setSelectedTag(std::optional<QString> tag) {
    const QString stored = tag.value_or(QString());
    if (_roomType == KORVROOMTYPE::public_) {
        _selectedTagOurs = tag;
        setKorvPreferString(QStringLiteral("chatlist_selected_tag_ours"), _group.groupCode, QString(), stored);
    } else {
        _selectedTagMine = tag;
        setKorvPreferString(QStringLiteral("chatlist_selected_tag_mine"), _group.groupCode, QString(), stored);
    }
    _lastTagScope = _roomType;
}

void KorvChatListView::loadPersistedSelectedTag() {
    _lastTagScope.reset();
    const QString ours = getKorvPreferString(QStringLiteral("chatlist_selected_tag_ours"), _group.groupCode, QString(), QString());
    const QString mine = getKorvPreferString(QStringLiteral("chatlist_selected_tag_mine"), _group.groupCode, QString(), QString());
    if (ours.isEmpty() && mine.isEmpty()) {
        const QString older = getKorvPreferString(QStringLiteral("chatlist_selected_tag"), _group.groupCode, QString(), QString());
        if (!older.isEmpty()) {
            _selectedTagOurs = older;
            _selectedTagMine = older;
            setKorvPreferString(QStringLiteral("chatlist_selected_tag_ours"), _group.groupCode, QString(), older);
            setKorvPreferString(QStringLiteral("chatlist_selected_tag_mine"), _group.groupCode, QString(), older);
            return;
        }
    }
    _selectedTagOurs = ours.isEmpty() ? std::nullopt : std::optional<QString>(ours);
    _selectedTagMine = mine.isEmpty() ? std::nullopt : std::optional<QString>(mine);
}

void KorvChatListView::onRoomTypeSwitched(KORVROOMTYPE previous) {
    if (!readTagIntegratedMode() || _lastTagScope != previous) return;
    const std::optional<QString> carried = previous == KORVROOMTYPE::public_ ? _selectedTagOurs : _selectedTagMine;
    if (!carried) return;
    if (!chat_list_rooms::tagsOf(chat_list_rooms::scopeChats(_roomType, _group.groupCode)).contains(*carried)) return;
    if (selectedTag() == carried) return;
    const std::optional<KORVROOMTYPE> keep = _lastTagScope;
    setSelectedTag(carried);
    _lastTagScope = keep;
}

QMap<QString, int> KorvChatListView::visibleTagCounts() const {
    return chat_list_rooms::visibleTagCounts(chat_list_rooms::scopeChats(_roomType, _group.groupCode));
}

QMap<QString, int> KorvChatListView::unreadCountsByTag() const {
    return chat_list_rooms::unreadCountsByTag(chat_list_rooms::scopeChats(_roomType, _group.groupCode));
}

int KorvChatListView::totalUnreadInScope() const {
    return chat_list_rooms::totalUnread(chat_list_rooms::scopeChats(_roomType, _group.groupCode));
}

QString KorvChatListView::searchText() const { return _searchField ? _searchField->text() : QString(); }

void KorvChatListView::setSearchText(const QString& text) {
    if (!_searchField) setSearchVisible(true);
    _searchField->setText(text);
}

void KorvChatListView::setSearchVisible(bool visible) {
    if (visible == _searchVisible && (!visible || _searchField)) return;
    _searchVisible = visible;
    if (!visible && _searchField) {
        const QSignalBlocker quiet(_searchField);
        _searchField->clear();
    }
    rebuildChrome();
    updateSearchedChatDrivers(QStringLiteral("onSearchEvent()"));
    if (visible && _searchField) _searchField->setFocus();
}

void KorvChatListView::setRoomListExpanded(bool expanded) {
    _expanded = expanded;
    chatListWidgetSetup(_searched);
}

void KorvChatListView::updateSearchedChatDrivers(const QString& reason) {
    Q_UNUSED(reason)
    if (!isCurrentLocation() && !KORV_INTERFACE_PROVIDER::instance().autoNavigationFlag()) return;
    QList<KorvChatDataPtr> list = chat_list_rooms::search(chat_list_rooms::baseList(_roomType, _group.groupCode), searchText());
    if (const std::optional<QString> tag = selectedTag()) list = chat_list_rooms::filterByTag(list, *tag, visibleTagCounts());
    _searched = list;
    chatListWidgetSetup(_searched);
}

void KorvChatListView::onAudiencePolicyChanged() {
    AudienceTargets::clearStartCache();
    redraw();
}

void KorvChatListView::redraw() { updateSearchedChatDrivers(QStringLiteral("build()")); }

// ------------------------------------------------------------------ drawing

void KorvChatListView::chatListWidgetSetup(const QList<KorvChatDataPtr>& list) {
    if (!KORV_INTERFACE_PROVIDER::instance().isLoginState()) return;
    ++_setupCount;
    for (const auto& chat : list) {
        if (const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr) room->memberSetupCompletion();
    }
    _shown = chat_list_rooms::displayOrder(list);
    // Leaving the group made group "0" current: a late redraw must not undo it.
    const auto records = KORV_INTERFACE_PROVIDER::instance().getUserGroup(_group.groupCode);
    if (!records.isEmpty() && !_isLeavingGroup) KORV_GROUP_PROVIDER::instance().setCurrentGroup(records.first());
    // ---- project rooms: a notice under each room with an unread briefing.
    QList<QVariant> notices;
    if (_expanded) {
        const User& viewer = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
        for (const auto& chat : _shown) {
            const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
            notices << (room && project_room_notice::showsBriefingNotice(*room, viewer)
                            ? QVariant::fromValue(_briefingNotices.build(*room, project_room_notice::reduceMotionRequested()))
                            : QVariant());
        }
    }
    _model->setRows(_expanded ? _shown : QList<KorvChatDataPtr>{}, std::move(notices));
    rebuildChrome();
}

void KorvChatListView::rebuildChrome() {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    if (_searchRow && !_searchVisible) {
        _column->removeWidget(_searchRow);
        delete _searchRow;
        _searchRow = nullptr;
        _searchField = nullptr;
    }
    if (_separator) {
        _column->removeWidget(_separator);
        delete _separator;
        _separator = nullptr;
    }
    _column->removeWidget(_list);

    lib_korv_ui::KorvNavigationBarOptions options;
    options.addtional_unread_count = 0;
    QPointer<KorvChatListView> self(this);
    options.onCloseEvent = [self] {
        if (self) QTimer::singleShot(0, self, [self] { self->leaveGroup(); });
    };
    options.onSearchEvent = [self] {
        if (self) QTimer::singleShot(0, self, [self] { self->setSearchVisible(!self->_searchVisible); });
    };
    options.onSettingEvent = [self] {
        if (self) QTimer::singleShot(0, self, [self] { self->openSettings(); });
    };
    const bool ours = _roomType == KORVROOMTYPE::public_;
    // Starting a chat: personal rooms only, and only with someone to reach.
    const bool makeChat = !ours && AudienceTargets::hasAnyoneToStart(_group);
    if (makeChat) {
        options.onMakeChatEvent = [self] {
            if (self) QTimer::singleShot(0, self, [self] { self->createRoom(); });
        };
    }
    const auto barType =
        ours ? lib_korv_ui::KorvAppBarType::publicchatlist_home : lib_korv_ui::KorvAppBarType::personalchatlist_home;
    if (!_bar || _bar->type() != barType) {
        delete _bar;
        _bar = new lib_korv_ui::KorvNavigationBar(barType, chatListLabel(ours ? "public_chatlist" : "personal_chatlist"), options,
                                                  this);
        _column->insertWidget(0, _bar);
    } else if (makeChat != _makeChatOffered) {
        _bar->setOptions(options);
    }
    _makeChatOffered = makeChat;

    const User& me = session.loginUserInfo();
    lib_korv_ui::KorvUserProfileCardConfig profile;
    profile.name = me.userName;
    profile.description = me.userDesc;
    profile.imageUrl = me.userImage;
    if (!_profile) {
        _profile = new lib_korv_ui::KorvUserProfileCard(profile, this);
        _column->insertWidget(1, _profile);
    } else {
        _profile->setConfig(profile);
    }
    // The attendance entry over the profile area (phone builds, R&D staff).
    const bool attendance = bleAttendanceEntryVisible();
    if (attendance && !_attendanceButton) {
        _attendanceButton = new QToolButton(_profile);
        _attendanceButton->setObjectName(QStringLiteral("chatListAttendance"));
        connect(_attendanceButton, &QToolButton::clicked, this,
                [this] { korv::runDetached(openAttendance(), "chat list attendance"); });
    }
    if (_attendanceButton) {
        _attendanceButton->setText(bleAttendanceEntryLabel());
        _attendanceButton->setToolTip(bleAttendanceEntryTooltip());
        _attendanceButton->adjustSize();
        _attendanceButton->move(16, 24);
        _attendanceButton->setVisible(attendance);
        _attendanceButton->raise();
    }

    if (_searchVisible && !_searchRow) {
        _searchRow = new QWidget(this);
        _searchRow->setObjectName(QStringLiteral("chatListSearchRow"));
        auto* row = new QHBoxLayout(_searchRow);
        row->setContentsMargins(16, 4, 8, 4);
        _searchField = new QLineEdit(_searchRow);
        _searchField->setObjectName(QStringLiteral("chatListSearchField"));
        _searchField->setPlaceholderText(chatListLabel("search_chatroom_hint"));
        _searchField->setClearButtonEnabled(true);
        _searchField->setMinimumHeight(36);
        connect(_searchField, &QLineEdit::textChanged, this,
                [this] { updateSearchedChatDrivers(QStringLiteral("_handleTextChanged()")); });
        row->addWidget(_searchField, 1);
        auto* close = new QToolButton(_searchRow);
        close->setObjectName(QStringLiteral("chatListSearchClose"));
        close->setText(QStringLiteral("✕"));
        close->setAutoRaise(true);
        close->setAccessibleName(chatListLabel("close"));
        connect(close, &QToolButton::clicked, this, [this] { setSearchVisible(false); });
        row->addWidget(close);
    }
    if (_searchRow && _column->indexOf(_searchRow) < 0) _column->insertWidget(2, _searchRow);

    QWidget* strip = nullptr;
    const QMap<QString, int> tagCounts = visibleTagCounts();
    if (_expanded && !tagCounts.isEmpty()) {
        KorvCategoryChipStripConfig config;
        config.categories = tagCounts.keys();
        std::sort(config.categories.begin(), config.categories.end());
        const std::optional<QString> tag = selectedTag();
        config.selected = tag && tagCounts.contains(*tag) ? tag : std::nullopt;
        config.counts = unreadCountsByTag();
        config.showAll = true;
        config.allLabel = chatListLabel("tag_filter_all");
        config.allCount = totalUnreadInScope();
        config.accent = lib_korv_ui::KorvTheme::current().onSurfaceAt(0.6);
        config.hasAction = true;
        config.actionIcon = QStringLiteral("settings");
        auto* chips = new KorvCategoryChipStrip(config);
        chips->setObjectName(QStringLiteral("chatListTagStrip"));
        chips->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        chips->setFrameShape(QFrame::NoFrame);
        chips->viewport()->setAutoFillBackground(false);
        if (QWidget* row = chips->widget()) row->setAutoFillBackground(false);
        connect(chips, &KorvCategoryChipStrip::selectionRequested, this,
                [this](const std::optional<QString>& category) {
                    const std::optional<QString> current = selectedTag();
                    setSelectedTag(category && current == category ? std::nullopt : category);
                    QTimer::singleShot(0, this, [this] { updateSearchedChatDrivers(QStringLiteral("tagSelected")); });
                });
        connect(chips, &KorvCategoryChipStrip::actionTapped, this, [this] {
            QTimer::singleShot(0, this, [this] { korv::runDetached(openTagAdmin(), "CHATLIST.tagAdmin"); });
        });
        strip = chips;
    }
    lib_korv_ui::KorvGroupSeparater section;
    section.type = lib_korv_ui::GroupSeparatorType::chat;
    section.count = static_cast<int>(_shown.size());
    section.expanded = _expanded;
    section.group_name = _group.groupName;
    section.extraBelow = strip;
    QPointer<KorvChatListView> guard(this);
    section.onFold = [guard] {
        if (guard) guard->setRoomListExpanded(!guard->_expanded);
    };
    _separator = new KorvSectionSeparatorWidget(section, this);
    _separator->setObjectName(QStringLiteral("chatListSeparator"));
    _column->addWidget(_separator);
    _column->addWidget(_list, 1);
    _list->setVisible(true);
}

// ------------------------------------------------------------------ loading

QCoro::Task<void> KorvChatListView::refresh() {
    if (!isCurrentLocation()) co_return;
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    if (session.isAppLaunchProcessing()) co_return;
    NotificationsProvider::setContext(this);
    session.getAllChatData();
    redraw();
}

QCoro::Task<QList<ChatMessagePtr>> KorvChatListView::messageUpdate() {
    if (!isCurrentLocation()) co_return QList<ChatMessagePtr>{};
    const QString room = korv::json::textForm(KORV_SOCKETSERVICE_PROVIDER::instance().presenceSignal, "roomcode", QString());
    co_return co_await KORV_INTERFACE_PROVIDER::instance().messageUpdate(room + QStringLiteral(".messageUpdate()"));
}

QCoro::Task<void> KorvChatListView::refreshList() {
    QPointer<KorvChatListView> self(this);
    const LocalDataFence fence;
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    auto& groups = KORV_GROUP_PROVIDER::instance();
    const QString myGroup = session.loginUserInfo().groupCode;
    co_await session.set_UserGroups_And_Update_UserPool(session.getUserGroup(myGroup), true);
    if (!self || fence.stale()) co_return;
    co_await updateRoomInfoFromServer();
    if (!self || fence.stale()) co_return;
    const auto records = session.getUserGroup(_group.groupCode);
    if (!records.isEmpty()) groups.setCurrentGroup(records.first());
    co_await session.ensureGroupMembersLoaded(myGroup);
    if (!self || fence.stale()) co_return;
    KORV_GROUP_PROVIDER::BulkOptions bulk;
    bulk.desc = QStringLiteral("_refreshList()");
    bulk.groupCode = myGroup;
    co_await groups.getGroupMemberListBulk(bulk);
    if (!self || fence.stale()) co_return;
    const auto current = groups.fnCurrentGroupInfo();
    if (current) co_await session.updateLoginUserInfo(*current, session.loginUserInfo());
    if (!self || fence.stale()) co_return;
    co_await messageUpdate();
    if (!self || fence.stale()) co_return;
    updateSearchedChatDrivers(QStringLiteral("KorvChatListViewState._refreshList()"));
    session.getAllChatData();
    co_await refresh();
    if (!self) co_return;
    Badgeprovider::instance().updateBddgeCount(QStringLiteral("updateBadgeCountFunctionHandler"));
    co_await sendInitialSignalToServer(QStringLiteral("self"));
}

QCoro::Task<void> KorvChatListView::updateRoomInfoFromServer() {
    QPointer<KorvChatListView> self(this);
    const LocalDataFence fence;
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const QString groupCode = _group.groupCode;
    const KORVROOMTYPE scope = _roomType;
    RoomStructureOptions options;
    options.groupCode = groupCode;
    const qint64 downloadsBefore = roomStructureDownloadSerial();
    co_await getRoomStructure(session.loginUserInfo().userCode, options);
    if (fence.stale()) co_return;
    // Only a download of this group that succeeded during this call may show
    // that a room is gone; an earlier one knew nothing of rooms made since.
    const bool downloaded = roomStructureDownloadSerial() != downloadsBefore && roomStructureDownloadCovered(groupCode);

    const bool ours = scope == KORVROOMTYPE::public_;
    QList<KorvChatDataPtr>& shared = ours ? session.publicUserChatData() : session.personalUserChatData();
    const QList<RoomMainPtr>& structureRooms = ours ? session.roomStructure().public_ : session.roomStructure().personal;
    QSet<QString> userGroups;
    for (const auto& g : KORV_GROUP_PROVIDER::instance().userGroups()) {
        if (g) userGroups.insert(g->groupCode);
    }
    QSet<QString> inStructure;
    for (const auto& room : structureRooms) {
        if (room) inStructure.insert(room->roomcode);
    }

    // Stale rooms: only after a download of this group succeeded, so an
    // offline start or a failed download never removes a room.
    QStringList stale;
    if (downloaded) {
        for (const auto& chat : shared) {
            const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
            if (!room || room->groupcode != groupCode || room->isPendingServerRoom()) continue;
            if (!inStructure.contains(room->roomcode) && userGroups.contains(room->groupcode)) stale << room->roomcode;
        }
    }
    for (const QString& code : stale) {
        QList<KorvChatDataPtr>& list = ours ? session.publicUserChatData() : session.personalUserChatData();
        const auto it = std::find_if(list.begin(), list.end(), [&](const KorvChatDataPtr& c) {
            const RoomMainPtr room = c ? c->getRoomInfo() : nullptr;
            return room && room->roomcode == code;
        });
        if (it == list.end()) continue;
        const KorvChatDataPtr chat = *it;
        co_await chat->removeChatData();
        if (fence.stale()) co_return;
        list.removeOne(chat);
    }

    // Rooms to add: the structure's rooms of the user's groups without a context.
    QList<RoomMainPtr> toAdd;
    for (const auto& room : structureRooms) {
        if (!room || !userGroups.contains(room->groupcode)) continue;
        const bool held = std::any_of(shared.begin(), shared.end(), [&](const KorvChatDataPtr& c) {
            const RoomMainPtr r = c ? c->getRoomInfo() : nullptr;
            return r && r->roomcode == room->roomcode && (!ours || r->groupcode == groupCode);
        });
        if (!held) toAdd << room;
    }
    const QString myCode = session.loginUserInfo().userCode;
    const auto completion = [&] {
        if (!self) return;
        _searched = chat_list_rooms::scopeChats(_roomType, _group.groupCode);
        redraw();
    };
    for (const RoomMainPtr& room : toAdd) {
        QList<ChatMessagePtr> messages;
        for (const auto& message : session.chatMessagePool().roomMessages(room->roomcode)) messages << message;
        if (messages.isEmpty()) {
            try {
                KorvDatabaseHelper* db = session.databaseHelper();
                if (!db) throw std::runtime_error("no local database");
                const std::optional<KorvDatabaseHelper::Row> row = co_await db->loadNewestMessageRow(room->roomcode);
                if (row) messages = parseChatMessages(std::vector<korv::Json>{*row});
            } catch (const std::exception& e) {
                qaivDebugPrint(QStringLiteral("chatList DB fallback error: ") + QString::fromUtf8(e.what()));
            }
            if (fence.stale()) co_return;
        }
        messages.removeIf([&](const ChatMessagePtr& m) { return m && m->isBlocked && m->usercode != myCode; });
        KorvChatData::Init init;
        init.groupCode = room->groupcode;
        init.roomInfo = room;
        init.messages = messages;
        init.roomType = room->roomtype;
        const KorvChatDataPtr chat = KorvChatData::create(std::move(init));
        room->memberSetupCompletion();
        if (room->roomtype == QLatin1String("1")) {
            session.addChatDataInPublic(chat, true);
        } else if (room->roomtype == QLatin1String("2")) {
            session.addChatDataInPersonal(chat, true);
        }
        QObject* context = self ? static_cast<QObject*>(self.data()) : korv::processContext();
        co_await korv::yieldToEventLoop(context);
        if (fence.stale()) co_return;
        completion();
    }
    completion();
}

QCoro::Task<void> KorvChatListView::sendInitialSignalToServer(QString description) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    if (isChatRoomMounted()) {
        qaivDebugSOCKET(QStringLiteral("[PRESENCE] chat_list presence skipped — room mounted v2Room=") +
                        session.activeRoomCode() + QStringLiteral(" desc=") + description);
        co_return;
    }
    if (session.autoNavigationFlag()) co_return;
    QPointer<KorvChatListView> self(this);
    const QString groupCode = _group.groupCode;
    const QString place = scopeCode(_roomType);
    if (session.loginUserInfo().groupCode != groupCode) {
        const auto records = session.getUserGroup(groupCode);
        if (!records.isEmpty() && records.first()->groupCode != QLatin1String("0")) {
            KORV_GROUP_PROVIDER::instance().setCurrentGroup(records.first());
            co_await session.updateLoginUserInfo(*records.first(), session.loginUserInfo());
        }
    }
    korv::Json signal = screen_presence::placeSignal(groupCode, place, description);
    KORV_SOCKETSERVICE_PROVIDER::instance().presenceSignal = signal;
    co_await screen_presence::send(std::move(signal), description);
}

QCoro::Task<void> KorvChatListView::comebackFromCIF(QString value, std::optional<QString> fromRoomCode) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    if (isChatRoomMounted()) {
        const auto location = currentActiveChatRoomLocation();
        if (location && location->value(QStringLiteral("roomcode")) != fromRoomCode.value_or(QString())) {
            qaivDebugPrint(QStringLiteral("comeback_From_CIF skipped — active room ") + location->value(QStringLiteral("roomcode")) +
                           QStringLiteral(" (from=") + fromRoomCode.value_or(QStringLiteral("-")) +
                           QStringLiteral(" value: ") + value + QLatin1Char(')'));
            co_return;
        }
    }
    qaivDebugPrint(QStringLiteral("comeback_From_CIF value: ") + value);
    _isNavigating = false;
    session.setAutoNavigationFlag(false);
    NotificationsProvider::setContext(this);
    korv::Json& place = KORV_SOCKETSERVICE_PROVIDER::instance().presenceSignal;
    if (!place.is_object()) place = korv::Json::object();
    place["roomcode"] = scopeCode(_roomType).toStdString();
    updateSearchedChatDrivers(QStringLiteral("comeback_From_CIF"));
    QPointer<KorvChatListView> self(this);
    try {
        co_await sendInitialSignalToServer(QStringLiteral("comeback_From_CIF"));
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[comeback_From_CIF] arrival signal 실패: ") + QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    co_await updateRoomInfoFromServer();
    if (!self) co_return;
    co_await refresh();
    if (!self) co_return;
    Badgeprovider::instance().updateBddgeCount(QStringLiteral("updateBadgeCountFunctionHandler"));
}

void KorvChatListView::startTimer() {
    if (_refreshTimer && _refreshTimer->isActive()) return;
    if (!_refreshTimer) {
        _refreshTimer = new QTimer(this);
        _refreshTimer->setInterval(60'000);
        connect(_refreshTimer, &QTimer::timeout, this, [this] { korv::runDetached(refresh(), "CHATLIST.timer"); });
    }
    _refreshTimer->start();
}

void KorvChatListView::stopTimer() {
    if (_refreshTimer) _refreshTimer->stop();
}

// ------------------------------------------------------------------ actions

QCoro::Task<void> KorvChatListView::afterScreenClosed(QString result, std::optional<QString> fromRoomCode) {
    QPointer<KorvChatListView> self(this);
    if (!self) co_return;
    redraw();
    startTimer();
    co_await comebackFromCIF(std::move(result), std::move(fromRoomCode));
}

void KorvChatListView::openRoomAt(int row) {
    const KorvChatDataPtr chat = _model->chatAt(row);
    if (!chat || _isNavigating) return;
    _isNavigating = true;
    stopTimer();
    QPointer<KorvChatListView> self(this);
    const RoomMainPtr room = chat->getRoomInfo();
    const QString roomCode = room ? room->roomcode : QString();
    const QString keyword = searchText();
    korv::runDetached(
        [](QPointer<KorvChatListView> view, KorvChatDataPtr c, KORVROOMTYPE scope, QString search,
           QString code) -> QCoro::Task<void> {
            QCoro::Task<QString> opened = ChatListRoutesSink::instance().openRoom(view, c, scope, search);
            if (view) view->_isNavigating = false;
            if (const RoomMainPtr r = c->getRoomInfo()) r->memberSetupCompletion();
            const QString result = co_await std::move(opened);
            if (!view) co_return;
            co_await view->afterScreenClosed(result, code);
        }(self, chat, _roomType, keyword, roomCode),
        "CHATLIST.openRoom");
}

void KorvChatListView::openMembersAt(int row) {
    const KorvChatDataPtr chat = _model->chatAt(row);
    if (!chat || _isNavigating) return;
    _isNavigating = true;
    stopTimer();
    QPointer<KorvChatListView> self(this);
    korv::runDetached(
        [](QPointer<KorvChatListView> view, KorvChatDataPtr c) -> QCoro::Task<void> {
            const QString result = co_await ChatListRoutesSink::instance().openMemberList(view, c);
            if (!view) co_return;
            view->_isNavigating = false;
            co_await view->afterScreenClosed(result, std::nullopt);
        }(self, chat),
        "CHATLIST.members");
}

void KorvChatListView::openSettings() {
    if (_isNavigating) return;
    _isNavigating = true;
    stopTimer();
    QPointer<KorvChatListView> self(this);
    korv::runDetached(
        [](QPointer<KorvChatListView> view) -> QCoro::Task<void> {
            const QString result = co_await ChatListRoutesSink::instance().openSettings(view);
            if (!view) co_return;
            view->_isNavigating = false;
            co_await view->afterScreenClosed(result, std::nullopt);
        }(self),
        "CHATLIST.settings");
}

void KorvChatListView::createRoom() {
    if (_isNavigating) return;
    _isNavigating = true;
    QPointer<KorvChatListView> self(this);
    auto group = std::make_shared<GroupMain>(_group);
    if (const auto current = KORV_GROUP_PROVIDER::instance().fnCurrentGroupInfo();
        current && current->groupCode == _group.groupCode) {
        group = current;
    }
    korv::runDetached(
        [](QPointer<KorvChatListView> view, std::shared_ptr<GroupMain> g) -> QCoro::Task<void> {
            KorvChatDataPtr made;
            try {
                made = co_await showCreateChatSheet(view, g);
            } catch (const std::exception& e) {
                qaivDebugPrint(QStringLiteral("CHATLIST.createRoom 실패: ") + QString::fromUtf8(e.what()));
            }
            if (!view) co_return;
            if (!made) {
                view->_isNavigating = false;
                co_return;
            }
            view->stopTimer();
            view->_isNavigating = false;
            const RoomMainPtr room = made->getRoomInfo();
            const QString code = room ? room->roomcode : QString();
            const QString result = co_await ChatListRoutesSink::instance().openNewRoom(view, made);
            if (!view) co_return;
            co_await view->afterScreenClosed(result, code);
        }(self, group),
        "CHATLIST.createRoom");
}

void KorvChatListView::leaveGroup() {
    if (_isLeavingGroup) return;
    _isLeavingGroup = true;
    qaivDebugPrint(QStringLiteral("DEBUG_나가기 이벤트"));
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const auto none = std::make_shared<GroupMain>(GroupMain::fromJson(
        korv::Json{{"groupcode", "0"}, {"groupname", ""}, {"groupdesc", ""}, {"groupimage", ""}, {"groupadmin", ""}}));
    KORV_GROUP_PROVIDER::instance().setCurrentGroup(none);
    QPointer<KorvChatListView> self(this);
    korv::runDetached(
        [](QPointer<KorvChatListView> view, GroupMain g, User me) -> QCoro::Task<void> {
            try {
                co_await KORV_INTERFACE_PROVIDER::instance().updateLoginUserInfo(std::move(g), std::move(me));
            } catch (const std::exception& e) {
                qaivDebugPrint(QStringLiteral("[CHATLIST] 나가기 updateLoginUserInfo 실패: ") + QString::fromUtf8(e.what()));
            }
            if (!view) co_return;
            view->_isLeavingGroup = false;
            Q_EMIT view->leaveGroupRequested();
        }(self, *none, session.loginUserInfo()),
        "CHATLIST.leave");
}

void KorvChatListView::showEmptyAreaMenu(QPoint globalPos) {
    QPointer<KorvChatListView> self(this);
    std::vector<lib_korv_ui::QaivPopupMenuItem> entries;
    lib_korv_ui::QaivPopupMenuItem refreshEntry;
    refreshEntry.label = chatListLabel("refresh");
    refreshEntry.icon = QStringLiteral("refresh");
    refreshEntry.action = [self] {
        lib_korv_ui::korvContextMenu().close();
        if (!self) return;
        korv::runDetached(self->refreshList(), "CHATLIST.menuRefresh");
    };
    entries.push_back(std::move(refreshEntry));
    korv::runDetached(lib_korv_ui::korvContextMenu().show(this, globalPos, std::move(entries)), "CHATLIST.emptyMenu");
}

QCoro::Task<void> KorvChatListView::showRoomContextMenu(KorvChatDataPtr chat, QPoint globalPos) {
    const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
    if (!room) co_return;
    using lib_korv_ui::buildKorvPopupMenuItem;
    const QColor blue = QColor::fromRgba(0xFF1E88E5);
    std::vector<lib_korv_ui::KorvPopupMenuEntry<QString>> entries;
    entries.push_back(buildKorvPopupMenuItem(QStringLiteral("label"), false, chatListLabel("chat_room_tag_setting"), QStringLiteral("tag")));
    entries.push_back(buildKorvPopupMenuItem(room->mute ? QStringLiteral("notifications_active") : QStringLiteral("notifications_off"),
                                             false, chatListLabel(room->mute ? "chat_unmute" : "call_mute"), QStringLiteral("mute"),
                                             room->mute ? std::optional<QColor>(blue) : std::nullopt));
    entries.push_back(buildKorvPopupMenuItem(QStringLiteral("push_pin"), false,
                                             chatListLabel(room->pined ? "chat_unpin_top" : "chat_pin_top"), QStringLiteral("pin"),
                                             room->pined ? std::optional<QColor>(blue) : std::nullopt));
    // The desktop form of the swipe action of my rooms.
    if (_roomType == KORVROOMTYPE::personal) {
        entries.push_back(buildKorvPopupMenuItem(QStringLiteral("logout"), false, chatListLabel("leave"), QStringLiteral("leave")));
    }
    // ---- outgoing messages: files into this room through the preview sheet.
    entries.push_back(buildKorvPopupMenuItem(QStringLiteral("attach_file"), false,
                                             korv_localization::getLocalizedLabel(QStringLiteral("chat_send_files")),
                                             QStringLiteral("sendFiles")));
    // ---- project rooms: the report page, for teachers.
    if (room->private_ == QLatin1String("4") &&
        KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userType == QLatin1String("1")) {
        entries.push_back(buildKorvPopupMenuItem(QStringLiteral("insights"), false, chatListLabel("chat_project_activity_report"),
                                                 QStringLiteral("report")));
    }
    entries.push_back(buildKorvPopupMenuItem(QStringLiteral("refresh"), true, chatListLabel("refresh"), QStringLiteral("refresh")));
    QPointer<KorvChatListView> self(this);
    QCoro::Task<std::optional<QString>> menu = lib_korv_ui::showKorvValueMenu(this, globalPos, std::move(entries));
    const std::optional<QString> chosen = co_await std::move(menu);
    if (!self || !chosen) co_return;
    if (*chosen == QLatin1String("tag")) {
        co_await openTagEditor(chat);
    } else if (*chosen == QLatin1String("mute")) {
        chat_room_actions::toggleRoomMute(chat);
        redraw();
    } else if (*chosen == QLatin1String("pin")) {
        chat_room_actions::toggleRoomPin(chat);
        redraw();
    } else if (*chosen == QLatin1String("leave")) {
        const bool left = co_await chat_room_actions::leaveRoom(this, chat);
        if (left && self) co_await refresh();
    } else if (*chosen == QLatin1String("refresh")) {
        co_await refreshList();
    } else if (*chosen == QLatin1String("sendFiles")) {
        co_await sendFilesToRoom(this, chat);
    } else if (*chosen == QLatin1String("report")) {
        co_await openProjectRoomReport(room, false);
    }
}

// ---- project rooms: the report page (the tab neither waits for it nor stops its timer).
QCoro::Task<void> KorvChatListView::openProjectRoomReport(RoomMainPtr room, bool openBriefing) {
    co_await project_room_entry::openProjectRoomReport(this, std::move(room), openBriefing, _group.type);
}

QSet<QString> KorvChatListView::allUserTags() const {
    QSet<QString> tags;
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    for (QList<KorvChatDataPtr>* list : {&session.publicUserChatData(), &session.personalUserChatData()}) {
        for (const auto& chat : *list) {
            const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
            if (!room || room->isDeleted || chat->groupCode != _group.groupCode) continue;
            tags.unite(QSet<QString>(room->tags.begin(), room->tags.end()));
        }
    }
    return tags;
}

QList<KorvChatDataPtr> KorvChatListView::tagAdminRooms() const {
    QList<KorvChatDataPtr> rooms;
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    for (const auto& chat : session.publicUserChatData()) {
        const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
        if (room && !room->isDeleted && chat->groupCode == _group.groupCode && room->roomtype == QLatin1String("1")) rooms << chat;
    }
    for (const auto& chat : session.personalUserChatData()) {
        const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
        if (!room || room->isDeleted) continue;
        const bool own = chat->groupCode == _group.groupCode && room->roomtype != QLatin1String("1");
        const bool memo = chat->groupCode == QLatin1String("0") && room->private_ == QLatin1String("1");
        if (own || memo) rooms << chat;
    }
    return rooms;
}

QCoro::Task<void> KorvChatListView::openTagAdmin() {
    QPointer<KorvChatListView> self(this);
    const auto current = KORV_GROUP_PROVIDER::instance().fnCurrentGroupInfo();
    TagAdminPage::SaveOne one = [](KorvChatDataPtr chat) -> QCoro::Task<void> {
        chat_room_actions::updataUserRoomPreference(chat);
        co_return;
    };
    TagAdminPage::SaveMany many = [](QList<KorvChatDataPtr> chats) -> QCoro::Task<void> {
        co_await chat_room_actions::updataUserRoomPreferenceBatch(std::move(chats));
    };
    auto* page = new TagAdminPage(tagAdminRooms(), std::move(one), std::move(many), selectedTag(),
                                  current ? current->type : GroupType::UNDEFINED);
    co_await ChatListRoutesSink::instance().showPage(page);
    if (self) updateSearchedChatDrivers(QStringLiteral("tagAdminBack"));
}

QCoro::Task<void> KorvChatListView::openAttendance() {
    QPointer<KorvChatListView> self(this);
    lib_korv_ui::selectionHaptic();
    stopTimer();
    auto* page = new BleScreen(korv::BleCentral::instance());
    co_await ChatListRoutesSink::instance().showPage(page);
    if (!self) co_return;
    startTimer();
    co_await comebackFromCIF(QString(), std::nullopt);
}

QCoro::Task<void> KorvChatListView::openTagEditor(KorvChatDataPtr chat) {
    const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
    if (!room) co_return;
    const QString userType = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userType;
    const UserType kind = userType == QLatin1String("1")   ? UserType::PRIMARY
                          : userType == QLatin1String("2") ? UserType::MEMBER
                                                           : UserType::ASSOCIATE;
    const auto current = KORV_GROUP_PROVIDER::instance().fnCurrentGroupInfo();
    const std::optional<GroupType> groupType = current ? std::optional<GroupType>(current->type) : std::nullopt;
    QPointer<KorvChatListView> self(this);
    std::function<QCoro::Task<void>(QStringList)> save = [self, chat](QStringList tags) -> QCoro::Task<void> {
        if (const RoomMainPtr r = chat->getRoomInfo()) r->tags = tags;
        chat_room_actions::updataUserRoomPreference(chat);
        if (self) self->updateSearchedChatDrivers(QStringLiteral("tagSaved"));
        co_return;
    };
    QCoro::Task<void> editor = showKorvTagEditor(this, groupType, std::move(save), room->roomname, room->tags,
                                                              allUserTags(), kind);
    co_await std::move(editor);
}

void KorvChatListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5) {
        korv::runDetached(refreshList(), "CHATLIST.F5");
        return;
    }
    if (event->matches(QKeySequence::Find)) {
        setSearchVisible(true);
        return;
    }
    if (event->key() == Qt::Key_Escape && _searchVisible) {
        setSearchVisible(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

bool KorvChatListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) return false;
        const QModelIndex index = _list->indexAt(mouse->position().toPoint());
        if (!index.isValid()) return false;
        const QRect cell = _list->visualRect(index);
        // ---- project rooms: the briefing notice opens the report on its briefing.
        if (project_room_notice::BriefingNoticeRowDelegate::noticeRect(cell, index).contains(mouse->position().toPoint())) {
            if (const KorvChatDataPtr chat = _model->chatAt(index.row())) {
                korv::runDetached(openProjectRoomReport(chat->getRoomInfo(), true), "CHATLIST.briefingNotice");
            }
            return true;
        }
        if (const KorvListCardConfig* card = _model->cardAt(index.row())) {
            const auto layout = KorvListCardWidget::layout(*card, cell.width());
            const QPointF local = mouse->position() - QPointF(cell.topLeft());
            if (layout.memberCount && layout.memberCount->contains(local)) {
                openMembersAt(index.row());
                return true;
            }
        }
        openRoomAt(index.row());
        return true;
    }
    if (watched == _list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Menu && _list->currentIndex().isValid()) {
            const QRect cell = _list->visualRect(_list->currentIndex());
            if (const KorvChatDataPtr chat = _model->chatAt(_list->currentIndex().row())) {
                korv::runDetached(showRoomContextMenu(chat, _list->viewport()->mapToGlobal(cell.center())), "CHATLIST.roomMenuKey");
            }
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && _list->currentIndex().isValid()) {
            openRoomAt(_list->currentIndex().row());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

#include "views/chat_room/korv_chat_interface_v2_state.h"

#include "library_statusManager/schedule_interface_provider.h"

#include "lib_data/network_budget/network_budget.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QTimer>
#include <QWidget>

#include "common/codes.h"
#include "common/date_labels.h"
#include "common/debug_log.h"
#include "common/korv_time_text.h"
#include "common/room_group_context.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/network_budget/network_budget.h"
#include "library_communication/chat_screen_triggers.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/badge_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "library_widgets/foundation/korv_theme.h"
#include "models/chat_message.h"
#include "models/group_main.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "models/room_main.h"
#include "models/user.h"
#include "platform/async.h"
#include "platform/connectivity.h"
#include "platform/net_errors.h"
#include "services/chat_bubble/chat_bubble_data.h"
#include "services/chat_bubble/cif_bubble_bridge.h"
#include "services/chat_room/chat_message_list_controller.h"
#include "services/chat_room/chat_message_list_model.h"
#include "services/chat_send/chat_message_send.h"


namespace chat_room_screen {

RoomPalette RoomPalette::current() {
    const auto& theme = lib_korv_ui::KorvTheme::current();
    return RoomPalette{theme.isDark, theme.scaffoldBackground, theme.canvas, theme.surface};
}

const std::array<quint32, 8>& roomBgColors() {
    static const std::array<quint32, 8> colors{0xFFC9D8EA, 0xFFFAFAFA, 0xFFE7E7E7, 0xFFCCCDD0,
                                               0xFFDAD8F5, 0xFFF3DDCD, 0xFFE4C1EA, 0xFFD6E6C9};
    return colors;
}

QString shownText(const ChatMessage& m) {
    return m.isDeleted ? korv_localization::getLocalizedLabel(QStringLiteral("deleted_message")) : m.message();
}

namespace state_detail {

// The room jump handler kept in the session's registry: its token tells this
// screen's entry from a later screen's of the same room.
struct RoomJumpEntry {
    std::shared_ptr<int> token;
    QPointer<KorvChatInterfaceV2State> state;
    void operator()(const QString& code) const {
        if (!state) return;
        korv::runDetached(state->_jumpFromOutside(code), "CIF_V2 jump from outside");
    }
};

struct BgRefresherEntry {
    std::shared_ptr<int> token;
    QPointer<KorvChatInterfaceV2State> state;
    void operator()() const {
        if (state) state->_refreshBgColor();
    }
};

// Stands in for the bubble action handler until the real one is connected:
// retry, delete and reply taps reach the screen.
class FallbackBubbleHandler : public BubbleActionHandler {
public:
    explicit FallbackBubbleHandler(KorvChatInterfaceV2State* state) : _state(state) {}
    void onRetry(const ChatBubbleData& d) override {
        if (auto m = find(d.msgcode)) korv::runDetached(_state->_onRetryMessage(m), "CIF_V2 retry");
    }
    void onDelete(const ChatBubbleData& d) override {
        if (auto m = find(d.msgcode)) _state->_onDeleteFailedMessage(m);
    }
    void onReplyTap(const QString& code) override {
        if (_state) korv::runDetached(_state->_scrollToMessage(code), "CIF_V2 reply jump");
    }

private:
    ChatMessagePtr find(const QString& code) const {
        if (!_state || !_state->listController()) return nullptr;
        for (const auto& m : _state->listController()->messages())
            if (m->msgcode == code) return m;
        return nullptr;
    }
    QPointer<KorvChatInterfaceV2State> _state;
};

QString signatureOf(const ChatMessage& m) {
    const QByteArray hash = QCryptographicHash::hash(shownText(m).toUtf8(), QCryptographicHash::Md5).toHex();
    return m.msgcode + QLatin1Char('|') + QString::fromLatin1(hash) + QLatin1Char('|') +
           (m.isDeleted ? QStringLiteral("true") : QStringLiteral("false"));
}

std::optional<korv::TimePoint> timeOf(const ChatMessage& m) {
    if (auto t = korv::parseDateTime(QStringView(m.utctime))) return t;
    return m.insertDate;
}

}  // namespace state_detail
}  // namespace chat_room_screen

QHash<QString, std::function<void()>>& KorvChatInterfaceV2State::bgColorRefreshers() {
    static QHash<QString, std::function<void()>> map;
    return map;
}

KorvChatInterfaceV2State::KorvChatInterfaceV2State(Config config, QObject* parent)
    : QObject(parent), _config(std::move(config)), _epoch(localDataEpoch()) {}

KorvChatInterfaceV2State::~KorvChatInterfaceV2State() {
    if (_started && !_disposed) dispose();
}

QString KorvChatInterfaceV2State::roomCode() const {
    const auto room = _config.chatData ? _config.chatData->getRoomInfo() : nullptr;
    return room ? room->roomcode : QString();
}

QString KorvChatInterfaceV2State::groupCode() const {
    const auto room = _config.chatData ? _config.chatData->getRoomInfo() : nullptr;
    return room ? room->groupcode : QString();
}

bool KorvChatInterfaceV2State::_fenceStale() const { return localDataEpoch() != _epoch; }

QList<ChatMessagePtr>& KorvChatInterfaceV2State::_driver() const { return _config.chatData->messages; }

bool KorvChatInterfaceV2State::_ownsJumpHandler() const {
    const auto handler = KORV_INTERFACE_PROVIDER::instance().roomJumpHandler(roomCode());
    const auto* entry = handler.target<chat_room_screen::state_detail::RoomJumpEntry>();
    return entry && entry->token == _registryToken;
}

void KorvChatInterfaceV2State::_afterFrame(std::function<void()> fn) {
    QTimer::singleShot(0, this, [this, fn = std::move(fn)] {
        if (mounted()) fn();
    });
}

BubbleActionHandler* KorvChatInterfaceV2State::actionHandler() const {
    return _actionHandler ? _actionHandler.get() : _fallbackHandler.get();
}

void KorvChatInterfaceV2State::setActionHandler(std::shared_ptr<BubbleActionHandler> handler) {
    _actionHandler = std::move(handler);
    _rebuild();
}

// ------------------------------------------------------------------ start

void KorvChatInterfaceV2State::start(QWidget* context) {
    if (_started) return;
    _started = true;
    _context = context;
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const QString code = roomCode();

    // 1. The open room, reachable by room code.
    session.addMountedRoom(code, chat_room_screen::state_detail::RoomJumpEntry{_registryToken, this});

    // 2. The list controller and its row model; 3-7: the composer, presence,
    // action handler and app-bar actions are connected by their owners through
    // the hooks of this state (see the header).
    _listController = new ChatMessageListController(_config.chatData, _config.isNew, this);
    _listModel = new ChatMessageListModel(_listController, this);
    _fallbackHandler = std::make_shared<chat_room_screen::state_detail::FallbackBubbleHandler>(this);

    // 8. Listeners.
    _connections << connect(_listController, &ChatMessageListController::changed, this,
                            &KorvChatInterfaceV2State::_onListChanged);
    _connections << connect(_listController, &ChatMessageListController::tinyBubbleChanged, this,
                            &KorvChatInterfaceV2State::_onTinyBubble);
    _connections << connect(_listController, &ChatMessageListController::loadingViewChanged, this,
                            &KorvChatInterfaceV2State::changed);
    // Task signals reach this screen through a queue of its own: the link's
    // single task slot is emptied by whichever screen reads it first.
    auto tasks = ChatScreenTriggers::instance().subscribe();
    _connections << connect(&ChatScreenTriggers::instance(), &ChatScreenTriggers::pending, this, [this, tasks] {
        for (const ChatScreenTrigger& t : tasks->takeAll()) {
            if (!mounted()) return;
            if (t.trigger.startsWith(QLatin1String("TASK_"))) _onTaskSocket(t.trigger, t.triggerRoomCode);
        }
    });
    _taskQueue = tasks;

    // 9. Connectivity, repeated equal results dropped.
    _connections << connect(&korv::Connectivity::instance(), &korv::Connectivity::changed, this, [this] {
        const QStringList kinds = korv::Connectivity::instance().kinds();
        if (kinds == _lastConnectivity && _connectivitySeeded) return;
        _lastConnectivity = kinds;
        _onConnectivityChanged(kinds);
    });

    // 11-13. Entry side effects, the background colour and its refresher.
    _runEntrySideEffects();
    _loadBgColorId();
    bgColorRefreshers().insert(code, chat_room_screen::state_detail::BgRefresherEntry{_registryToken, this});

    // 15-16. The list starts; hole fills keep the view.
    _listController->init();
    _connections << connect(_listController, &ChatMessageListController::holeFillChanged, this,
                            &KorvChatInterfaceV2State::_keepViewportOnHoleFill);

    // 17. Failed sends of earlier runs come back as failed bubbles.
    korv::runDetached(_restoreFailedBubblesFromOutbox(), "CIF_V2 restore failed bubbles");

    // 19. The announcement of a room made just now is posted once.
    if (!_config.chatData->pendingFirstMessage.isEmpty()) {
        const QString text = _config.chatData->pendingFirstMessage;
        _config.chatData->pendingFirstMessage.clear();
        _afterFrame([this, text] { korv::runDetached(_postPendingFirstMessage(text), "CIF_V2 first message"); });
    }
    // 20. A jump target is looked for early.
    if (_config.initialMessageCode && !_config.initialMessageCode->isEmpty())
        korv::runDetached(_listController->preloadJumpTarget(*_config.initialMessageCode), "CIF_V2 preload jump");
    // 21-22.
    _lastMaxRenderedCode = _maxRenderedCode();
    if (presenceHooks.onEnter) presenceHooks.onEnter();
    // 23. App lifecycle.
    _connections << connect(&AppLifecycleSource::platform(), &AppLifecycleSource::stateChanged, this,
                            &KorvChatInterfaceV2State::appLifecycleChanged);
    // 24. After the first frame: the entry continuation.
    _afterFrame([this] { korv::runDetached(_entryContinuation(), "CIF_V2 entry"); });
}

QCoro::Task<void> KorvChatInterfaceV2State::_entryContinuation() {
    QPointer<KorvChatInterfaceV2State> self(this);
    if (presenceHooks.checkKickedAndHandle) {
        auto done = korv::startDetached(presenceHooks.checkKickedAndHandle(_context));
        co_await done->wait(this);
    }
    if (!self || !mounted()) co_return;
    if (_config.initialMessageCode && !_config.initialMessageCode->isEmpty()) {
        co_await _scrollToMessage(*_config.initialMessageCode);
    } else {
        co_await _scrollToEntryUnread();
    }
    if (!self || !mounted()) co_return;
    if (_config.initialSearchKeyword && !_config.initialSearchKeyword->isEmpty()) {
        _searchMode = true;
        _listController->setSearchQuery(*_config.initialSearchKeyword);
    }
    _entryPositioned = true;
    _rebuild();
}

QCoro::Task<void> KorvChatInterfaceV2State::_postPendingFirstMessage(QString text) {
    try {
        SendMessageOptions options;
        options.message = text;
        auto sent = korv::startDetached(
            ChatSendService::instance().send(_context, _config.chatData, std::move(options)));
        co_await sent->wait(this);
        if (!mounted() || _fenceStale()) co_return;
        _listController->syncFromDriver();
    } catch (...) {
        // The announcement is best effort; the room opens without it.
    }
}

void KorvChatInterfaceV2State::_runEntrySideEffects() {
    auto& groups = KORV_GROUP_PROVIDER::instance();
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const RoomMainPtr room = _config.chatData->getRoomInfo();
    if (!room) return;
    const QString roomGroup = room->groupcode;

    // 1. Group context: the room's group becomes the current one.
    try {
        const auto current = groups.fnCurrentGroupInfo();
        if (roomGroup != session.loginUserInfo().groupCode || !current || current->groupCode != roomGroup) {
            for (const auto& g : groups.userGroups()) {
                if (g && g->groupCode == roomGroup) {
                    groups.setCurrentGroup(g);
                    _roomGroupCache = g;
                    break;
                }
            }
        }
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] 진입 그룹 컨텍스트 전환 실패(무해): ") +
                       korv::errorText(std::current_exception()));
    }

    // 2. Room group: rebuild when the loaded group or the user's role in it changed.
    const auto me = room_group_context::meInRoom(*room);
    const QString noted = me ? me->userType : QString();
    QPointer<KorvChatInterfaceV2State> self(this);
    korv::runDetached(
        [](QPointer<KorvChatInterfaceV2State> self, RoomMainPtr room, QString noted) -> QCoro::Task<void> {
            try {
                auto loaded = korv::startDetached(
                    [](RoomMainPtr r) -> QCoro::Task<korv::Unit> {
                        co_await room_group_context::ensureRoomGroupLoaded(r);
                        co_return korv::Unit{};
                    }(room));
                co_await loaded->wait(self.data());
                if (!self || !self->mounted()) co_return;
                const auto group = room_group_context::roomGroupOf(*room);
                const auto now = room_group_context::meInRoom(*room);
                const bool changed = group != self->_roomGroupCache || (now ? now->userType : QString()) != noted;
                self->_roomGroupCache = group;
                if (changed) self->_rebuild();
            } catch (...) {
                qaivDebugPrint(QStringLiteral("[CIF_V2] 진입 방 그룹 멤버 풀 적재 실패(무해): ") +
                               korv::errorText(std::current_exception()));
            }
        }(self, room, noted),
        "CIF_V2 room group");

    // 3. Member list, only for a room without a group of its own or a group loaded in full.
    if (!room_group_context::hasRoomGroupCode(*room) || groups.isGroupFullyLoaded(roomGroup)) {
        KORV_GROUP_PROVIDER::BulkOptions options;
        options.desc = QStringLiteral("CIF_V2.entry");
        options.groupCode = roomGroup;
        korv::runDetached(
            [](KORV_GROUP_PROVIDER::BulkOptions o) -> QCoro::Task<void> {
                try {
                    co_await KORV_GROUP_PROVIDER::instance().getGroupMemberListBulk(std::move(o));
                } catch (...) {
                    qaivDebugPrint(QStringLiteral("[CIF_V2] 진입 멤버 목록 갱신 실패(무해): ") +
                                   korv::errorText(std::current_exception()));
                }
            }(options),
            "CIF_V2 member list");
    }

    // 4. The room's schedules, on the background lane; listeners hear of any found.
    bool numeric = false;
    const qint64 number = room->roomcode.toLongLong(&numeric);
    std::optional<qint64> origin;
    if (numeric) origin = number;
    std::function<QCoro::Task<QList<KorvSchedule>>(korv::TaskContext)> schedules = [origin](korv::TaskContext) {
        return SCHEDULE_INTERFACE_PROVIDER::instance().getSchedules(origin);
    };
    korv::runDetached(
        [](std::function<QCoro::Task<QList<KorvSchedule>>(korv::TaskContext)> work) -> QCoro::Task<void> {
            try {
                auto pending =
                    NetworkBudget::instance().runBackground<QList<KorvSchedule>>(QStringLiteral("roomEntry/schedules"), work);
                const QList<KorvSchedule> found = co_await std::move(pending);
                if (!found.isEmpty()) Q_EMIT SCHEDULE_INTERFACE_PROVIDER::instance().changed();
            } catch (...) {
                qaivDebugPrint(QStringLiteral("[CIF_V2] 진입 일정 fetch 실패(무해): ") +
                               korv::errorText(std::current_exception()));
            }
        }(schedules),
        "CIF_V2 schedules");
}

// ------------------------------------------------------------------ list changes

qint64 KorvChatInterfaceV2State::_maxRenderedCode() const {
    if (!_listController) return 0;
    for (const auto& m : _listController->messages()) {
        if (isTemporaryCode(m->msgcode)) continue;
        bool ok = false;
        const qint64 code = m->msgcode.toLongLong(&ok);
        if (ok) return code;
    }
    return 0;
}

void KorvChatInterfaceV2State::_onListChanged() {
    if (!mounted()) return;
    ++_listChangeCount;
    const auto& messages = _listController->messages();
    bool sessionFailed = false;
    for (const auto& m : messages) {
        if (_isSessionFailedText(*m)) {
            sessionFailed = true;
            break;
        }
    }
    if ((!_restoredFailedCodes.isEmpty() || sessionFailed) && !_sweepScheduled) {
        _sweepScheduled = true;
        QTimer::singleShot(0, this, [this] {
            _sweepScheduled = false;
            if (mounted()) korv::runDetached(_sweepRestoredGhosts(), "CIF_V2 ghost sweep");
        });
    }
    const qint64 code = _maxRenderedCode();
    const bool grew = _lastMaxRenderedCode < code;
    _lastMaxRenderedCode = code;
    const QString signature = messages.isEmpty() ? QString() : chat_room_screen::state_detail::signatureOf(*messages.first());
    const bool changedNewest = !grew && !_lastNewestSignature.isEmpty() && signature != _lastNewestSignature;
    _lastNewestSignature = signature;
    _rebuild();
    if ((grew || changedNewest) && !_awayFromBottom && _entryPositioned) _afterFrame([this] { _scrollToBottom(); });
}

void KorvChatInterfaceV2State::_onTinyBubble() {
    auto& clock = korv::Clock::instance();
    if (_tinyBubbleTimer) clock.cancel(*_tinyBubbleTimer);
    _tinyBubbleTimer.reset();
    if (_listController->tinyBubble()) {
        _tinyBubbleTimer = clock.schedule(std::chrono::seconds(4), this, [this] {
            _tinyBubbleTimer.reset();
            if (mounted()) _listController->clearTinyBubble();
        });
    }
    _rebuild();
}

// ------------------------------------------------------------------ routes, lifecycle, connectivity

void KorvChatInterfaceV2State::covered() {
    if (!mounted()) return;
    if (presenceHooks.exitPresence) presenceHooks.exitPresence();
    if (presenceHooks.onSubChannelPushed) presenceHooks.onSubChannelPushed();
}

void KorvChatInterfaceV2State::uncovered() {
    if (!mounted()) return;
    if (presenceHooks.onSubChannelPopped) presenceHooks.onSubChannelPopped();
    if (presenceHooks.enterPresence) presenceHooks.enterPresence();
    if (presenceHooks.onEnter) presenceHooks.onEnter();
    if (_listController && !_listController->isDisposed()) _listController->makeCurrent();
}

void KorvChatInterfaceV2State::appLifecycleChanged(AppLifecycleState state) {
    if (!mounted()) return;
    switch (state) {
    case AppLifecycleState::resumed: {
        if (presenceHooks.onAppResume) presenceHooks.onAppResume();
        korv::runDetached(_listController->refreshNow(), "CIF_V2 resume refresh");
        _lastHydrateLength = -1;
        break;
    }
    case AppLifecycleState::inactive:
        if (presenceHooks.onAppInactive) presenceHooks.onAppInactive();
        break;
    default:
        if (presenceHooks.onAppHidden) presenceHooks.onAppHidden();
        break;
    }
}

void KorvChatInterfaceV2State::_onConnectivityChanged(const QStringList& kinds) {
    if (!mounted() || kinds.isEmpty()) return;
    if (!_connectivitySeeded) {
        _connectivitySeeded = true;
        return;
    }
    const QString first = kinds.first();
    if (first == QLatin1String("wifi") || first == QLatin1String("mobile") || first == QLatin1String("ethernet")) {
        if (presenceHooks.onAppResume) presenceHooks.onAppResume();
        korv::runDetached(_listController->refreshNow(), "CIF_V2 connectivity refresh");
    }
}

// ------------------------------------------------------------------ dispose

void KorvChatInterfaceV2State::dispose() {
    if (!_started || _disposed) return;
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const QString code = roomCode();
    // 3. The background refresher, only when still this screen's.
    const std::function<void()> refresher = bgColorRefreshers().value(code);
    if (const auto* entry = refresher.target<chat_room_screen::state_detail::BgRefresherEntry>();
        entry && entry->token == _registryToken)
        bgColorRefreshers().remove(code);
    // 5. The registry entries, only while the jump handler is still this screen's.
    if (_ownsJumpHandler()) session.removeMountedRoom(code);
    // 7. Presence leaves.
    if (presenceHooks.onExit) presenceHooks.onExit();
    // 9. Timers.
    auto& clock = korv::Clock::instance();
    if (_tinyBubbleTimer) clock.cancel(*_tinyBubbleTimer);
    if (_pullTimer) clock.cancel(*_pullTimer);
    _tinyBubbleTimer.reset();
    _pullTimer.reset();
    // 10. Listeners.
    for (const auto& c : std::as_const(_connections)) disconnect(c);
    _connections.clear();
    _taskQueue.reset();
    _disposed = true;
    // 12. The list controller, after the composer that sends through it.
    if (beforeListDispose) beforeListDispose();
    if (_listController) _listController->dispose();
    // 14. After the frame: the badge follows what was read here.
    QTimer::singleShot(0, qApp, [] { Badgeprovider::instance().updateBddgeCount(QStringLiteral("CIF_DISPOSE")); });
}

// ------------------------------------------------------------------ page build (19.105)

bool KorvChatInterfaceV2State::_sameLocalDay(korv::TimePoint a, korv::TimePoint b) {
    const auto toLocal = [](korv::TimePoint t) {
        return QDateTime::fromMSecsSinceEpoch(
                   std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count())
            .toLocalTime()
            .date();
    };
    return toLocal(a) == toLocal(b);
}

ChatBubbleData KorvChatInterfaceV2State::bubbleDataAt(int i) const {
    const auto& messages = _listController->messages();
    const ChatMessage& m = *messages[i];
    const ChatMessage* older = i + 1 < messages.size() ? messages[i + 1].get() : nullptr;
    const ChatMessage* newer = i >= 1 ? messages[i - 1].get() : nullptr;
    const QString me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    const QString group = groupCode();

    BubbleBuildArgs args;
    args.isSameUserAsPrevious = i > 0 && i < messages.size() - 1 && older && older->usercode == m.usercode &&
                                _sameLocalDay(m.insertDate, older->insertDate);
    std::optional<QDateTime> nextTime;
    if (newer && ((newer->usercode == me) == (m.usercode == me))) {
        if (const auto t = chat_room_screen::state_detail::timeOf(*newer))
            nextTime = QDateTime::fromMSecsSinceEpoch(
                std::chrono::duration_cast<std::chrono::milliseconds>(t->time_since_epoch()).count());
    }
    const auto mine = chat_room_screen::state_detail::timeOf(m);
    if (mine) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(mine->time_since_epoch()).count());
        args.timeLabel = korvChatTimeFormat(t, nextTime);
    }
    // A failed bubble never gets a date divider; the oldest loaded one always does.
    // (The divider compares the bubble's own time, its insert date.)
    if (m.isFailed) {
        args.previousTime = m.insertDate;
    } else if (older) {
        args.previousTime = older->insertDate;
    }
    const auto sender = KORV_GROUP_PROVIDER::instance().PickUserFromPool(group, m.usercode, true);
    if (sender && !sender->userImagethumb.isEmpty()) args.senderImage = sender->userImagethumb;
    args.group = _roomGroupCache.get();
    ChatMessagePtr parent;
    if (!m.parent.isEmpty() && m.parent != QLatin1String("0")) {
        for (const auto& c : std::as_const(_config.chatData->messages))
            if (c->msgcode == m.parent) parent = c;
        if (!parent) {
            const auto pooled = KORV_INTERFACE_PROVIDER::instance().chatMessagePool().find(m.parent);
            if (pooled && pooled->roomcode == roomCode()) parent = pooled;
        }
    }
    args.parentMsg = parent.get();
    args.isSearchedItem = _listController->searchMatchCodes().contains(m.msgcode);
    if (!_listController->searchQuery().isEmpty()) args.searchKeyword = _listController->searchQuery();
    const auto marker = _listController->lastReadMarkerCode();
    args.isLastRead = marker && *marker == m.msgcode;
    ChatBubbleData d = CifBubbleBridge::buildRecord(m, sender ? *sender : User(), args);
    d.isHighlighted = _highlightCode && *_highlightCode == m.msgcode;
    return d;
}

QString KorvChatInterfaceV2State::tinyBubblePreview(const ChatMessage& m) {
    const auto label = [](const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); };
    const QString text = chat_room_screen::shownText(m);
    if (!text.isEmpty()) return text;
    if (!m.msgAttachmentImages.isEmpty()) return label("photo");
    if (!m.msgAttachmentVideos.isEmpty()) return label("video_2");
    if (!m.msgAttachmentDocuments.isEmpty() || !m.msgAttachmentArchives.isEmpty() ||
        !m.msgAttachmentExecuteables.isEmpty() || !m.msgAttachmentUndefineds.isEmpty())
        return label("chatroom_attachment_file");
    if (!m.msgAttachmentSounds.isEmpty()) return label("voice");
    return label("new_message");
}

bool KorvChatInterfaceV2State::_hasRoomBgColor(const chat_room_screen::RoomPalette& p) const {
    return !p.isDark && _bgColorId >= 0 && _bgColorId <= 7;
}

QColor KorvChatInterfaceV2State::_effectiveScaffoldBg(const chat_room_screen::RoomPalette& p) const {
    return _hasRoomBgColor(p) ? QColor::fromRgba(chat_room_screen::roomBgColors()[size_t(_bgColorId)]) : p.scaffoldBg;
}

QColor KorvChatInterfaceV2State::_effectiveChromeBg(const chat_room_screen::RoomPalette& p) const {
    return _hasRoomBgColor(p) ? QColor::fromRgba(chat_room_screen::roomBgColors()[size_t(_bgColorId)]) : p.chromeBg;
}

namespace chat_room_screen::state_detail {
// Each channel a × 0.5 + b × 0.5, rounded; opaque.
QColor halfMix(QColor a, QColor b) {
    const auto mix = [](int x, int y) { return int(std::lround(x * 0.5 + y * 0.5)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}
}  // namespace chat_room_screen::state_detail

QColor KorvChatInterfaceV2State::_effectiveComposerBg(const chat_room_screen::RoomPalette& p) const {
    if (!p.isDark && _bgColorId >= 1 && _bgColorId <= 7)
        return chat_room_screen::state_detail::halfMix(QColor::fromRgba(chat_room_screen::roomBgColors()[size_t(_bgColorId)]), QColor::fromRgba(0xFFFCFCFE));
    return p.surface;
}

QColor KorvChatInterfaceV2State::_effectiveNoticeBg(const chat_room_screen::RoomPalette& p) const {
    if (!p.isDark && _bgColorId >= 1 && _bgColorId <= 7) return _effectiveComposerBg(p);
    return _effectiveScaffoldBg(p);
}

// ------------------------------------------------------------------ composer hooks

void KorvChatInterfaceV2State::_onOptimisticSend(const ChatMessagePtr& message) {
    if (!mounted()) return;
    _listController->addOptimistic(message);
    _afterFrame([this] { _scrollToBottom(); });
}

void KorvChatInterfaceV2State::_onRemoveOptimistic(const QString& tempCode) {
    if (mounted()) _listController->removeOptimistic(tempCode);
}

void KorvChatInterfaceV2State::_onSyncFromDriver() {
    if (mounted()) _listController->syncFromDriver();
}

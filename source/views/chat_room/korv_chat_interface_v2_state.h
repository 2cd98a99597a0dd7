#pragma once
// The state of one open live chat room screen: the message list controller it
// owns, the view state its parts share (scroll position, jumps, highlight,
// failed sends, notice banner, background colour), the process-wide
// registries through which other subsystems reach the open room, and the
// entry, re-appearance, app-lifecycle and teardown steps in their fixed order.
// Holds no widgets: the screen widget attaches its list through
// RoomListScroller and redraws on changed().
//
// Every continuation after a wait is bound to this object (a closed screen is
// never resumed) and checks mounted() and the local-data epoch it started under.
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "library_widgets/bubbles/bubble_list_model.h"
#include "platform/app_lifecycle_source.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;
class KorvChatData;
class ChatMessageListController;
class ChatMessageListModel;
class GroupMain;
class QWidget;
class BubbleActionHandler;
struct ChatBubbleData;
class ChatScreenTriggerQueue;

namespace chat_room_screen {

// One list item on screen: its index (0 = newest, at the bottom) and its
// edges as fractions of the viewport's height measured from the bottom.
struct ItemPosition {
    int index = 0;
    double leading = 0;   // bottom edge
    double trailing = 0;  // top edge
};

// The indexed, reversed list the screen shows; attached while it is on screen.
class RoomListScroller {
public:
    virtual ~RoomListScroller() = default;
    virtual QList<ItemPosition> itemPositions() const = 0;
    // alignment: where the item's bottom edge goes, from the bottom (0) to the top (1).
    virtual void jumpTo(int index, double alignment) = 0;
    virtual void animateTo(int index, double alignment, int durationMs) = 0;
};

// The colours the room page needs of the chat palette in force.
struct RoomPalette {
    bool isDark = false;
    QColor scaffoldBg;
    QColor chromeBg;
    QColor surface;
    static RoomPalette current();
};

// The room background colour table the room settings page offers.
const std::array<quint32, 8>& roomBgColors();

// The translation record the room hands to the translation service.
struct TransLite {
    korv::TimePoint insertDate;
    bool isDeleted = false;
    bool isMyMessage = false;
    bool isPlainText = false;
    bool isProtected = false;
    QString msgCode;
    QString text;
};

// A message's text as the room compares and previews it: the label of
// "deleted_message" for a deleted one.
QString shownText(const ChatMessage& m);

}  // namespace chat_room_screen

class KorvChatInterfaceV2State : public QObject {
    Q_OBJECT
public:
    struct Config {
        std::shared_ptr<KorvChatData> chatData;
        std::optional<QString> initialMessageCode;
        std::optional<QString> initialSearchKeyword;
        bool isNew = false;
    };
    // The background-colour refreshers of the open rooms, by room code.
    static QHash<QString, std::function<void()>>& bgColorRefreshers();

    explicit KorvChatInterfaceV2State(Config config, QObject* parent = nullptr);
    ~KorvChatInterfaceV2State() override;

    // Lifecycle, in the order the screen calls them. `context` is the
    // screen's widget (dialogs and sends go over it).
    void start(QWidget* context);
    void dispose();
    bool mounted() const { return _started && !_disposed; }
    // A page was pushed over the room / the page over it was popped.
    void covered();
    void uncovered();
    void appLifecycleChanged(AppLifecycleState state);

    // ---- what the screen reads
    const Config& config() const { return _config; }
    const std::shared_ptr<KorvChatData>& chatData() const { return _config.chatData; }
    ChatMessageListController* listController() const { return _listController; }
    ChatMessageListModel* listModel() const { return _listModel; }
    QString roomCode() const;
    QString groupCode() const;
    bool awayFromBottom() const { return _awayFromBottom; }
    bool entryPositioned() const { return _entryPositioned; }
    bool pullRefreshing() const { return _pullRefreshing; }
    bool searchMode() const { return _searchMode; }
    std::optional<QString> highlightCode() const { return _highlightCode; }
    int bgColorId() const { return _bgColorId; }
    int jumpSeq() const { return _jumpSeq; }
    const QSet<QString>& restoredFailedCodes() const { return _restoredFailedCodes; }
    const QSet<QString>& retryingCodes() const { return _retryingCodes; }

    // The record of list index i (0 = newest).
    ChatBubbleData bubbleDataAt(int i) const;
    static bool _sameLocalDay(korv::TimePoint a, korv::TimePoint b);

    // Colours of the page (19.105 step 11).
    bool _hasRoomBgColor(const chat_room_screen::RoomPalette& p) const;
    QColor _effectiveScaffoldBg(const chat_room_screen::RoomPalette& p) const;
    QColor _effectiveChromeBg(const chat_room_screen::RoomPalette& p) const;
    QColor _effectiveComposerBg(const chat_room_screen::RoomPalette& p) const;
    QColor _effectiveNoticeBg(const chat_room_screen::RoomPalette& p) const;
    // Preview text of the tiny new-message bubble.
    static QString tinyBubblePreview(const ChatMessage& m);

    // ---- the list on screen (19.106)
    void attachList(chat_room_screen::RoomListScroller* scroller);
    void detachList(chat_room_screen::RoomListScroller* scroller);
    // The list's item positions changed.
    void _onScroll();
    void _maybeLoadOlder(std::optional<int> highest = std::nullopt);
    // A wheel event over the list: dy in logical pixels, negative when the
    // wheel turned away from the user.
    void onListWheel(double dy);
    QCoro::Task<void> _onPullUpRefresh();
    void _scrollToBottom(bool withHaptic = false);
    QCoro::Task<void> _scrollToMessage(QString code);
    QCoro::Task<void> _jumpFromOutside(QString code);
    QCoro::Task<void> _scrollToEntryUnread();
    void _keepViewportOnHoleFill();
    QCoro::Task<void> _ensureAllLoadedThen(std::function<QCoro::Task<void>()> action);
    double pullDistance() const { return _pullDistance; }
    // Pops whatever lies over the room before an outside jump (dialogs,
    // sheets, pages); answers false when something refused. Installed by the
    // screen widget.
    std::function<bool()> roomRouteIsTop;
    std::function<QCoro::Task<bool>()> popOverlayAboveRoom;
    // Asks an open box answer whether it may be left (the box answering part).
    static inline std::function<QCoro::Task<bool>()> boxResponseLeaveGuard;

    // ---- failed sends (19.102)
    QCoro::Task<void> _restoreFailedBubblesFromOutbox();
    bool _alreadyOnServer(const ChatMessage& message, bool wide) const;
    QCoro::Task<void> _onRetryMessage(ChatMessagePtr message);
    void _onDeleteFailedMessage(const ChatMessagePtr& message);
    void _removeLocalMessage(const QString& code);
    bool _isSessionFailedText(const ChatMessage& message) const;
    // A server copy in the room names this temporary code.
    bool _hasEchoedCopy(const QString& tempCode) const;
    QCoro::Task<void> _sweepRestoredGhosts();

    // ---- reactions (19.103)
    // A task signal of the real-time link (its name and the room it named).
    void _onTaskSocket(const QString& task, const QString& taskRoom);
    QCoro::Task<void> _onMarkMentionRead(ChatMessagePtr message);
    bool _isMessageMentioningMe(const ChatMessage& message) const;
    static chat_room_screen::TransLite _toTransLite(const ChatMessage& m, const QString& userCode);
    QList<chat_room_screen::TransLite> _transMessages() const;
    void _loadBgColorId();
    void _refreshBgColor();
    void _onBubbleMutated();

    // ---- the places other slices connect (the lead wires them when merging)
    // The bubble action handler (retry, delete, replies, menus): the screen
    // gives it to every bubble. Until the real one is connected, a minimal
    // handler routes retry, delete and reply taps to this state.
    BubbleActionHandler* actionHandler() const;
    void setActionHandler(std::shared_ptr<BubbleActionHandler> handler);
    // The composer controller's callbacks the state offers (18.105): hand
    // these to ChatComposerController and to OptimisticAttachmentHooks.
    void _onOptimisticSend(const ChatMessagePtr& message);
    void _onRemoveOptimistic(const QString& tempCode);
    void _onSyncFromDriver();
    // The attachment hooks' retry (18.108, retryAttachmentPaths with this
    // room and the screen's context): answers whether the files were sent again.
    std::function<QCoro::Task<bool>(ChatMessagePtr failed)> retryAttachment;
    // The presence controller (18.107): entry, covered, uncovered, lifecycle
    // and exit steps call these hooks, which it fills in.
    struct PresenceHooks {
        std::function<QCoro::Task<bool>(QWidget* context)> checkKickedAndHandle;
        std::function<void()> onEnter, onExit, exitPresence, enterPresence;
        std::function<void()> onSubChannelPushed, onSubChannelPopped;
        std::function<void()> onAppResume, onAppInactive, onAppHidden;
        std::function<void(QWidget* context)> handleKickSignal;
    };
    PresenceHooks presenceHooks;
    // Components that must let go before the list controller does (the composer).
    std::function<void()> beforeListDispose;
    // The notice banner's refresh (set by the banner the screen builds).
    std::function<void()> noticeBannerRefresh;

    // Tests wait on these.
    int listChangeCount() const { return _listChangeCount; }

Q_SIGNALS:
    // Redraw the page.
    void changed();
    // The highlighted message changed (only the bubbles redraw).
    void highlightChanged();
    void tinyBubbleTimerFired();

private:
    void _onListChanged();
    void _onTinyBubble();
    void _runEntrySideEffects();
    QCoro::Task<void> _entryContinuation();
    QCoro::Task<void> _postPendingFirstMessage(QString text);
    void _onConnectivityChanged(const QStringList& kinds);
    qint64 _maxRenderedCode() const;
    void _rebuild() { Q_EMIT changed(); }
    void _highlight(const QString& code);
    bool _fenceStale() const;
    QList<ChatMessagePtr>& _driver() const;
    bool _ownsJumpHandler() const;
    void _afterFrame(std::function<void()> fn);

    Config _config;
    QPointer<QWidget> _context;
    bool _started = false, _disposed = false;
    qint64 _epoch = 0;

    // owned helpers
    ChatMessageListController* _listController = nullptr;
    ChatMessageListModel* _listModel = nullptr;
    std::shared_ptr<BubbleActionHandler> _actionHandler;
    std::shared_ptr<BubbleActionHandler> _fallbackHandler;

    // view state
    chat_room_screen::RoomListScroller* _itemScrollController = nullptr;
    bool _awayFromBottom = false;
    bool _entryPositioned = false;
    bool _searchMode = false;
    bool _pullRefreshing = false;
    double _pullDistance = 0;
    std::optional<korv::TimerId> _pullTimer;
    bool _connectivitySeeded = false;
    QStringList _lastConnectivity;
    qint64 _lastMaxRenderedCode = 0;
    QString _lastNewestSignature;
    std::optional<korv::TimerId> _tinyBubbleTimer;
    std::optional<QString> _highlightCode;
    int _lastHydrateLength = -1;
    int _bgColorId = -1;
    std::optional<QString> _bundleJumpTarget;
    std::shared_ptr<GroupMain> _roomGroupCache;
    QSet<QString> _retryingCodes;
    QSet<QString> _restoredFailedCodes;
    bool _ghostSweepRunning = false;
    bool _sweepScheduled = false;
    int _jumpSeq = 0;
    int _listChangeCount = 0;
    // Identity of this screen's registry entries (std::function has none).
    std::shared_ptr<int> _registryToken = std::make_shared<int>(0);
    std::shared_ptr<ChatScreenTriggerQueue> _taskQueue;
    QList<QMetaObject::Connection> _connections;
};

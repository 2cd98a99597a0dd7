#pragma once
// The socket service: the one long-lived connection of this window to the
// real-time server and the state the real-time parts share. It opens the
// link (TLS, plain TCP only to a loopback host on a developer port), cuts the
// inbound text into frames and routes task and chat signals, sends presence,
// heartbeats and task signals through a prioritised queue, follows the
// application's lifecycle and reconnects with back-off.
//
// Screens observe it: a router publishes what changed in one of the trigger
// fields and emits changed(); a trigger keeps its value until the next event.
#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"

class AppLifecycleSource;
class MessageQueue;
class RoomMain;
class GroupMain;
class User;
class ChatMessage;
enum class AppLifecycleState;
enum class EdrDataScope;

namespace korv {
class Connectivity;
template <class T>
class Completer;
struct Unit;
// What the connectivity monitor reports; the first entry counts.
enum class ConnectivityResult { wifi, ethernet, mobile, none, bluetooth, vpn, other };
}  // namespace korv

namespace korv_socket_detail {
class Link;
}

// Published after a group-information task; the group edit page listens.
struct GroupInfoUpdateEvent {
    QString groupcode;
    std::optional<QString> usercode;
};

class GroupInfoUpdates : public QObject {
    Q_OBJECT
public:
    const std::optional<GroupInfoUpdateEvent>& value() const { return _value; }
    void setValue(GroupInfoUpdateEvent event) {
        _value = std::move(event);
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    std::optional<GroupInfoUpdateEvent> _value;
};

class KORV_SOCKETSERVICE_PROVIDER : public QObject {
    Q_OBJECT
public:
    // Where the service learns of the application's lifecycle and of the
    // network. The process instance takes the platform's.
    struct Sources {
        AppLifecycleSource* lifecycle = nullptr;
        korv::Connectivity* connectivity = nullptr;
    };

    static KORV_SOCKETSERVICE_PROVIDER& instance();
    // Tests make their own service on sources they drive.
    explicit KORV_SOCKETSERVICE_PROVIDER(Sources sources);
    ~KORV_SOCKETSERVICE_PROVIDER() override;

    // Also hands the pending task name to each chat screen's own trigger
    // queue: the single task slot is emptied by whichever listener reads it first.
    void notifyListeners();

    // ---- connection lifecycle
    // True when the link is up after the call (it was, or the attempt worked).
    QCoro::Task<bool> connectToServer(QString desc = QString());
    // Closes the link; calls made while a close runs share that close.
    QCoro::Task<void> disconnect(QString desc = QString());
    // Inbound data, a connect or a sent heartbeat within the last 30 s.
    bool isConnectionHealthy() const;
    bool isPlaintext() const { return _onPlaintext; }
    bool hasSocket() const { return _socket != nullptr; }
    void setDeletedRoomCodesOnResume(const QStringList& roomCodes);

    // ---- heartbeat and presence
    QCoro::Task<void> heartbeat();
    void startHeartbeat(const QString& reason);
    void stopHeartbeat(const QString& reason = QString());
    void setHeartbeatInterval(int seconds);
    int heartbeatInterval() const { return _heartbeatInterval; }
    bool heartbeatRunning() const { return _heartbeatTimer.has_value(); }
    // On a desktop: at the screen and not idle.
    bool desktopPresentInRoom() const { return _desktopPresent && !_desktopIdle; }

    // ---- application lifecycle
    QCoro::Task<void> didChangeAppLifecycleState(AppLifecycleState state);
    // One runner event of "app_lifecycle"; the runner always gets an empty success.
    void handleLifecycleMethod(const QString& method);
    void saveToPrefs(const QString& key, const QVariant& value);
    void loadFromPrefs() { notifyListeners(); }
    const QString& strAppLifecycleState() const { return _strAppLifecycleState; }
    void setStrAppLifecycleState(const QString& state);
    const QString& monitorState() const { return _monitorState; }
    void setMonitorState(const QString& state);
    void clearDeletedRoomCodesOnResume() { deletedRoomCodesOnResume = QStringList(); }
    void clearKickedRoomData() { kickedRoomData.reset(); }
    void clearLastUpdatedRoomCode() { lastUpdatedRoomCode.reset(); }
    void clearLastUpdatedUserCode() { lastUpdatedUserCode.reset(); }
    // Whatever it is given, clears the chat trigger and its room code.
    void setShouldExecFunction_ChatInterface_Trigger(const QString&) {
        shouldExecFunction_ChatInterface_Trigger.clear();
        chatInterfaceTriggerRoomCode.clear();
    }
    // Stops the service for good: the link closes, no reconnect starts again
    // and every wait it has under way is dropped.
    void dispose();
    // Installs the handler of the runner's "app_lifecycle" calls (once).
    void setupAppLifecycleListener();
    // The document code of the open student record, none when none is open.
    std::optional<QString> currentEdrCode() const;

    // ---- sending
    // True: written, handed to a running drain, a duplicate, or blocked by a
    // rule (no group, nobody signed in). False: not written now; it stays queued.
    QCoro::Task<bool> sendSignal(korv::Json signal, QString desc = QString());
    const MessageQueue& messageQueue() const { return *_messageQueue; }

    // ---- task signals
    QCoro::Task<korv::Json> sendTaskSignal(const User& sender, QStringList receivers, korv::Json data,
                                           QString taskCode, std::optional<QStringList> targetRoomCodes = std::nullopt);
    void sendTaskSignal_UPDATE_USERINFO();
    void sendTaskSignal_UPDATE_ROOMINFO(const RoomMain& room);
    void sendTaskSignal_MESSAGE_EDITED(const QString& roomCode, qint64 msgCode, const QString& newText,
                                       const QList<qint64>& newMentions);
    void sendTaskSignal_MESSAGE_DELETED(const QString& roomCode, qint64 msgCode);
    void sendTaskSignal_MENTION_READ(const QString& roomCode, qint64 msgCode);
    void sendTaskSignal_KICKED_FROM_ROOM(const QString& kickedUserCode, const RoomMain& room);
    void sendTaskSignal_INTEREST_GROUP(const QString& action, const QString& groupCode);
    QCoro::Task<void> sendTaskSignal_AUDIENCE_PROFILE(const GroupMain& group, QString method,
                                                      std::optional<QString> profileId = std::nullopt,
                                                      std::optional<QString> targetUserCode = std::nullopt);
    QCoro::Task<void> sendUpdateEdrSignalToServer(QString groupCode, EdrDataScope scope,
                                                  std::optional<QString> edrDataCode = std::nullopt,
                                                  QString desc = QString());
    // A room notice changed: the chat context's group and room, the data and the task code.
    QCoro::Task<void> travonSignal_About_Article(QString groupCode, QString roomCode, korv::Json data,
                                                 QString taskCode);

    // ---- presence signals
    QCoro::Task<void> sendInitialSignalToServer(QString groupCode, QString desc = QStringLiteral("self"),
                                                bool isResme = false);
    QCoro::Task<void> sendOfflineSignalToServer(QString groupCode, QString desc = QStringLiteral("self"));
    QCoro::Task<void> sendTerminateSignalToServer(QString groupCode, QString desc = QString());
    QCoro::Task<void> travonSignal_for_SubWindow(QString screenKey);
    QCoro::Task<void> sendSchoolPresenceSignal(QString groupCode, QString placeKey);
    void clearLastBoardCommentSignal() { lastBoardCommentSignal.reset(); }

    // ---- inbound
    QCoro::Task<void> _handleFrame(QString frame);
    void process_about_communication(const korv::Json& signal);
    void process_about_task(const korv::Json& frame);
    QCoro::Task<void> process_about_chatmessage(korv::Json signal);
    QCoro::Task<void> process_about_member_income(korv::Json signal);
    // Published by the task handlers; awaited by the group edit page.
    QCoro::Task<void> subProcess_about_task_GROUP_INFORMATION(korv::Json task, std::optional<QString> sender);

    // ---- fields read by the screens
    bool isConnected = false;
    korv::Json lastReceivedSignal = korv::Json::object();
    // Who the user is and where; screens replace it when the user changes place.
    korv::Json presenceSignal;
    QString shouldExecFunction_Task_Trigger;
    QString shouldExecFunction_ChatInterface_Trigger;
    QString chatInterfaceTriggerRoomCode;
    GroupInfoUpdates groupInfoUpdates;
    std::optional<QString> lastUpdatedUserCode;
    std::optional<QString> lastUpdatedRoomCode;
    std::optional<korv::Json> kickedRoomData;
    std::optional<korv::Json> lastBoardCommentSignal;
    QStringList deletedRoomCodesOnResume;
    // Recent new-message records: msgcode, roomcode, members, timestamp.
    QList<korv::Json> newMessageSignals;
    // Chat signals of rooms this device holds no chat context for yet.
    QList<korv::Json> pendingRoomMessageBuffer;
    // Highest message number announced per room.
    QHash<QString, qint64> lastSignalMsgCodeByRoom;

    // ---- for tests and the debug page
    int reconnectAttempts() const { return _reconnectAttempts; }
    bool backoffChainRunning() const { return _backoffChainActive; }
    // Draws the back-off wait from [0, bound]; tests fix the fraction.
    void setBackoffJitter(std::function<double()> fraction) { _jitter = std::move(fraction); }
    std::optional<korv::SteadyPoint> lastServerActivityAt() const { return _lastServerActivityAt; }
    std::optional<korv::SteadyPoint> lastInboundAt() const { return _lastInboundAt; }
    int backoffBoundMs() const { return _currentBackoffMs(); }

Q_SIGNALS:
    void changed();

private:
    friend class korv_socket_detail::Link;
    using LinkPtr = std::shared_ptr<korv_socket_detail::Link>;

    void _init();
    // connection
    QCoro::Task<LinkPtr> _openTravonSocket(QString host, int port, bool tls);
    QCoro::Task<void> _disconnectOnce(QString desc);
    void _attach(const LinkPtr& link);
    void _onData(const LinkPtr& owner);
    QCoro::Task<void> _onLinkError(LinkPtr owner, QString error);
    QCoro::Task<void> _onLinkDone(LinkPtr owner);
    QCoro::Task<void> _onLinkLost(LinkPtr owner, QString event, QString error);
    QCoro::Task<void> _dispatchFrames(QStringList frames);
    QCoro::Task<void> _announcePlace(QString desc);
    QCoro::Task<void> _sendLogged(korv::Json signal, QString failurePrefix);
    bool _blockReconnectInBackground() const { return false; }
    void _onServerResponseReceived();
    // back-off and recovery
    int _currentBackoffMs() const;
    void _incrementReconnectBackoff();
    void _resetReconnectBackoff();
    // A link that was up and is lost raises the back-off once.
    void _countLostLink(const LinkPtr& link);
    QCoro::Task<void> _reconnectWithBackoff(QString desc);
    void _startBackoffChain(const QString& desc);
    QCoro::Task<void> _recoverAfterReconnect(QString desc);
    QCoro::Task<void> _reloadGroupsAndRooms(QString user, QString reason);
    QCoro::Task<void> _maybeUpgradeToTls();
    void _onConnectivityChanged();
    QList<korv::ConnectivityResult> _checkConnectivity() const;
    QCoro::Task<void> _updateConnectionStatus(QList<korv::ConnectivityResult> results);
    void _syncTransportNetworkState(const QList<korv::ConnectivityResult>& results);
    // heartbeat and presence
    void _scheduleHeartbeatTick();
    QCoro::Task<void> _heartbeatTick();
    QCoro::Task<void> _refreshDesktopPresenceFromNative();
    void _applyIdleSeconds(std::optional<double> seconds, const QString& source);
    void _setDesktopPresence(const QString& reason, std::optional<bool> present, std::optional<bool> idle);
    void _reclaimOpenRoomPresence(const QString& reason);
    std::optional<korv::Json> _queryNativeUserPresence();
    // lifecycle
    void _inactivateOpenRoom();
    void _goOffline(const QString& method);
    QCoro::Task<void> _performResumeSync(bool reconnected);
    QCoro::Task<void> _onDesktopWakeEvent(QString method);
    QCoro::Task<void> _ensureSocketAliveOnWake(QString reason);
    void _recordLifecycleState(AppLifecycleState state);
    // sending
    QCoro::Task<bool> sendSignalQueue(korv::Json signal);
    QCoro::Task<bool> _processQueue();
    // Writes and waits for the flush; false when the flush took over 10 s.
    QCoro::Task<bool> _writeAndFlush(LinkPtr link, QByteArray bytes);
    void _fireTask(QStringList receivers, korv::Json data, QString taskCode, std::optional<QStringList> rooms);
    QCoro::Task<void> _sendLeaving(QString groupCode, QString desc, QString state);
    bool _isSendStuck() const;
    void _releaseSendSlot(qint64 generation);
    QCoro::Task<void> retryConnection(QString reason, korv::Json signal);
    QString _deviceUuid() const;
    // task router and handlers
    void _publishTask(const QString& trigger);
    void _publishChatTrigger(const QString& trigger, const QString& roomCode);
    void _badgeRefresh(const QString& reasonAtGroupList, const QString& reasonInGroup);
    void _chatEventDispatch(const QString& task, const korv::Json& frame);
    void CIF_REFRESH(const QString& roomCode);
    void subProcess_about_task_MEMBER_READ_UPDATED(const korv::Json& data);
    void _scheduleMemberReadRepaint();
    void subProcess_about_task_notice(const korv::Json& task, const QString& which, const QString& trigger);
    void _taskUserEntering(const korv::Json& data);
    QCoro::Task<void> _markRoomReadAfterEntering(QString room);
    QCoro::Task<void> _taskUpdateRoomInfo(korv::Json data);
    void _taskKickedFromRoom(const korv::Json& data);
    QCoro::Task<void> _taskUpdateUserInfo(korv::Json data, korv::Json frame);
    QCoro::Task<void> subProcess_about_task_BOXMESSAGE(korv::Json task);
    void _showBoxResponseLocalNotification(const QString& boxCode, const QString& boxTitle, const QString& groupCode,
                                           const QString& senderCode, const QString& senderName, bool isSketch,
                                           const QString& responseCode);
    QCoro::Task<void> subProcess_about_task_SCHEDULE(korv::Json task);
    QCoro::Task<void> subProcess_about_task_EMOTION(korv::Json task);
    void subProcess_about_task_SCH_MEAL_UPDATE(const korv::Json& task);
    void subProcess_about_task_USER_BLOCK(const korv::Json& task);
    void subProcess_about_task_INTEREST_GROUP(const korv::Json& task);
    void subProcess_about_task_USER_ROOM_PREFERENCE_UPDATED(const korv::Json& task);
    void subProcess_about_task_AUDIENCE_PROFILE(const korv::Json& task);
    QCoro::Task<void> _audienceReReadOwn(QString groupCode, QString target);
    void subProcess_about_task_EDR(const korv::Json& task);
    QCoro::Task<void> updateModifiedDataScopePool(korv::Json edrInfo);
    void subProcess_about_task_BOARD_COMMENT(const korv::Json& task, const QString& groupCode);
    void _showBoardCommentDesktopNotification(const korv::Json& data, const QString& groupCode);
    void subProcess_about_task_PROJECT_BRIEFING_PUSH(const std::optional<korv::Json>& task);
    // chat events, translation and re-analysis
    void handleRealTimeMessageEvent(const korv::Json& signal, QList<std::shared_ptr<ChatMessage>>& pool);
    void _saveChatEventFromSocket(const korv::Json& signal, const QString& taskCode, const korv::Json& data,
                                  QList<std::shared_ptr<ChatMessage>>& pool);
    void _handleChatTranslationReady(const korv::Json& data);
    void _handleChatAutoTransState(const korv::Json& data);
    void _handleReanalyzeResult(QList<std::shared_ptr<ChatMessage>>& pool, const korv::Json& data);
    QCoro::Task<void> _showReanalyzeResultSystemNotification(QString status, QString reason, qint64 msgNumber,
                                                             QString roomCode, QString trigger);
    void _showReanalyzeResultBanner(const QString& status, const QString& reason, const QString& trigger);
    // chat router
    void _cleanupBuffers();
    void _moveReadMarkForward(RoomMain& room, const QString& msgCode);
    void _notifyNewMessage(const korv::Json& signal, const RoomMain& room, const User& sender);
    // False (logged) for a group or a held room the signed-in user is not in.
    bool _signalGroupAllowed(const QString& groupCode, const QString& what);
    bool _signalRoomAllowed(const QString& roomCode, const QString& what);
    // A signal about the signed-in user entering a room passes those tests
    // unasked: the entry is what puts the user into the room, so a room held
    // here may not list the user yet.
    bool _isOwnEntry(const QString& userCode) const;

    Sources _sources;
    LinkPtr _socket;
    QString _strAppLifecycleState = QStringLiteral("resumed");
    std::optional<korv::SteadyPoint> _lastSelfSyncAt;
    bool _desktopPresent = true;
    bool _desktopIdle = false;
    std::optional<korv::SteadyPoint> _lastServerActivityAt;
    std::optional<korv::SteadyPoint> _lastInboundAt;
    int _reconnectAttempts = 0;
    std::optional<korv::TimerId> _reconnectTimer;
    std::optional<korv::SteadyPoint> _lastRecoverSyncAt;
    std::optional<korv::SteadyPoint> _lastWakeCheckAt;
    QString _monitorState = QStringLiteral("MONITOR_ON");
    AppLifecycleState _appLifecycleState;
    // Set by dispose(): no reconnect chain starts any more.
    bool _stopped = false;
    // Waits of the service are bound to it; dispose() replaces it, so nothing
    // started before resumes after.
    QObject* _runScope = nullptr;
    bool _onPlaintext = false;
    bool _tlsUpgradeInFlight = false;
    std::optional<korv::SteadyPoint> _lastTlsUpgradeAt;
    std::optional<korv::TimerId> _heartbeatTimer;
    int _heartbeatInterval = 10;
    // The period the running timer was started with.
    int _heartbeatPeriod = 10;
    int _heartbeatCount = 0;
    bool _fullHeartbeatRequested = false;
    std::optional<korv::TimerId> _memberReadRepaintTimer;
    bool _isConnecting = false;
    std::unique_ptr<MessageQueue> _messageQueue;
    bool _sendSlotBusy = false;
    std::optional<korv::SteadyPoint> _sendSlotSince;
    qint64 _sendSlotSeq = 0;
    int _retryCount = 0;
    std::shared_ptr<korv::Completer<korv::Unit>> _disconnectInFlight;
    QString _lastAutoTransStateKey;
    std::optional<korv::SteadyPoint> _lastAutoTransStateAt;
    bool _backoffChainActive = false;
    std::function<double()> _jitter;
    QSet<QString> _reanalyzeResultShown;
    QList<QMetaObject::Connection> _sourceConnections;
};

enum class GroupEditViewType { create, edit };

namespace group_module {
// Tells the members (and the user's other devices) that a group was created or edited.
QCoro::Task<void> sendTaskSignal4Group(QString groupCode, GroupEditViewType type,
                                       std::optional<QStringList> optionalUserCodes = std::nullopt);
}  // namespace group_module

// Shows the re-analysis result card over the main window for 14 s; nothing
// when no main window is up.
void showReanalyzeResultBanner(const QString& labelKey, bool favourable, const QString& reason);

// The process's socket service.
inline KORV_SOCKETSERVICE_PROVIDER& KORV_SOCKETSERVICE_INSTANCE() { return KORV_SOCKETSERVICE_PROVIDER::instance(); }

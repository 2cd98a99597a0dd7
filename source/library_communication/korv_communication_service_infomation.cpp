// The socket service object, its heartbeat and desktop presence, the
// application lifecycle and the inbound frame dispatch.
#include "library_communication/korv_communication_service_infomation.h"

#include <QDateTime>

#include "common/json_document.h"
#include "library_communication/sinks/box_signal_sink.h"
#include "lib_data/network_budget/network_budget.h"
#include "lib_talk/message_queue.h"
#include "library_communication/korv_socket_internal.h"
#include "library_communication/socket_frame_splitter.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_communication/sinks/provider_sink.h"
#include "library_communication/sinks/session_sink.h"
#include "library_communication/sinks/pool_sink.h"
#include "models/user.h"
#include "platform/app_lifecycle_source.h"
#include "platform/async.h"
#include "platform/connectivity.h"
#include "platform/preference_store.h"
#include "library_communication/sinks/call_state_sink.h"
#include "library_communication/sinks/chat_services_sink.h"
#include "library_communication/sinks/audience_sink.h"
#include "library_communication/sinks/app_shell_sink.h"
#include "library_communication/sinks/open_screens_sink.h"

using namespace korv_socket_detail;
using namespace std::chrono_literals;

namespace korv_socket_detail {

namespace {
// Members whose values are personal data or message text: log lines carry
// their length only.
bool isPrivateKey(std::string_view key) {
    static const char* const keys[] = {
        "text",         "new_message",   "message",        "body",           "title",       "content",
        "CONTENT",      "comment",       "username",       "userName",       "USER_NAME",   "roomname",
        "submittername", "registrantname", "boxtitle",     "reason",         "verdict_reason", "ostrel_summary",
        "ostrel_reason", "email",        "token",          "preference",     "tags",        "new_mentions",
        "imageurl",     "userimage",     "name",           "groupname"};
    for (const char* k : keys) {
        if (key == k) return true;
    }
    return false;
}

korv::Json redact(const korv::Json& value) {
    if (value.is_object()) {
        korv::Json out = korv::Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (isPrivateKey(it.key())) {
                const std::size_t len = it->is_string() ? it->get_ref<const std::string&>().size() : it->dump().size();
                out[it.key()] = "<" + std::to_string(len) + ">";
            } else {
                out[it.key()] = redact(*it);
            }
        }
        return out;
    }
    if (value.is_array()) {
        korv::Json out = korv::Json::array();
        for (const auto& v : value) out.push_back(redact(v));
        return out;
    }
    return value;
}
}  // namespace

QString dumpText(const korv::Json& value) {
    return QString::fromStdString(redact(value).dump(-1, ' ', false, korv::Json::error_handler_t::replace));
}

QString myCode() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode; }
QString myName() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userName; }
QString myGroupCode() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().groupCode; }
bool isSubWindow() { return KORV_INTERFACE_PROVIDER::instance().isSubWindow(); }
int buildNumber() { return KORV_DEVICE_PROVIDER::instance().buildNumber; }

}  // namespace korv_socket_detail

// ---------------------------------------------------------------- object

KORV_SOCKETSERVICE_PROVIDER& KORV_SOCKETSERVICE_PROVIDER::instance() {
    static auto* service =
        new KORV_SOCKETSERVICE_PROVIDER(Sources{&AppLifecycleSource::platform(), &korv::Connectivity::instance()});
    return *service;
}

KORV_SOCKETSERVICE_PROVIDER::KORV_SOCKETSERVICE_PROVIDER(Sources sources)
    : _sources(sources), _appLifecycleState(AppLifecycleState::detached), _messageQueue(std::make_unique<MessageQueue>()) {
    presenceSignal = korv::Json::object();
    presenceSignal["connectionCode"] = "msc";
    presenceSignal["buildnumber"] = buildNumber();
    presenceSignal["appinfo"] = "";
    presenceSignal["username"] = "";
    presenceSignal["usercode"] = "";
    presenceSignal["usergrouplist"] = korv::Json::array();
    presenceSignal["roomlist"] = korv::Json::array();
    presenceSignal["groupcode"] = "";
    presenceSignal["roomcode"] = "";
    presenceSignal["msgcode"] = "";
    presenceSignal["receivers"] = korv::Json::array();
    presenceSignal["calluuid"] = "";
    presenceSignal["state"] = "online";
    _runScope = new QObject(this);
    _init();
}

KORV_SOCKETSERVICE_PROVIDER::~KORV_SOCKETSERVICE_PROVIDER() {
    // First drop every wait under way, so that nothing the teardown below
    // sets off (a socket reporting its close) resumes into this object.
    delete _runScope;
    _runScope = nullptr;
    auto& clock = korv::Clock::instance();
    if (_heartbeatTimer) clock.cancel(*_heartbeatTimer);
    if (_reconnectTimer) clock.cancel(*_reconnectTimer);
    if (_memberReadRepaintTimer) clock.cancel(*_memberReadRepaintTimer);
    if (_socket) _socket->destroy();
}

void KORV_SOCKETSERVICE_PROVIDER::_init() {
    loadFromPrefs();
    if (_sources.lifecycle) {
        // The line's rating leaves out what was measured while in the background.
        const AppLifecycleState now = _sources.lifecycle->currentState();
        if (now == AppLifecycleState::paused || now == AppLifecycleState::hidden) {
            NetworkBudget::instance().noteAppLifecycle(now);
        }
        _sourceConnections << QObject::connect(_sources.lifecycle, &AppLifecycleSource::stateChanged, this,
                                               [this](AppLifecycleState s) {
                                                   korv::runDetached(didChangeAppLifecycleState(s), "lifecycle");
                                               });
    }
    if (_sources.connectivity) {
        _sourceConnections << QObject::connect(_sources.connectivity, &korv::Connectivity::changed, this,
                                               [this](bool) { _onConnectivityChanged(); });
    }
    setupAppLifecycleListener();
}

void KORV_SOCKETSERVICE_PROVIDER::setupAppLifecycleListener() {
    qaivDebugSOCKET(QStringLiteral("setupAppLifecycleListener().run desc:KORV_SOCKETSERVICE_PROVIDER._init"));
    if (!_sources.lifecycle) return;
    _sourceConnections << QObject::connect(_sources.lifecycle, &AppLifecycleSource::methodCalled, this,
                                           [this](const QString& m) { handleLifecycleMethod(m); });
}

// ---------------------------------------------------------------- heartbeat

void KORV_SOCKETSERVICE_PROVIDER::startHeartbeat(const QString& reason) {
    stopHeartbeat();
    qaivDebugSOCKET(QStringLiteral("_heartbeatInterval: %1sec").arg(_heartbeatInterval));
    _heartbeatPeriod = _heartbeatInterval;
    _scheduleHeartbeatTick();
}

void KORV_SOCKETSERVICE_PROVIDER::_scheduleHeartbeatTick() {
    _heartbeatTimer = korv::Clock::instance().schedule(std::chrono::seconds(_heartbeatPeriod), this, [this] {
        _scheduleHeartbeatTick();
        if (!_socket) return;
        korv::runDetached(_heartbeatTick(), "heartbeat tick");
    });
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_heartbeatTick() {
    // A link that lived through a whole period works: its back-off series ends.
    if (_reconnectAttempts > 0 && isConnected) _resetReconnectBackoff();
    korv::runDetached(heartbeat(), "heartbeat");
    co_await _maybeUpgradeToTls();
}

void KORV_SOCKETSERVICE_PROVIDER::stopHeartbeat(const QString&) {
    if (_heartbeatTimer) korv::Clock::instance().cancel(*_heartbeatTimer);
    _heartbeatTimer.reset();
}

void KORV_SOCKETSERVICE_PROVIDER::setHeartbeatInterval(int seconds) {
    _heartbeatInterval = seconds;
    _lastServerActivityAt = korv::steadyNow();
    startHeartbeat(QStringLiteral("setHeartbeatInterval() : %1").arg(seconds));
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::heartbeat() {
    if (_heartbeatInterval < 3) _heartbeatInterval = 3;
    korv::runDetached(_refreshDesktopPresenceFromNative(), "presence refresh");
    if (tx(presenceSignal, "groupcode").isEmpty()) co_return;
    presenceSignal["appinfo"] = "";
    presenceSignal["state"] = "online";
    presenceSignal["usercode"] = js(myCode());
    presenceSignal["username"] = js(myName());
    presenceSignal["issubwindow"] = isSubWindow();
    ++_heartbeatCount;
    const auto edr = currentEdrCode();
    korv::Json hb = korv::Json::object();
    hb["connectionCode"] = "heartbeat";
    if (_fullHeartbeatRequested) {
        _fullHeartbeatRequested = false;
        hb["appinfo"] = presenceSignal["appinfo"];
        hb["state"] = presenceSignal["state"];
        hb["groupcode"] = presenceSignal["groupcode"];
        hb["roomcode"] = presenceSignal.value("roomcode", korv::Json(""));
        if (edr) hb["currentedrcode"] = js(*edr);
        hb["usercode"] = presenceSignal["usercode"];
        hb["username"] = presenceSignal["username"];
        hb["issubwindow"] = presenceSignal["issubwindow"];
    } else {
        hb["usercode"] = presenceSignal["usercode"];
        hb["state"] = presenceSignal["state"];
        hb["groupcode"] = presenceSignal["groupcode"];
        hb["roomcode"] = presenceSignal.value("roomcode", korv::Json(""));
        if (edr) hb["currentedrcode"] = js(*edr);
    }
    hb["description"] = js(QStringLiteral("HB-%1").arg(_heartbeatCount));
    const bool ok = co_await sendSignal(std::move(hb));
    if (ok) _lastServerActivityAt = korv::steadyNow();
}

std::optional<korv::Json> KORV_SOCKETSERVICE_PROVIDER::_queryNativeUserPresence() {
    if (!_sources.lifecycle) return std::nullopt;
    const auto answer = _sources.lifecycle->queryUserPresence();
    if (!answer) return std::nullopt;
    korv::Json out = korv::Json::object();
    for (auto it = answer->cbegin(); it != answer->cend(); ++it) {
        const QVariant& v = it.value();
        const std::string key = it.key().toStdString();
        if (v.typeId() == QMetaType::Bool) {
            out[key] = v.toBool();
        } else if (v.canConvert<double>() && v.typeId() != QMetaType::QString) {
            out[key] = v.toDouble();
        } else {
            out[key] = v.toString().toStdString();
        }
    }
    return out;
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_refreshDesktopPresenceFromNative() {
    const auto r = _queryNativeUserPresence();
    if (!r) co_return;
    const bool displayOn = jr::boolean(jr::member(*r, "displayOn"), "displayOn", true);
    const bool locked = jr::boolean(jr::member(*r, "screenLocked"), "screenLocked", false);
    const bool present = displayOn && !locked;
    if (present != _desktopPresent) {
        _setDesktopPresence(QStringLiteral("heartbeat self-heal displayOn=%1 locked=%2")
                                .arg(displayOn ? "true" : "false", locked ? "true" : "false"),
                            present, std::nullopt);
    }
    const korv::Json* idle = jr::member(*r, "idleSeconds");
    _applyIdleSeconds(idle && idle->is_number() ? std::optional<double>(idle->get<double>()) : std::nullopt,
                      QStringLiteral("heartbeat"));
}

void KORV_SOCKETSERVICE_PROVIDER::_applyIdleSeconds(std::optional<double> seconds, const QString& source) {
    if (!seconds) return;
    auto& calls = CallStateSink::instance();
    const bool idle = *seconds >= 300 && !calls.isBusy() && !calls.isCalling();
    if (idle == _desktopIdle) return;
    _setDesktopPresence(QStringLiteral("%1 idle=%2s").arg(source).arg(static_cast<qint64>(*seconds)), std::nullopt,
                        idle);
}

void KORV_SOCKETSERVICE_PROVIDER::_setDesktopPresence(const QString& reason, std::optional<bool> present,
                                                      std::optional<bool> idle) {
    const bool before = desktopPresentInRoom();
    if (present) _desktopPresent = *present;
    if (idle) _desktopIdle = *idle;
    const bool after = desktopPresentInRoom();
    if (before == after) return;
    const auto word = [](bool p) { return p ? QStringLiteral("present") : QStringLiteral("absent"); };
    qaivDebugSOCKET(QStringLiteral("[presence-desktop] %1 → %2 (%3) present=%4 idle=%5")
                        .arg(word(before), word(after), reason, _desktopPresent ? "true" : "false",
                             _desktopIdle ? "true" : "false"));
    if (after) {
        _reclaimOpenRoomPresence(reason);
        return;
    }
    auto& screens = OpenScreensSink::instance();
    if (screens.legacyChatRoomMounted()) screens.legacySetInactiveCif();
    if (screens.chatRoomControllerOpen()) screens.presenceOnAppHidden();
}

void KORV_SOCKETSERVICE_PROVIDER::_reclaimOpenRoomPresence(const QString& reason) {
    if (!_socket || !isConnected) {
        qaivDebugSOCKET(QStringLiteral("[presence-desktop] 소켓 미연결 — 재점유는 재접속 성공 경로에 맡김 (%1)").arg(reason));
        return;
    }
    auto& screens = OpenScreensSink::instance();
    if (screens.legacyChatRoomMounted()) {
        screens.legacyResendPresenceOnReconnect();
    } else if (screens.chatRoomControllerOpen()) {
        screens.presenceResendOnReconnect();
    }
}

// ---------------------------------------------------------------- lifecycle

void KORV_SOCKETSERVICE_PROVIDER::saveToPrefs(const QString& key, const QVariant& value) {
    auto* store = KORV_INTERFACE_PROVIDER::instance().preferenceStore();
    if (!store) return;
    if (value.typeId() == QMetaType::Bool) {
        store->setBool(key, value.toBool());
    } else if (value.typeId() == QMetaType::QString) {
        store->setString(key, value.toString());
    }
}

void KORV_SOCKETSERVICE_PROVIDER::setStrAppLifecycleState(const QString& state) {
    _strAppLifecycleState = state;
    saveToPrefs(QStringLiteral("appLifecycleState"), state);
    notifyListeners();
}

void KORV_SOCKETSERVICE_PROVIDER::setMonitorState(const QString& state) {
    _monitorState = state;
    notifyListeners();
}

void KORV_SOCKETSERVICE_PROVIDER::_inactivateOpenRoom() {
    auto& screens = OpenScreensSink::instance();
    if (screens.legacyChatRoomMounted()) screens.legacySetInactiveCif();
    if (screens.chatRoomControllerOpen()) screens.presenceOnAppInactive();
}

void KORV_SOCKETSERVICE_PROVIDER::_goOffline(const QString& method) {
    korv::runDetached(sendOfflineSignalToServer(myGroupCode(), method), "go offline");
}

void KORV_SOCKETSERVICE_PROVIDER::handleLifecycleMethod(const QString& method) {
    qaivDebugSOCKET(QStringLiteral("setupAppLifecycleListener[call.method:%1]").arg(method));
    if (method == QLatin1String("onAppDeactivated") || method == QLatin1String("onAppRestored")) return;
    if (method == QLatin1String("onAppMinimized")) {
        _inactivateOpenRoom();
    } else if (method == QLatin1String("onScreenLocked")) {
        _inactivateOpenRoom();
        setStrAppLifecycleState(QStringLiteral("inactive"));
        _setDesktopPresence(method, false, std::nullopt);
        _goOffline(method);
        setMonitorState(QStringLiteral("MONITOR_OFF"));
    } else if (method == QLatin1String("onMonitorOff") || method == QLatin1String("onSystemSleep")) {
        _inactivateOpenRoom();
        setMonitorState(QStringLiteral("MONITOR_OFF"));
        setStrAppLifecycleState(QStringLiteral("inactive"));
        _setDesktopPresence(method, false, std::nullopt);
        _goOffline(method);
    } else if (method == QLatin1String("onScreenUnlocked") || method == QLatin1String("onMonitorOn") ||
               method == QLatin1String("onSessionUnlocked") || method == QLatin1String("onSessionBecomeActive")) {
        korv::runDetached(_onDesktopWakeEvent(method), "wake event");
    } else if (method == QLatin1String("onSessionLocked") || method == QLatin1String("onSessionResignActive")) {
        setStrAppLifecycleState(QStringLiteral("inactive"));
        _setDesktopPresence(method, false, std::nullopt);
    } else if (method == QLatin1String("onSystemWake")) {
        AppShellSink::instance().refreshSubmissionDeadlineTimers();
        korv::runDetached(_onDesktopWakeEvent(method), "wake event");
        auto& screens = OpenScreensSink::instance();
        if (screens.legacyChatRoomMounted()) {
            qaivDebugSOCKET(QStringLiteral("setupAppLifecycleListener.onSystemWake() 채팅방 정보 업데이트 실시."));
            screens.legacyUpdateRecentChatmessages(QStringLiteral("setupAppLifecycleListener.onSystemWake()"));
        } else if (screens.chatListMounted()) {
            qaivDebugSOCKET(QStringLiteral("setupAppLifecycleListener.onSystemWake() 챗리스트 업데이트 실시."));
            screens.chatListRefresh();
        } else if (screens.groupListMounted()) {
            qaivDebugSOCKET(QStringLiteral("setupAppLifecycleListener.onSystemWake() 그룹리스트 업데이트 실시."));
            screens.groupListRefresh();
        }
    } else {
        qaivDebugSOCKET(QStringLiteral("알 수 없는 라이프사이클 이벤트: ") + method);
    }
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_onDesktopWakeEvent(QString method) {
    const auto r = _queryNativeUserPresence();
    bool present = true;
    std::optional<double> idle;
    if (r) {
        const bool displayOn = jr::boolean(jr::member(*r, "displayOn"), "displayOn", true);
        const bool locked = jr::boolean(jr::member(*r, "screenLocked"), "screenLocked", false);
        present = displayOn && !locked;
        const korv::Json* idleValue = jr::member(*r, "idleSeconds");
        if (idleValue && idleValue->is_number()) idle = idleValue->get<double>();
        qaivDebugSOCKET(QStringLiteral("[presence-desktop] %1 displayOn=%2 locked=%3 idle=%4s → %5")
                            .arg(method, displayOn ? "true" : "false", locked ? "true" : "false")
                            .arg(idle ? static_cast<qint64>(*idle) : 0)
                            .arg(present ? "present" : "absent"));
    }
    setMonitorState(present ? QStringLiteral("MONITOR_ON") : QStringLiteral("MONITOR_OFF"));
    if (present) setStrAppLifecycleState(QStringLiteral("resumed"));
    _setDesktopPresence(method, present, std::nullopt);
    _applyIdleSeconds(idle, method);
    korv::runDetached(_ensureSocketAliveOnWake(method), "wake check");
    co_return;
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_ensureSocketAliveOnWake(QString reason) {
    const auto now = korv::steadyNow();
    if (_lastWakeCheckAt && now - *_lastWakeCheckAt < 5s) {
        qaivDebugSOCKET(QStringLiteral("[wake] 디바운스 스킵 (%1)").arg(reason));
        co_return;
    }
    _lastWakeCheckAt = now;
    const auto results = _checkConnectivity();
    _syncTransportNetworkState(results);
    if (results.isEmpty() || results.first() == korv::ConnectivityResult::none) co_return;
    if (_socket && isConnectionHealthy()) {
        korv::runDetached(sendInitialSignalToServer(QStringLiteral("recent"), reason, true), "wake initial signal");
        co_return;
    }
    qaivDebugSOCKET(QStringLiteral("[wake] 소켓 없음/무응답 — 정리 후 재접속 (%1)").arg(reason));
    if (_socket) co_await disconnect(QStringLiteral("wake: zombie socket (%1)").arg(reason));
    const bool ok = co_await connectToServer(QStringLiteral("wake reconnect: ") + reason);
    if (ok && _socket) co_await _recoverAfterReconnect(QStringLiteral("wake:") + reason);
}

void KORV_SOCKETSERVICE_PROVIDER::_recordLifecycleState(AppLifecycleState state) {
    _appLifecycleState = state;
    setStrAppLifecycleState(appLifecycleStateName(state));
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::didChangeAppLifecycleState(AppLifecycleState state) {
    qaivDebugCIF(QStringLiteral("didChangeAppLifecycleState ") + appLifecycleStateName(state));
    NetworkBudget::instance().noteAppLifecycle(state);
    auto& chat = ChatServicesSink::instance();
    switch (state) {
        case AppLifecycleState::resumed: {
            _recordLifecycleState(state);
            chat.setAppForeground(true);
            qaivDebugSOCKET(QStringLiteral("AppLifecycleState.resumed group:") + myGroupCode());
            if (SessionSink::instance().isLoginProcess()) {
                qaivDebugSOCKET(QStringLiteral("AppLifecycleState.resumed: 로그인 진행 중 - 재접속 스킵"));
                co_return;
            }
            loadFromPrefs();
            qaivDebugSOCKET(QStringLiteral("[RESUME-DIAG] loadFromPrefs: flag not overwritten; live=%1")
                                .arg(_socket && isConnected ? "true" : "false"));
            const auto results = _checkConnectivity();
            _syncTransportNetworkState(results);
            if (_socket && !isConnectionHealthy()) {
                qaivDebugSOCKET(QStringLiteral("[resume] 무응답 좀비 소켓 감지 — 정리 후 재접속"));
                co_await disconnect(QStringLiteral("resume: zombie socket(unhealthy)"));
            }
            if (_socket && isConnected && _lastInboundAt) {
                const auto silent =
                    std::chrono::duration_cast<std::chrono::seconds>(korv::steadyNow() - *_lastInboundAt).count();
                if (silent > 60) {
                    qaivDebugSOCKET(QStringLiteral("[RESUME-DIAG] inbound silent %1s → forced reconnect").arg(silent));
                    co_await disconnect(QStringLiteral("resume: inbound silent %1s").arg(silent));
                }
            }
            if (!results.isEmpty() && !_heartbeatTimer) startHeartbeat(QStringLiteral("AppLifecycleState.resumed()"));
            const bool reconnect =
                !_socket && !results.isEmpty() && results.first() != korv::ConnectivityResult::none;
            if (reconnect) {
                qaivDebugSOCKET(QStringLiteral("------------------>>>> #1 AppLifecycleState.resumed: [%1, null, up]")
                                    .arg(isConnected ? "true" : "false"));
                co_await connectToServer(QStringLiteral("didChangeAppLifecycleState() AppLifecycleState.resumed"));
            }
            co_await _performResumeSync(reconnect);
            break;
        }
        case AppLifecycleState::inactive:
            _recordLifecycleState(state);
            chat.disarmAllAutoTranslate(QStringLiteral("app-inactive"));
            break;
        case AppLifecycleState::hidden: _recordLifecycleState(state); break;
        case AppLifecycleState::paused: {
            _recordLifecycleState(state);
            chat.setAppForeground(false);
            auto& calls = CallStateSink::instance();
            if (calls.isBusy() || calls.isCalling()) {
                qaivDebugSOCKET(QStringLiteral("AppLifecycleState.paused: VoIP 통화 중 - 하트비트/연결 유지"));
                co_return;
            }
            stopHeartbeat();
            if (auto* store = KORV_INTERFACE_PROVIDER::instance().preferenceStore()) {
                const double seconds = QDateTime::currentMSecsSinceEpoch() / 1000.0;
                store->setDouble(QStringLiteral("voip.diag.socket.lastPausedAt"), seconds);
            }
            // A desktop keeps its link and stops only the heartbeat.
            break;
        }
        case AppLifecycleState::detached:
            stopHeartbeat();
            _recordLifecycleState(state);
            CallStateSink::instance().endAll();
            break;
    }
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_performResumeSync(bool reconnected) {
    const QString user = myCode();
    if (reconnected) {
        co_await sendInitialSignalToServer(QStringLiteral("recent"), QStringLiteral("KORV_SOCKETSERVICE_INSTANCE resumed"),
                                           true);
    } else {
        korv::runDetached(sendInitialSignalToServer(QStringLiteral("recent"),
                                                    QStringLiteral("KORV_SOCKETSERVICE_INSTANCE resumed"), true),
                          "resume initial signal");
    }
    auto& pools = PoolSink::instance();
    co_await pools.getGroup(user);
    co_await pools.getRoomStructureThrottled(user, QStringLiteral("resume"));
    co_await pools.postProcessRoomStructure();
    try {
        co_await AppShellSink::instance().refreshUnreadStatus(QStringLiteral("AppLifecycleState.resumed"));
        try {
            co_await ProviderSink::instance().cleanupStaleNotifications();
        } catch (const std::exception& e) {
            qaivDebugSOCKET(QStringLiteral("[RESUME] cleanupStaleNotifications 실패: ") + QString::fromUtf8(e.what()));
        }
    } catch (const std::exception& e) {
        qaivDebugSOCKET(QStringLiteral("[RESUME] refreshUnreadStatus 실패: ") + QString::fromUtf8(e.what()));
    }
    try {
        co_await ChatServicesSink::instance().consumePendingBgSync();
    } catch (const std::exception& e) {
        qaivDebugSOCKET(QStringLiteral("[RESUME] consumePendingBgSync 실패: ") + QString::fromUtf8(e.what()));
    }
    CallStateSink::instance().consumePendingRemoteAnswer(QStringLiteral("AppLifecycleState.resumed"));
    korv::runDetached(SessionSink::instance().syncMyBlockedUserCodesDelta(), "resume blocked users");
    korv::runDetached(AudienceSink::instance().refreshLoaded(myGroupCode()), "resume audience");
    auto& providers = ProviderSink::instance();
    if (myGroupCode() == QLatin1String("0")) {
        providers.notifyBadgeListeners();
        korv::runDetached(providers.setAppBadgeCount(QStringLiteral("AppLifecycleState.resumed%1 groupCode==0")
                                                         .arg(reconnected ? QString() : QStringLiteral(" #2")),
                                                     true),
                          "resume badge");
    } else {
        korv::runDetached(providers.updateBddgeCount(QString(), true), "resume badge");
    }
    notifyListeners();
}

void KORV_SOCKETSERVICE_PROVIDER::dispose() {
    auto& clock = korv::Clock::instance();
    if (_memberReadRepaintTimer) clock.cancel(*_memberReadRepaintTimer);
    _memberReadRepaintTimer.reset();
    if (isSubWindow()) {
        if (_socket) _socket->destroy();
        _socket.reset();
        isConnected = false;
    } else {
        korv::runDetached(disconnect(QStringLiteral("KORV_SOCKETSERVICE_PROVIDER.dispose()")), "dispose");
    }
    qaivDebugSOCKET(QStringLiteral("KORV_SOCKETSERVICE_PROVIDER dispose()"));
    for (const auto& c : _sourceConnections) QObject::disconnect(c);
    _sourceConnections.clear();
    _stopped = true;
    delete _runScope;
    _runScope = new QObject(this);
    if (_reconnectTimer) clock.cancel(*_reconnectTimer);
    _reconnectTimer.reset();
    stopHeartbeat();
    saveToPrefs(QStringLiteral("lastUsedIcomSignal"), QString());
    saveToPrefs(QStringLiteral("socketisConnected"), false);
    saveToPrefs(QStringLiteral("socketisClosed"), true);
}

// ---------------------------------------------------------------- inbound

void KORV_SOCKETSERVICE_PROVIDER::_onServerResponseReceived() {
    const auto t = korv::steadyNow();
    const auto previous = _lastServerActivityAt;
    _lastServerActivityAt = t;
    _lastInboundAt = t;
    if (_reconnectAttempts > 0) _resetReconnectBackoff();
    if (previous) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(t - *previous).count();
        if (seconds > 5) qaivDebugSOCKET(QStringLiteral("[RESPONSE] 서버 응답 수신 - %1초 만에 갱신").arg(seconds));
    }
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_handleFrame(QString frame) {
    if (frame == QLatin1String("req_deviceInfo")) {
        try {
            auto& device = KORV_DEVICE_PROVIDER::instance();
            if (!device.deviceId() || device.deviceId()->isEmpty()) {
                co_await KORV_DEVICE_PROVIDER::instance().initPlatformInfomation();
                qaivDebugSOCKET(QStringLiteral("[SOCKET] req_deviceInfo uuid 재초기화: len=%1")
                                    .arg(device.deviceId().value_or(QString()).size()));
            }
            korv::runDetached(ProviderSink::instance().saveFMCToken(myCode(), device.deviceId()), "saveFMCToken");
        } catch (const std::exception& e) {
            qaivDebugSOCKET(QStringLiteral("[SOCKET] req_deviceInfo error: ") + QString::fromUtf8(e.what()));
        }
    }
    if (frame == QLatin1String("REQINFO")) _fullHeartbeatRequested = true;
    if (SocketFrameSplitter::isToken(frame)) co_return;

    const std::string utf8 = frame.toStdString();
    const std::optional<korv::Json> decoded = korv::tryParseDocument(utf8);
    if (!decoded) {
        qaivDebugSOCKET(QStringLiteral("[FRAME-DROP] reason=json len=%1 head=%2 err=invalid JSON")
                            .arg(frame.size())
                            .arg(logHead(SocketFrameSplitter::headOf(frame))));
        co_return;
    }
    const korv::Json& value = *decoded;
    QString code = QStringLiteral("null");
    try {
        if (!value.is_object()) throw std::runtime_error("not a map");
        lastReceivedSignal = value;
        const korv::Json* c = jr::member(value, "connectionCode");
        if (c && c->is_string()) code = jr::qstr(c->get<std::string>());
        if (code == QLatin1String("msc")) {
            process_about_communication(value);
        } else if (code == QLatin1String("mts")) {
            process_about_task(value);
        } else if (code == QLatin1String("mic")) {
            korv::runDetached(process_about_member_income(value), "process_about_member_income");
        } else if (code == QLatin1String("mcm")) {
            korv::runDetached(process_about_chatmessage(value), "process_about_chatmessage");
        } else if (code == QLatin1String("mtfc")) {
            // Call signals belong to the calls, which are not part of this link yet.
            qaivDebugSOCKET(QStringLiteral("process_about_call (no call router) len=%1").arg(frame.size()));
        }
    } catch (const std::exception& e) {
        qaivDebugSOCKET(
            QStringLiteral("[FRAME-DROP] reason=handler code=%1 err=%2").arg(code, QString::fromUtf8(e.what())));
    }
}

void KORV_SOCKETSERVICE_PROVIDER::process_about_communication(const korv::Json& signal) {
    qaivDebugSOCKET(QStringLiteral("process_about_communication ") + dumpText(signal));
}

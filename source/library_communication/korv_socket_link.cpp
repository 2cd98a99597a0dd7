// The server link of the socket service: opening, the stream handlers,
// closing and the health test; the back-off, the recovery after a reconnect
// and the connectivity reactions.
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSslSocket>

#include "common/await_within.h"
#include "common/call_signal.h"
#include "lib_data/network_budget/network_budget.h"
#include "lib_talk/message_queue.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_communication/korv_socket_internal.h"
#include "library_communication/socket_frame_splitter.h"
#include "library_communication/travon_transport_policy.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_communication/sinks/session_sink.h"
#include "library_communication/sinks/pool_sink.h"
#include "platform/app_lifecycle_source.h"
#include "platform/app_settings.h"
#include "platform/async.h"
#include "platform/connectivity.h"
#include "library_communication/sinks/call_state_sink.h"
#include "library_communication/sinks/open_screens_sink.h"
#include "platform/net_errors.h"

using namespace korv_socket_detail;
using namespace std::chrono_literals;


namespace {

TravonConnectError connectErrorOf(QSslSocket* socket, bool timedOut) {
    TravonConnectError e;
    if (timedOut) {
        e.type = TravonConnectError::Type::timeout;
        e.message = QStringLiteral("connect timed out");
        return e;
    }
    e.message = socket->errorString();
    switch (socket->error()) {
        case QAbstractSocket::SslHandshakeFailedError: e.type = TravonConnectError::Type::tlsHandshake; break;
        case QAbstractSocket::SslInvalidUserDataError:
        case QAbstractSocket::SslInternalError: e.type = TravonConnectError::Type::tlsOther; break;
        case QAbstractSocket::SocketTimeoutError: e.type = TravonConnectError::Type::timeout; break;
        default: e.type = TravonConnectError::Type::socket; break;
    }
    if (!socket->sslHandshakeErrors().isEmpty()) e.type = TravonConnectError::Type::tlsCertificate;
    if (e.type == TravonConnectError::Type::socket && socket->error() == QAbstractSocket::ConnectionRefusedError) {
        e.osErrorCode = 111;
        e.osMessage = QStringLiteral("Connection refused");
    }
    return e;
}

struct ConnectFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

QList<korv::ConnectivityResult> resultsOf(const korv::Connectivity* c) {
    if (!c) return {korv::ConnectivityResult::ethernet};
    if (!c->isUp()) return {korv::ConnectivityResult::none};
    return {c->isMobileData() ? korv::ConnectivityResult::mobile : korv::ConnectivityResult::ethernet};
}

bool networkUp(const QList<korv::ConnectivityResult>& r) {
    return !r.isEmpty() && r.first() != korv::ConnectivityResult::none;
}

QCoro::Task<void> recoverBoxes() {
    try {
        co_await SessionSink::instance().syncBoxesAfterReconnect();
    } catch (const std::exception& e) {
        qaivDebugSOCKET(QStringLiteral("[recover] 박스 증분 복구 실패: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace

// ---------------------------------------------------------------- opening

QCoro::Task<KORV_SOCKETSERVICE_PROVIDER::LinkPtr> KORV_SOCKETSERVICE_PROVIDER::_openTravonSocket(QString host, int port,
                                                                                               bool tls) {
    auto link = std::make_shared<Link>(this, tls);
    QSslSocket* s = link->socket();
    auto done = korv::Completer<bool>::create();
    QObject::connect(s, &QAbstractSocket::errorOccurred, s, [done](QAbstractSocket::SocketError) { done->complete(false); });
    if (tls) {
        QObject::connect(s, &QSslSocket::encrypted, s, [done] { done->complete(true); });
        s->connectToHostEncrypted(host, static_cast<quint16>(port));
    } else {
        QObject::connect(s, &QAbstractSocket::connected, s, [done] { done->complete(true); });
        s->connectToHost(host, static_cast<quint16>(port));
    }
    if (!tls) {
        const bool ok = co_await done->wait(_runScope);
        if (!ok) {
            const auto error = connectErrorOf(s, false);
            travonTransportPolicy().recordPlaintextFailure(error);
            throw ConnectFailed(error.toString().toStdString());
        }
        co_return link;
    }
    const auto limit = travonTransportPolicy().tlsConnectTimeout();
    const std::optional<bool> ok =
        co_await korv::awaitWithin(_runScope, done->wait(), std::chrono::duration_cast<korv::Micros>(limit));
    if (ok && *ok) {
        travonTransportPolicy().recordTlsSuccess();
        co_return link;
    }
    const auto error = connectErrorOf(s, !ok.has_value());
    // A socket that this attempt would still deliver later is gone with it.
    link->destroy();
    travonTransportPolicy().recordTlsFailure(error);
    throw ConnectFailed(error.toString().toStdString());
}

void KORV_SOCKETSERVICE_PROVIDER::_attach(const LinkPtr& link) {
    QSslSocket* s = link->socket();
    std::weak_ptr<Link> weak = link;
    QObject::connect(s, &QIODevice::readyRead, this, [this, weak] {
        if (auto owner = weak.lock()) _onData(owner);
    });
    QObject::connect(s, &QAbstractSocket::errorOccurred, this, [this, weak](QAbstractSocket::SocketError e) {
        auto owner = weak.lock();
        if (!owner || owner->destroyed()) return;
        // The end of the stream is reported as its own event.
        if (e == QAbstractSocket::RemoteHostClosedError) return;
        korv::runDetached(_onLinkError(owner, owner->socket()->errorString()), "socket.onError");
    });
    QObject::connect(s, &QAbstractSocket::disconnected, this, [this, weak] {
        auto owner = weak.lock();
        if (!owner) return;
        korv::runDetached(_onLinkDone(owner), "socket.onDone");
    });
}

void KORV_SOCKETSERVICE_PROVIDER::_onData(const LinkPtr& owner) {
    const QString chunk = owner->readDecoded();
    if (chunk.isEmpty()) return;
    if (owner != _socket) {
        qaivDebugSOCKET(QStringLiteral("[SOCKET] onData stale owner (ignored) len=%1").arg(chunk.size()));
        return;
    }
    _onServerResponseReceived();
    const QStringList frames = owner->splitter().feed(chunk);
    const qsizetype pending = owner->splitter().pendingLength();
    if (frames.size() > 1 || pending > 0) {
        qaivDebugSOCKET(QStringLiteral("[FRAME-SPLIT] chunk=%1 frames=%2 pending=%3")
                            .arg(chunk.size())
                            .arg(frames.size())
                            .arg(pending));
    }
    korv::runDetached(_dispatchFrames(frames), "socket.onData");
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_dispatchFrames(QStringList frames) {
    for (const QString& frame : frames) co_await _handleFrame(frame);
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_onLinkError(LinkPtr owner, QString error) {
    if (error.isNull()) error = QStringLiteral("");
    co_await _onLinkLost(std::move(owner), QStringLiteral("onError"), error);
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_onLinkDone(LinkPtr owner) {
    co_await _onLinkLost(std::move(owner), QStringLiteral("onDone"), QString());
}

// An error or the end of the stream of a link: a replaced link's events are
// ignored, the current one is closed and the back-off takes over.
QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_onLinkLost(LinkPtr owner, QString event, QString error) {
    const bool stale = owner != _socket;
    qaivDebugSOCKET(QStringLiteral("[SOCKET] %1 owner=%2 current=%3 stale=%4")
                        .arg(event)
                        .arg(owner->id())
                        .arg(_socket ? _socket->id() : 0)
                        .arg(stale ? QStringLiteral("true") : QStringLiteral("false")));
    const bool ended = error.isNull();
    if (stale) {
        qaivDebugSOCKET(QStringLiteral("[SOCKET] %1 stale owner (ignored)").arg(event) +
                        (ended ? QString() : QStringLiteral(": ") + error));
        co_return;
    }
    qaivDebugSOCKET(ended ? QStringLiteral("[SOCKET] onDone - 서버 연결 종료") : QStringLiteral("[SOCKET] onError: ") + error);
    stopHeartbeat();
    co_await disconnect(QStringLiteral("socket.") + event);
    _isConnecting = false;
    isConnected = false;
    if (_socket == owner) _socket.reset();
    _countLostLink(owner);
    _startBackoffChain(QStringLiteral("socket.") + event);
}

// ---------------------------------------------------------------- connecting

QCoro::Task<bool> KORV_SOCKETSERVICE_PROVIDER::connectToServer(QString desc) {
    if (_blockReconnectInBackground()) {
        qaivDebugSOCKET(QStringLiteral("[CONNECT] 모바일 백그라운드(paused) — 재접속 차단(resume 시 재접속) (%1)").arg(desc));
        co_return false;
    }
    if (_isConnecting) {
        qaivDebugSOCKET(QStringLiteral("[CONNECT] 이미 연결 시도 중 - 스킵 (%1)").arg(desc));
        co_return false;
    }
    if (_socket && isConnected) {
        startHeartbeat(QStringLiteral("connectToServer() live"));
        co_return true;
    }
    if (_socket) _socket->destroy();
    _socket.reset();
    isConnected = false;
    stopHeartbeat();
    _isConnecting = true;

    const QString host = korv::AppSettings::instance().text(korv::AppSettings::kServerHost);
    const int port = getActiveTravonPort();
    // A port other than the TLS one is a developer setting; it may go plain
    // only to this machine. Everything else stays TLS.
    const bool tls = TravonTransportPolicy::usesTls(host, port);
    qaivDebugSOCKET(QStringLiteral("[SOCKET] connect target: %1:%2 transport=%3")
                        .arg(host)
                        .arg(port)
                        .arg(tls ? QStringLiteral("tls") : QStringLiteral("plain")));
    try {
        LinkPtr link = co_await _openTravonSocket(host, port, tls);
        _socket = link;
        _onPlaintext = !tls;
        // The attempt count stays until the link proves itself (the server
        // sends something, or the link lives through a heartbeat period), so
        // that a server dropping each link as it opens meets a growing wait.
        if (_reconnectTimer) korv::Clock::instance().cancel(*_reconnectTimer);
        _reconnectTimer.reset();
        _lastServerActivityAt = korv::steadyNow();
        _socket->socket()->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        if (_socket->socket()->socketOption(QAbstractSocket::KeepAliveOption).toInt() == 1) {
            qaivDebugSOCKET(QStringLiteral("[TCP] SO_KEEPALIVE 활성 성공"));
        } else {
            qaivDebugSOCKET(QStringLiteral("[TCP] SO_KEEPALIVE 설정 실패 (무시 — app heartbeat 가 대체): unsupported"));
        }
        isConnected = true;
        _lastInboundAt = korv::steadyNow();
        _isConnecting = false;
        co_await _announcePlace(desc);
        _attach(link);
        // Data that arrived before the handlers were attached.
        if (link->socket()->bytesAvailable() > 0) _onData(link);
    } catch (const std::exception& e) {
        _isConnecting = false;
        isConnected = false;
        qaivDebugSOCKET(QStringLiteral("[ERROR] Socket.catch(error) ") + QString::fromUtf8(e.what()));
        stopHeartbeat();
        _incrementReconnectBackoff();
        _startBackoffChain(QStringLiteral("socket.catch"));
        co_return false;
    }
    qaivDebugSOCKET(QStringLiteral("<<< KORV_SOCKET_SERVICE_LAUNCHED!!! >>> ") + desc);
    if (SessionSink::instance().currentActiveChatRoomLocation()) _heartbeatInterval = 5;
    startHeartbeat(QStringLiteral("connectToServer()"));
    korv::runDetached(heartbeat(), "connectToServer heartbeat");
    _isConnecting = false;
    co_return true;
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_announcePlace(QString desc) {
    try {
        auto& screens = OpenScreensSink::instance();
        if (screens.legacyChatRoomMounted()) {
            screens.legacyResendPresenceOnReconnect();
            co_return;
        }
        if (screens.chatRoomControllerOpen()) {
            screens.presenceResendOnReconnect();
            co_return;
        }
        const auto target = SessionSink::instance().takeValidPendingDeepLinkPresence();
        const QString me = myCode();
        if (!target || me.isEmpty() || me == QLatin1String("0")) co_return;
        korv::Json p = korv::Json::object();
        p["connectionCode"] = "msc";
        p["buildnumber"] = buildNumber();
        p["appinfo"] = "";
        p["usercode"] = js(me);
        p["username"] = js(myName());
        p["groupcode"] = js(target->groupcode);
        p["roomcode"] = js(target->roomcode);
        p["msgcode"] = "";
        p["receivers"] = korv::Json::array();
        p["description"] = js(QStringLiteral("reconnect announce(pending deep-link) ") + desc);
        p["state"] = "online";
        presenceSignal = p;
        korv::runDetached(_sendLogged(p, QStringLiteral("[CONNECT] pending deep-link announce 실패: ")), "announce");
    } catch (...) {
        // Announcing the place is best effort; the heartbeat repeats it.
    }
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_sendLogged(korv::Json signal, QString failurePrefix) {
    try {
        co_await sendSignal(std::move(signal));
    } catch (const std::exception& e) {
        qaivDebugSOCKET(failurePrefix + QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------- closing

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::disconnect(QString desc) {
    if (_disconnectInFlight) {
        qaivDebugSOCKET(QStringLiteral("disconnect() 진행 중인 종료에 합류 desc:") + desc);
        auto joined = _disconnectInFlight;
        co_await joined->wait(_runScope);
        co_return;
    }
    auto signal = korv::Signal::create();
    _disconnectInFlight = signal;
    try {
        co_await _disconnectOnce(desc);
    } catch (...) {
        qaivDebugSOCKET(QStringLiteral("disconnect() 실패 desc:") + desc + QStringLiteral(" — ") +
                        korv::errorText(std::current_exception()));
    }
    if (_disconnectInFlight == signal) _disconnectInFlight.reset();
    signal->complete(korv::Unit{});
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_disconnectOnce(QString desc) {
    LinkPtr s = _socket;
    if (!s) co_return;
    bool closed = false;
    if (!s->destroyed()) {
        QSslSocket* sock = s->socket();
        // A close we make is no lost link: the stream handlers stay out of it.
        sock->disconnect(this);
        // A graceful close first; one that does not finish in time is forced.
        sock->disconnectFromHost();
        if (sock->state() != QAbstractSocket::UnconnectedState) {
            auto gone = korv::Signal::create();
            auto conn = QObject::connect(sock, &QAbstractSocket::disconnected, sock,
                                         [gone] { gone->complete(korv::Unit{}); });
            const auto finished =
                co_await korv::awaitWithin(_runScope, gone->wait(), std::chrono::duration_cast<korv::Micros>(400ms));
            QObject::disconnect(conn);
            closed = finished.has_value();
            if (!closed) {
                debugReport(QStringLiteral("[DEBUGFLAG_SOCKET] disconnect() close 재시도 소진 → destroy: timeout desc:") +
                            desc);
            }
        } else {
            closed = true;
        }
    }
    s->destroy();
    qaivDebugSOCKET(QStringLiteral("disconnect() 소켓 종료 %1 desc:%2")
                        .arg(closed ? QStringLiteral("완료") : QStringLiteral("강제(destroy)"), desc));
    stopHeartbeat();
    isConnected = false;
    if (_socket == s) _socket.reset();
}

bool KORV_SOCKETSERVICE_PROVIDER::isConnectionHealthy() const {
    if (!_lastServerActivityAt) return isConnected;
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(korv::steadyNow() - *_lastServerActivityAt);
    return elapsed.count() < 30;
}

void KORV_SOCKETSERVICE_PROVIDER::setDeletedRoomCodesOnResume(const QStringList& roomCodes) {
    deletedRoomCodesOnResume = roomCodes;
    if (roomCodes.isEmpty()) return;
    shouldExecFunction_Task_Trigger = QStringLiteral("TASK_ROOMS_DELETED_ON_RESUME");
    notifyListeners();
}

// ---------------------------------------------------------------- back-off

int KORV_SOCKETSERVICE_PROVIDER::_currentBackoffMs() const {
    const int n = std::clamp(_reconnectAttempts, 0, 10);
    return static_cast<int>(std::min<qint64>(500LL << n, 30000));
}

void KORV_SOCKETSERVICE_PROVIDER::_incrementReconnectBackoff() {
    if (_reconnectAttempts < 10) ++_reconnectAttempts;
    qaivDebugSOCKET(QStringLiteral("[BACKOFF] 백오프 증가 - 시도 %1/10, 다음 대기: %2ms")
                        .arg(_reconnectAttempts)
                        .arg(_currentBackoffMs()));
}

void KORV_SOCKETSERVICE_PROVIDER::_resetReconnectBackoff() {
    _reconnectAttempts = 0;
    if (_reconnectTimer) korv::Clock::instance().cancel(*_reconnectTimer);
    _reconnectTimer.reset();
    _lastServerActivityAt = korv::steadyNow();
    qaivDebugSOCKET(QStringLiteral("[BACKOFF] 백오프 리셋 - 연결 성공"));
}

void KORV_SOCKETSERVICE_PROVIDER::_countLostLink(const LinkPtr& link) {
    if (link && link->takeLoss()) _incrementReconnectBackoff();
}

void KORV_SOCKETSERVICE_PROVIDER::_startBackoffChain(const QString& desc) {
    // One chain at a time: later starters leave it to the running one.
    if (_backoffChainActive || _stopped) return;
    _backoffChainActive = true;
    korv::runDetached(_reconnectWithBackoff(desc), "reconnectWithBackoff");
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_reconnectWithBackoff(QString desc) {
    struct ChainEnd {
        bool& flag;
        ~ChainEnd() { flag = false; }
    } end{_backoffChainActive};
    while (!_stopped) {
        if (_blockReconnectInBackground()) {
            qaivDebugSOCKET(QStringLiteral("[BACKOFF] 모바일 백그라운드(paused) — 재접속 차단(resume 시 재접속) (%1)").arg(desc));
            co_return;
        }
        if (_socket && isConnected) co_return;
        if (_isConnecting) {
            qaivDebugSOCKET(QStringLiteral("[BACKOFF] 이미 재연결 중 - 스킵"));
            co_return;
        }
        const auto results = resultsOf(_sources.connectivity);
        _syncTransportNetworkState(results);
        if (!networkUp(results)) {
            qaivDebugSOCKET(QStringLiteral("[BACKOFF] 네트워크 없음 - 네트워크 복구 대기"));
            co_return;
        }
        // Full jitter: the schedule is the upper bound of each wait, so that
        // clients dropped together do not return together.
        const int bound = _currentBackoffMs();
        const double fraction = _jitter ? _jitter() : QRandomGenerator::global()->generateDouble();
        const int waitMs = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * bound);
        qaivDebugSOCKET(QStringLiteral("[BACKOFF] %1ms 대기 후 재연결 시도 (%2)").arg(waitMs).arg(desc));
        co_await korv::sleepFor(_runScope, std::chrono::milliseconds(waitMs));
        if (_socket && isConnected) co_return;
        // A failed attempt counts its own step (connectToServer).
        const bool ok = co_await connectToServer(QStringLiteral("backoff_reconnect: ") + desc);
        if (ok && _socket) {
            co_await _recoverAfterReconnect(QStringLiteral("backoff:") + desc);
            co_return;
        }
        if (_reconnectAttempts >= 10) {
            qaivDebugSOCKET(QStringLiteral("[BACKOFF] 최대 시도 도달 — 30000ms 후 저속 재시도 예약(영구중단 아님)"));
            if (_reconnectTimer) korv::Clock::instance().cancel(*_reconnectTimer);
            _reconnectTimer = korv::Clock::instance().schedule(30s, this, [this, desc] {
                _reconnectTimer.reset();
                _reconnectAttempts = 9;
                _startBackoffChain(desc);
            });
            co_return;
        }
    }
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_recoverAfterReconnect(QString desc) {
    const QString user = myCode();
    korv::runDetached(recoverBoxes(), "recover boxes");
    korv::runDetached(sendInitialSignalToServer(QStringLiteral("recent"), QStringLiteral("재접속 복구: ") + desc),
                      "recover initial signal");
    const auto now = korv::steadyNow();
    if (_lastRecoverSyncAt && now - *_lastRecoverSyncAt < 10s) {
        qaivDebugSOCKET(QStringLiteral("[recover] HTTP 재동기 디바운스 스킵 (%1)").arg(desc));
        co_return;
    }
    _lastRecoverSyncAt = now;
    qaivDebugCHATMSG(QStringLiteral("소켓 재연결 - 메시지 풀 동기화 시작 (%1)").arg(desc));
    auto& pools = PoolSink::instance();
    pools.chatSyncAllowImmediateInit();
    korv::runDetached(pools.updateChatMessagePool(user, QStringLiteral("재접속 복구 후 메시지 동기화: ") + desc),
                      "recover message pool");
    _publishChatTrigger(QStringLiteral("NEW_MESSAGE"), QString());
    notifyListeners();
    if (OpenScreensSink::instance().messageListControllerOpen()) {
        OpenScreensSink::instance().messageListDeepSyncOnReconnect();
    }
    korv::runDetached(_reloadGroupsAndRooms(user, QStringLiteral("reconnect")), "recover rooms");
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_reloadGroupsAndRooms(QString user, QString reason) {
    auto& pools = PoolSink::instance();
    co_await pools.getGroup(user);
    co_await pools.getRoomStructureThrottled(user, reason);
    co_await pools.postProcessRoomStructure();
    notifyListeners();
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_maybeUpgradeToTls() {
    auto& calls = CallStateSink::instance();
    const int port = getActiveTravonPort();
    if (!_onPlaintext || _tlsUpgradeInFlight || !isConnected || !_socket || _isConnecting || calls.isBusy() ||
        calls.isCalling() || port != TravonTransportPolicy::tlsPort()) {
        co_return;
    }
    const auto now = korv::steadyNow();
    if (_lastTlsUpgradeAt && now - *_lastTlsUpgradeAt < 60s) co_return;
    _lastTlsUpgradeAt = now;
    _tlsUpgradeInFlight = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{_tlsUpgradeInFlight};
    const QString host = korv::AppSettings::instance().text(korv::AppSettings::kServerHost);
    try {
        LinkPtr trial = co_await _openTravonSocket(host, port, true);
        trial->destroy();
    } catch (const std::exception& e) {
        qaivDebugSOCKET(QStringLiteral("[TLS] 평문 → TLS 복귀 시험 실패 — 평문 유지: ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!isConnected || !_socket || _isConnecting || calls.isBusy() || calls.isCalling()) co_return;
    qaivDebugSOCKET(QStringLiteral("[TLS] 평문 보류 해제 — TLS 시험 성공, 평문 연결을 TLS 로 갈아탐(port=%1)").arg(port));
    stopHeartbeat();
    LinkPtr plain = std::move(_socket);
    isConnected = false;
    _onPlaintext = false;
    plain->destroy();
    co_await connectToServer(QStringLiteral("TLS 복귀(평문 폴백 해제)"));
}

void KORV_SOCKETSERVICE_PROVIDER::_onConnectivityChanged() {
    korv::runDetached(_updateConnectionStatus(resultsOf(_sources.connectivity)), "connectivity change");
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_updateConnectionStatus(QList<korv::ConnectivityResult> results) {
    if (results.isEmpty()) co_return;
    if (_blockReconnectInBackground()) {
        qaivDebugSOCKET(QStringLiteral("[NETWORK] 모바일 백그라운드(paused) — connectivity 재접속 차단"));
        co_return;
    }
    _syncTransportNetworkState(results);
    const auto first = results.first();
    if (first == korv::ConnectivityResult::none) {
        qaivDebugSOCKET(QStringLiteral("[NETWORK] 네트워크 없음 - 재연결 대기"));
        co_return;
    }
    QString line, connectDesc, recoverDesc;
    switch (first) {
        case korv::ConnectivityResult::wifi:
            line = QStringLiteral("[NETWORK] WiFi 연결 감지 - 백오프 리셋 및 즉시 재연결");
            connectDesc = QStringLiteral("_updateConnectionStatus() WiFi 연결 감지");
            recoverDesc = QStringLiteral("connectivity:wifi");
            break;
        case korv::ConnectivityResult::ethernet:
            line = QStringLiteral("[NETWORK] 이더넷 연결 감지 - 백오프 리셋 및 즉시 재연결");
            connectDesc = QStringLiteral("_updateConnectionStatus() 이더넷 연결 감지");
            recoverDesc = QStringLiteral("connectivity:ethernet");
            break;
        case korv::ConnectivityResult::mobile:
            line = QStringLiteral("[NETWORK] 모바일 연결 감지 - 백오프 리셋 및 즉시 재연결");
            connectDesc = QStringLiteral("_updateConnectionStatus() 모바일 연결 감지");
            recoverDesc = QStringLiteral("connectivity:mobile");
            break;
        default: co_return;
    }
    if (isConnected && _socket) co_return;
    qaivDebugSOCKET(line);
    _resetReconnectBackoff();
    const bool ok = co_await connectToServer(connectDesc);
    if (ok && _socket) co_await _recoverAfterReconnect(recoverDesc);
}

void KORV_SOCKETSERVICE_PROVIDER::_syncTransportNetworkState(const QList<korv::ConnectivityResult>& results) {
    travonTransportPolicy().setNetworkAvailable(networkUp(results));
    // Exchanges without any network are no evidence about the line.
    if (!results.isEmpty()) NetworkBudget::instance().osNetworkUp = results.first() != korv::ConnectivityResult::none;
}

QList<korv::ConnectivityResult> KORV_SOCKETSERVICE_PROVIDER::_checkConnectivity() const {
    return resultsOf(_sources.connectivity);
}

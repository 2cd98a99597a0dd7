#include "library_communication/travon_transport_policy.h"

#include <algorithm>

#include <QHostAddress>

#include "common/debug_log.h"
#include "platform/app_settings.h"

QString travonFailureShortText(TravonFailureKind kind) {
    switch (kind) {
        case TravonFailureKind::tls: return QStringLiteral("tls");
        case TravonFailureKind::timeout: return QStringLiteral("timeout");
        case TravonFailureKind::connectRefused: return QStringLiteral("connect-refused");
        case TravonFailureKind::socket: return QStringLiteral("socket");
        case TravonFailureKind::networkDown: return QStringLiteral("network-down");
        case TravonFailureKind::unrelated: return QStringLiteral("unrelated");
    }
    return QStringLiteral("unrelated");
}

QString travonFailureKindName(TravonFailureKind kind) {
    static const char* const names[] = {"tls", "timeout", "connectRefused", "socket", "networkDown", "unrelated"};
    return QStringLiteral("TravonFailureKind.") + QLatin1String(names[static_cast<int>(kind)]);
}

QString TravonConnectError::toString() const {
    QString s = message;
    if (osErrorCode) s += QStringLiteral(" (OS Error: %1, errno = %2)").arg(osMessage).arg(*osErrorCode);
    return s;
}

int TravonTransportPolicy::tlsPort() {
    return korv::AppSettings::instance().integer(korv::AppSettings::kSocketTlsPort);
}

int TravonTransportPolicy::resolveTravonPort(std::optional<qint64> override) const {
    if (override && *override > 0 && *override <= 65535) return static_cast<int>(*override);
    return tlsPort();
}

bool TravonTransportPolicy::usesTls(const QString& host, int port) {
    if (port == tlsPort()) return true;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return false;
    const QHostAddress address(host);
    return address.isNull() || !address.isLoopback();
}

std::chrono::seconds TravonTransportPolicy::timeoutLadder(int consecutiveTimeouts) {
    switch (std::clamp(consecutiveTimeouts, 0, 2)) {
        case 0: return std::chrono::seconds(7);
        case 1: return std::chrono::seconds(15);
        default: return std::chrono::seconds(30);
    }
}

std::chrono::seconds TravonTransportPolicy::tlsConnectTimeout() const {
    return timeoutLadder(_consecutiveTlsTimeouts);
}

void TravonTransportPolicy::setNetworkAvailable(bool available) {
    if (available == _networkAvailable) return;
    _networkAvailable = available;
    _log(available ? QStringLiteral("[TLS] 네트워크 복구 감지 — 평문 보류 없음(TLS 유지)")
                   : QStringLiteral("[TLS] 네트워크 끊김 감지 — 이 구간의 접속 실패는 폴백 집계에서 제외"));
}

TravonFailureKind TravonTransportPolicy::classifyFailure(const TravonConnectError& error) {
    using T = TravonConnectError::Type;
    if (error.type == T::tlsHandshake || error.type == T::tlsCertificate || error.type == T::tlsOther) {
        return TravonFailureKind::tls;
    }
    if (error.type == T::timeout) return TravonFailureKind::timeout;
    if (error.type != T::socket) return TravonFailureKind::unrelated;
    const QString text = error.message + QLatin1Char(' ') + error.osMessage;
    static const int downCodes[] = {7, 50, 51, 65, 101, 103, 113};
    if (error.osErrorCode && std::find(std::begin(downCodes), std::end(downCodes), *error.osErrorCode) != std::end(downCodes)) {
        return TravonFailureKind::networkDown;
    }
    static const char* const downTexts[] = {"Failed host lookup", "No address associated with hostname",
                                            "Network is unreachable", "No route to host",
                                            "Software caused connection abort"};
    for (const char* t : downTexts) {
        if (text.contains(QLatin1String(t))) return TravonFailureKind::networkDown;
    }
    if (error.osErrorCode && (*error.osErrorCode == 61 || *error.osErrorCode == 111 || *error.osErrorCode == 10061)) {
        return TravonFailureKind::connectRefused;
    }
    if (text.contains(QLatin1String("Connection refused"))) return TravonFailureKind::connectRefused;
    return TravonFailureKind::socket;
}

QString TravonTransportPolicy::describeFailure(const TravonConnectError& error) {
    if (error.type == TravonConnectError::Type::tlsHandshake) return QStringLiteral("handshake");
    if (error.type == TravonConnectError::Type::tlsCertificate) return QStringLiteral("certificate");
    return travonFailureShortText(classifyFailure(error));
}

void TravonTransportPolicy::recordTlsFailure(const TravonConnectError& error) {
    const TravonFailureKind kind = _networkAvailable ? classifyFailure(error) : TravonFailureKind::networkDown;
    _lastFailureKind = kind;
    if (kind == TravonFailureKind::timeout) {
        ++_consecutiveTlsTimeouts;
        _log(QStringLiteral("[TLS] 접속 시간 초과 연속 %1회 — 다음 상한 %2초")
                 .arg(_consecutiveTlsTimeouts)
                 .arg(timeoutLadder(_consecutiveTlsTimeouts).count()));
    } else {
        _consecutiveTlsTimeouts = 0;
    }
    switch (kind) {
        case TravonFailureKind::networkDown:
            _log(QStringLiteral("[TLS] 접속 실패(network-down) — 폴백 집계 제외: ") + error.toString());
            return;
        case TravonFailureKind::unrelated:
            _log(QStringLiteral("[TLS] 전송 무관 예외 — 폴백 집계 제외: ") + error.toString());
            return;
        default:
            break;
    }
    ++_tlsFailureCount;
    _failureKinds.insert(kind);
    if (_tlsFailureCount >= kReportThreshold) {
        _log(QStringLiteral("[TLS] TLS 연속 실패 %1회(%2) — 평문 폴백 꺼짐, TLS 로 계속 재시도: %3")
                 .arg(_tlsFailureCount)
                 .arg(describeFailure(error), error.toString()));
    } else {
        _log(QStringLiteral("[TLS] 접속 실패(%1) %2/%3: %4")
                 .arg(describeFailure(error))
                 .arg(_tlsFailureCount)
                 .arg(kReportThreshold)
                 .arg(error.toString()));
    }
}

void TravonTransportPolicy::recordTlsSuccess() {
    _consecutiveTlsTimeouts = 0;
    if (_tlsFailureCount == 0) return;
    _tlsFailureCount = 0;
    _failureKinds.clear();
    _log(QStringLiteral("[TLS] 접속 성공 — 연속 실패 집계 초기화"));
}

QString TravonTransportPolicy::describeState(int port, bool tls) const {
    return QStringLiteral("transport=%1 port=%2 tlsFail=%3/%4 fallbackUntil=- lastFail=%5 net=%6")
        .arg(tls ? QStringLiteral("tls") : QStringLiteral("plain"))
        .arg(port)
        .arg(_tlsFailureCount)
        .arg(kReportThreshold)
        .arg(_lastFailureKind ? travonFailureShortText(*_lastFailureKind) : QStringLiteral("-"))
        .arg(_networkAvailable ? QStringLiteral("on") : QStringLiteral("off"));
}

TravonTransportPolicy& travonTransportPolicy() {
    static TravonTransportPolicy policy(debugLogCallback(DebugArea::SOCKET));
    return policy;
}

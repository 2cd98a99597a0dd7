#include "platform/connectivity.h"

#include <QNetworkInformation>

namespace korv {

Connectivity& Connectivity::instance() {
    static Connectivity* c = new Connectivity();
    return *c;
}

Connectivity::Connectivity() {
    if (QNetworkInformation::loadDefaultBackend()) _backend = QNetworkInformation::instance();
    if (!_backend) return;
    readBackend();
    connect(_backend, &QNetworkInformation::reachabilityChanged, this, [this] { readBackend(); });
    connect(_backend, &QNetworkInformation::transportMediumChanged, this, [this] { readBackend(); });
}

void Connectivity::readBackend() {
    // Unknown reachability counts as connected: only a definite "none" is down.
    const bool up = _backend->reachability() != QNetworkInformation::Reachability::Disconnected;
    QString medium;
    switch (_backend->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet: medium = QStringLiteral("ethernet"); break;
    case QNetworkInformation::TransportMedium::Cellular: medium = QStringLiteral("mobile"); break;
    case QNetworkInformation::TransportMedium::WiFi: medium = QStringLiteral("wifi"); break;
    case QNetworkInformation::TransportMedium::Bluetooth: medium = QStringLiteral("bluetooth"); break;
    default: medium = QStringLiteral("other"); break;
    }
    setReport(up, medium == QLatin1String("mobile"), medium);
}

QStringList Connectivity::kinds() const {
    if (!_up) return {};
    return {_medium};
}

void Connectivity::setReport(bool up, bool mobileData, const QString& medium) {
    const QString kind = !medium.isEmpty() ? medium : (mobileData ? QStringLiteral("mobile") : QStringLiteral("other"));
    const bool changedUp = up != _up;
    const bool changedAny = changedUp || kind != _medium;
    _up = up;
    _medium = kind;
    if (changedAny) Q_EMIT changed(up);
}

}  // namespace korv

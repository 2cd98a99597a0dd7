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
    const bool mobile = _backend->transportMedium() == QNetworkInformation::TransportMedium::Cellular;
    setReport(up, mobile);
}

void Connectivity::setReport(bool up, bool mobileData) {
    const bool changedUp = up != _up;
    const bool changedAny = changedUp || mobileData != _mobile;
    _up = up;
    _mobile = mobileData;
    if (changedAny) Q_EMIT changed(up);
}

}  // namespace korv

#include "library_communication/travon_transport_policy.h"

#include "common/debug_log.h"
#include "platform/app_settings.h"

int TravonTransportPolicy::tlsPort() {
    return korv::AppSettings::instance().integer(korv::AppSettings::kSocketTlsPort);
}

int TravonTransportPolicy::resolveTravonPort(std::optional<qint64> override) const {
    if (override && *override > 0 && *override <= 65535) return static_cast<int>(*override);
    return tlsPort();
}

TravonTransportPolicy& travonTransportPolicy() {
    static TravonTransportPolicy policy(debugLogCallback(DebugArea::SOCKET));
    return policy;
}

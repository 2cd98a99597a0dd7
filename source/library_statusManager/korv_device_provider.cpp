#include "library_statusManager/korv_device_provider.h"

#include <QSysInfo>

KORV_DEVICE_PROVIDER& KORV_DEVICE_PROVIDER::instance() {
    static KORV_DEVICE_PROVIDER provider;
    return provider;
}

std::optional<QString> KORV_DEVICE_PROVIDER::deviceId() const {
    if (_deviceIdOverride) return _deviceIdOverride;
    const QByteArray id = QSysInfo::machineUniqueId();
    if (id.isEmpty()) return std::nullopt;
    return QString::fromLatin1(id);
}

#pragma once
// Device and package information of this installation. The package
// information is set at start-up; until then it is absent.
#include <optional>

#include <QString>

#include "platform/package_info.h"


class KORV_DEVICE_PROVIDER {
public:
    static KORV_DEVICE_PROVIDER& instance();

    // The id sent with read marks ("originDeviceUuid"); none until read.
    std::optional<QString> current_deviceId;

    std::optional<PackageInfo> packageInfo() const { return _packageInfo; }
    void setPackageInfo(std::optional<PackageInfo> info) { _packageInfo = std::move(info); }

    // This machine's id (QSysInfo::machineUniqueId); none when the platform has none.
    std::optional<QString> deviceId() const;
    // Replaces the machine's id (tests; none restores the platform's).
    void setDeviceId(std::optional<QString> id) { _deviceIdOverride = std::move(id); }

private:
    std::optional<PackageInfo> _packageInfo;
    std::optional<QString> _deviceIdOverride;
};

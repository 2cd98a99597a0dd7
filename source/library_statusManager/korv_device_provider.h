#pragma once
// Device and package information of this installation. The package
// information is set at start-up; until then it is absent.
#include <optional>

#include <QString>

struct PackageInfo {
    QString version;
    QString buildNumber;
};

class KORV_DEVICE_PROVIDER {
public:
    static KORV_DEVICE_PROVIDER& instance();

    std::optional<PackageInfo> packageInfo() const { return _packageInfo; }
    void setPackageInfo(std::optional<PackageInfo> info) { _packageInfo = std::move(info); }

private:
    std::optional<PackageInfo> _packageInfo;
};

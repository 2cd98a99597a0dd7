#pragma once
// Device and operating-system information in the shape the device map
// expects (the fields of a Windows OS version record, its system information
// and the CurrentVersion registry values). On Linux the values come from
// their nearest equivalents; fields without one keep their neutral value.
// Reading touches files: run it off the UI thread.
#include <memory>
#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace korv {

struct DeviceInfoRecord {
    int numberOfCores = 0;
    QString computerName;
    qint64 systemMemoryInMegabytes = 0;
    QString userName;
    int majorVersion = 0;
    int minorVersion = 0;
    int buildNumber = 0;
    int platformId = 0;
    QString csdVersion;
    int servicePackMajor = 0;
    int servicePackMinor = 0;
    int suitMask = 0;
    int productType = 0;
    int reserved = 0;
    QString buildLab;
    QString buildLabEx;
    QByteArray digitalProductId;
    QString displayVersion;
    QString editionId;
    QString installDate;
    QString productId;
    QString productName;
    QString registeredOwner;
    QString releaseId;
    // Empty when the machine has none.
    QString deviceId;
};

// The platform could not tell what it is (no OS release information).
class DevicePlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DeviceInfoSource {
public:
    virtual ~DeviceInfoSource() = default;
    // Throws DevicePlatformError when the platform cannot be read.
    virtual DeviceInfoRecord read() = 0;
    // The installation's stable identity, none when the machine has none.
    virtual std::optional<QString> systemGuid() = 0;

    static std::unique_ptr<DeviceInfoSource> createDefault();
};

// Linux: the machine id (/etc/machine-id, then /var/lib/dbus/machine-id) is
// the device id and the system GUID; the OS version comes from os-release.
class LinuxDeviceInfoSource final : public DeviceInfoSource {
public:
    struct Paths {
        QStringList osRelease{QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release")};
        QStringList machineId{QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")};
    };
    LinuxDeviceInfoSource() = default;
    explicit LinuxDeviceInfoSource(Paths paths) : _paths(std::move(paths)) {}

    DeviceInfoRecord read() override;
    std::optional<QString> systemGuid() override;

private:
    Paths _paths;
};

}  // namespace korv

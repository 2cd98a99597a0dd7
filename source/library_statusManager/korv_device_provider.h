#pragma once
// Device and application identity of this installation: the device
// information map, the device id (origin of read marks, device token, "uuid"
// of real-time signals), the package information and the build number sent
// with every signal. One per process; survives logout.
#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "platform/package_info.h"

namespace korv {
class DeviceInfoSource;
struct DeviceInfoRecord;
}  // namespace korv

class KORV_DEVICE_PROVIDER : public QObject {
    Q_OBJECT
public:
    static KORV_DEVICE_PROVIDER& instance();

    // The build number before the package information is read.
    static constexpr int kDefaultBuildNumber = 730;

    // The device id of this machine; none until read.
    std::optional<QString> current_deviceId;
    // Keys and order of the Windows device map; {"Error:": ...} when the
    // platform could not be read.
    korv::Json deviceInformation = korv::Json::object();
    // The application's build number (integer form of the package's).
    int buildNumber = kDefaultBuildNumber;

    // The package information ("Unknown" while absent).
    std::optional<PackageInfo> packageInfo() const { return _packageInfo; }
    void setPackageInfo(std::optional<PackageInfo> info) { _packageInfo = std::move(info); }

    // current_deviceId when it is set and not empty.
    std::optional<QString> deviceId() const;
    // Sets current_deviceId (tests; none forgets it).
    void setDeviceId(std::optional<QString> id) { current_deviceId = std::move(id); }

    // Reads the device information off the UI thread, stores the map and
    // takes the device id from it; without one the platform's system GUID
    // becomes the device id. A platform failure leaves the error map; any
    // other failure passes to the caller.
    QCoro::Task<void> initPlatformInfomation();

    // The platform service (tests install a fake; nullptr restores the platform's).
    void setDeviceInfoService(std::shared_ptr<korv::DeviceInfoSource> service);

    // The map of a device record, keys in the Windows record's order.
    static korv::Json deviceMapOf(const korv::DeviceInfoRecord& record);

private:
    KORV_DEVICE_PROVIDER();
    static KORV_DEVICE_PROVIDER* _internal();
    static KORV_DEVICE_PROVIDER* _singleton;

    std::shared_ptr<korv::DeviceInfoSource> _deviceInfoService;
    std::optional<PackageInfo> _packageInfo;
};

inline KORV_DEVICE_PROVIDER& KORV_DEVICE_INSTANCE() { return KORV_DEVICE_PROVIDER::instance(); }

#include "library_statusManager/korv_device_provider.h"

#include <exception>

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "common/debug_log.h"
#include "platform/device_info.h"

KORV_DEVICE_PROVIDER* KORV_DEVICE_PROVIDER::_singleton = nullptr;

KORV_DEVICE_PROVIDER& KORV_DEVICE_PROVIDER::instance() {
    if (!_singleton) _singleton = _internal();
    return *_singleton;
}

KORV_DEVICE_PROVIDER* KORV_DEVICE_PROVIDER::_internal() { return new KORV_DEVICE_PROVIDER(); }

KORV_DEVICE_PROVIDER::KORV_DEVICE_PROVIDER() : _deviceInfoService(korv::DeviceInfoSource::createDefault()) {}

void KORV_DEVICE_PROVIDER::setDeviceInfoService(std::shared_ptr<korv::DeviceInfoSource> service) {
    _deviceInfoService = service ? std::move(service) : std::shared_ptr(korv::DeviceInfoSource::createDefault());
}

std::optional<QString> KORV_DEVICE_PROVIDER::deviceId() const {
    if (current_deviceId && !current_deviceId->isEmpty()) return current_deviceId;
    return std::nullopt;
}

korv::Json KORV_DEVICE_PROVIDER::deviceMapOf(const korv::DeviceInfoRecord& r) {
    auto text = [](const QString& s) { return korv::Json(s.toStdString()); };
    korv::Json bytes = korv::Json::array();
    for (const char b : r.digitalProductId) bytes.push_back(static_cast<unsigned char>(b));
    korv::Json m = korv::Json::object();
    m["numberOfCores"] = r.numberOfCores;
    m["computerName"] = text(r.computerName);
    m["systemMemoryInMegabytes"] = r.systemMemoryInMegabytes;
    m["userName"] = text(r.userName);
    m["majorVersion"] = r.majorVersion;
    m["minorVersion"] = r.minorVersion;
    m["buildNumber"] = r.buildNumber;
    m["platformId"] = r.platformId;
    m["csdVersion"] = text(r.csdVersion);
    m["servicePackMajor"] = r.servicePackMajor;
    m["servicePackMinor"] = r.servicePackMinor;
    m["suitMask"] = r.suitMask;
    m["productType"] = r.productType;
    m["reserved"] = r.reserved;
    m["buildLab"] = text(r.buildLab);
    m["buildLabEx"] = text(r.buildLabEx);
    m["digitalProductId"] = std::move(bytes);
    m["displayVersion"] = text(r.displayVersion);
    m["editionId"] = text(r.editionId);
    m["installDate"] = text(r.installDate);
    m["productId"] = text(r.productId);
    m["productName"] = text(r.productName);
    m["registeredOwner"] = text(r.registeredOwner);
    m["releaseId"] = text(r.releaseId);
    m["deviceId"] = text(r.deviceId);
    return m;
}

namespace device_provider_detail {
struct PlatformReading {
    std::optional<korv::DeviceInfoRecord> record;
    std::optional<QString> platformError;
    std::optional<QString> systemGuid;
    std::exception_ptr otherError;
};
}  // namespace device_provider_detail

QCoro::Task<void> KORV_DEVICE_PROVIDER::initPlatformInfomation() {
    using device_provider_detail::PlatformReading;
    // Shared with the worker, so a service replaced meanwhile stays alive there.
    std::shared_ptr<korv::DeviceInfoSource> service = _deviceInfoService;
    // The future is named: g++ 12 destroys temporaries of an await expression
    // twice, which would release the captured service twice.
    auto pending = QtConcurrent::run([service] {
        PlatformReading out;
        try {
            out.record = service->read();
        } catch (const korv::DevicePlatformError& e) {
            out.platformError = QString::fromUtf8(e.what());
        } catch (...) {
            out.otherError = std::current_exception();
            return out;
        }
        // Both read the machine id: the GUID is asked for only when the record brought no id.
        if (out.record && !out.record->deviceId.isEmpty()) return out;
        try {
            out.systemGuid = service->systemGuid();
        } catch (...) {
            out.otherError = std::current_exception();
        }
        return out;
    });
    const PlatformReading reading = co_await pending;
    if (reading.otherError) std::rethrow_exception(reading.otherError);

    if (reading.record) {
        deviceInformation = deviceMapOf(*reading.record);
        current_deviceId = reading.record->deviceId.isEmpty() ? std::nullopt : std::optional(reading.record->deviceId);
    } else {
        qaivDebugPrint(QStringLiteral("[DEVICE] 기기 정보 읽기 실패: ") + reading.platformError.value_or(QString()));
        deviceInformation = korv::Json::object();
        deviceInformation["Error:"] = "Failed to get platform version.";
    }
    // Without a device id the installation's system GUID stands in for it.
    if (!deviceId() && reading.systemGuid && !reading.systemGuid->isEmpty()) current_deviceId = reading.systemGuid;
}

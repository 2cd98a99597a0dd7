#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/korv_school_provider.h"

QCoro::Task<void> KORV_INTERFACE_PROVIDER::initPlatformInfomation() {
    co_await KORV_DEVICE_INSTANCE().initPlatformInfomation();
}

const korv::Json& KORV_INTERFACE_PROVIDER::deviceInformation() const { return KORV_DEVICE_INSTANCE().deviceInformation; }

void KORV_INTERFACE_PROVIDER::setVersionInfo(const PackageInfo& info) { KORV_DEVICE_INSTANCE().setPackageInfo(info); }

void KORV_INTERFACE_PROVIDER::setBuildNumber(int buildNumber) { KORV_DEVICE_INSTANCE().buildNumber = buildNumber; }

void KORV_INTERFACE_PROVIDER::setMealDataBuffer(korv::Json entry) {
    KORV_SCHOOL_INSTANCE().setMealDataBuffer(std::move(entry));
}

#include "common/staff_checks.h"

#include "library_statusManager/korv_interface_provider.h"
#include "platform/app_settings.h"

namespace {
QString effectiveCode(const QString& userCode) {
    return userCode.isEmpty() ? KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode : userCode;
}
}  // namespace

bool isHALVEK_CREW(const QString& userCode) {
    const QString code = effectiveCode(userCode);
    const auto& settings = korv::AppSettings::instance();
    return settings.list(korv::AppSettings::kCrewList).contains(code) ||
           settings.list(korv::AppSettings::kRndList).contains(code);
}

bool isHALVEK_CREW_RND(const QString& userCode) {
    return korv::AppSettings::instance().list(korv::AppSettings::kRndList).contains(effectiveCode(userCode));
}

bool isHALVEK_TESTGROUP() {
    return korv::AppSettings::instance()
        .list(korv::AppSettings::kTestGroupList)
        .contains(KORV_INTERFACE_PROVIDER::instance().loginUserInfo().groupCode);
}

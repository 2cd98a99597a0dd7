#include "lib_data/box_sync/box_signal_sink.h"

#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/session_sink.h"


std::optional<BoxSignalScope> BoxSignalSink::boxFetchStartScopeNow(const QString&) {
    if (SessionSink::instance().isLoginProcess()) return std::nullopt;
    return BoxSignalScope{KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode, 0};
}

bool BoxSignalSink::boxFetchResultMayApplyNow(const BoxSignalScope& scope, const QString&) {
    return !SessionSink::instance().isLoginProcess() &&
           scope.userCode == KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
}

QCoro::Task<void> BoxSignalSink::refreshBoxGroupAfterSignal(QString, BoxSignalScope) { co_return; }
QCoro::Task<void> BoxSignalSink::updateBoxPoolAllGroups(QString, QString, BoxSignalScope) { co_return; }

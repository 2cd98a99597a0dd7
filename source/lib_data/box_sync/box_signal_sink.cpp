#include "lib_data/box_sync/box_signal_sink.h"

#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/session_sink.h"

namespace {
BoxSignalSink* g_sink = nullptr;
}

BoxSignalSink& BoxSignalSink::instance() {
    static BoxSignalSink fallback;
    return g_sink ? *g_sink : fallback;
}

void BoxSignalSink::install(BoxSignalSink* sink) { g_sink = sink; }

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

#include "library_communication/sinks/box_signal_sink.h"

std::optional<BoxSignalScope> BoxSignalSink::boxFetchStartScopeNow(const QString&) {
    notWired("boxFetchStartScopeNow");
    return {};
}

bool BoxSignalSink::boxFetchResultMayApplyNow(const BoxSignalScope&, const QString&) {
    notWired("boxFetchResultMayApplyNow");
    return false;
}

QCoro::Task<void> BoxSignalSink::refreshBoxGroupAfterSignal(QString, BoxSignalScope) {
    notWired("refreshBoxGroupAfterSignal");
    co_return;
}

QCoro::Task<void> BoxSignalSink::updateBoxPoolAllGroups(QString, QString, BoxSignalScope) {
    notWired("updateBoxPoolAllGroups");
    co_return;
}

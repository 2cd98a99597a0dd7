#include "services/calls/telecom_bridge_service.h"

#include "common/debug_log.h"

TelecomBridgeService& TelecomBridgeService::instance() {
    static TelecomBridgeService bridge;
    return bridge;
}

void TelecomBridgeService::setAcceptedCallHook(QObject* owner, AcceptedCallHook hook) {
    _hookOwner = owner;
    _hook = std::move(hook);
}

void TelecomBridgeService::clearAcceptedCallHook(const QObject* owner) {
    if (_hookOwner.data() != owner) return;
    _hookOwner.clear();
    _hook = nullptr;
}

QCoro::Task<void> TelecomBridgeService::deliverAcceptedCall(korv::Json payload) {
    if (!hasAcceptedCallHook()) {
        qaivDebugTELECOM(QStringLiteral("[TELECOM] accepted call without a hook — dropped"));
        co_return;
    }
    co_await _hook(std::move(payload));
}

QCoro::Task<bool> TelecomBridgeService::consumePendingRemoteAnswer(QString description) {
    qaivDebugTELECOM(QStringLiteral("[TELECOM] bridge off — no pending answer (") + description + QLatin1Char(')'));
    co_return false;
}

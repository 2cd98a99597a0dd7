#pragma once
// The bridge between the phone's telecom service and the call machinery. The
// desktop has no telecom service, so the bridge stays off: its event stream
// never delivers and its operations complete at once. What lives here on
// every platform is the accepted-call hook: the screen that can join a call
// accepted outside the app registers it, and only the screen that holds it
// may take it away again.
#include <functional>

#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

class TelecomBridgeService {
public:
    using AcceptedCallHook = std::function<QCoro::Task<void>(korv::Json payload)>;

    static TelecomBridgeService& instance();

    // Always false in this build.
    bool enabled() const { return false; }

    // Registers the hook on behalf of owner; a later registration replaces it.
    void setAcceptedCallHook(QObject* owner, AcceptedCallHook hook);
    // Removes the hook only while owner is the one that registered it.
    void clearAcceptedCallHook(const QObject* owner);
    const QObject* acceptedCallHookOwner() const { return _hookOwner.data(); }
    bool hasAcceptedCallHook() const { return _hookOwner && static_cast<bool>(_hook); }
    // Runs the hook (nothing when none is registered or its owner is gone).
    QCoro::Task<void> deliverAcceptedCall(korv::Json payload);

    // Off: nothing to open and no pending answer to apply.
    void ensureEventStream() {}
    QCoro::Task<bool> consumePendingRemoteAnswer(QString description);

private:
    TelecomBridgeService() = default;
    QPointer<QObject> _hookOwner;
    AcceptedCallHook _hook;
};

#pragma once
// Authorised requests and pushes between a tool window and the window that
// owns it, over the tool-window protocol. A tool window quotes its ticket's
// token in every request; the owner runs a request only for a live ticket
// bound to exactly the sending window and of the signed-in account, and
// checks again after its handler, so a ticket revoked meanwhile yields no
// data. The main window also asks a group box window to open a box from chat
// ("box.openFromChat"), checked against that window's account and group.
#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "services/multi_window/auxiliary_window.h"
#include "services/multi_window/window_scope_registry.h"

enum class BridgeStatus { ok, refused, invalid, timeout, noWindow };

struct BridgeResult {
    BridgeStatus status = BridgeStatus::invalid;
    korv::Json data = korv::Json::object();
    std::optional<QString> code;
};

struct BridgeRequest {
    WindowTicketPtr ticket;
    korv::Json data;
};

class WindowBridge {
public:
    using OwnerHandler = std::function<QCoro::Task<korv::Json>(BridgeRequest)>;
    using PushHandler = std::shared_ptr<std::function<void(const korv::Json& data)>>;
    using AppWindowHandler = std::function<korv::Json(const korv::Json& data)>;

    // How long a tool window retries a request whose ticket is not bound yet.
    static constexpr int kBindWaitMs = 5000;
    static constexpr int kBindRetryMs = 200;

    // The signed-in user code, read at each request (unset: nobody).
    static std::function<QString()> currentAccount;

    // ---- tool side
    static void installTool(int ownerWindowId, QString ticketToken);
    static QCoro::Task<BridgeResult> call(QString action, korv::Json payload = korv::Json::object());
    static PushHandler onPush(const QString& event, PushHandler handler);
    static void offPush(const QString& event, const PushHandler& handler);

    // ---- owner side
    static void handle(const QString& action, OwnerHandler handler);
    static void unhandle(const QString& action);
    static QCoro::Task<int> pushTo(WindowTicketPtr ticket, QString event, korv::Json data);
    static QCoro::Task<int> pushTo(QList<WindowTicketPtr> tickets, QString event, korv::Json data);
    // Opens (or brings forward) the tool window of `identity` bound to a
    // ticket of `scope`; none when the ticket was revoked while it opened.
    static QCoro::Task<std::optional<int>> openTool(QString identity, WindowScope scope,
                                                    std::function<AuxiliaryWindowSpec(const QString& token)> specMaker);
    static QString newJobId();

    // ---- main window and group box window
    static QCoro::Task<BridgeResult> callAppWindow(int windowId, WindowScope scope, korv::Json data);
    static void handleFromMain(QString account, QString group, AppWindowHandler handler);
    static void unhandleFromMain();

    // The reply decoded as a tool window sees it.
    static BridgeResult decodeReply(const korv::Json& reply);

    static void resetForTesting();
};

#include "services/multi_window/window_bridge.h"
#include "common/korv_clock.h"

#include <chrono>
#include <map>

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <openssl/rand.h>
#include <qcoro/qcorotimer.h>

#include "common/debug_log.h"
#include "platform/async.h"
#include "services/multi_window/multi_window_channel.h"
#include "models/json_read.h"

using korv::Json;

std::function<QString()> WindowBridge::currentAccount;

namespace window_bridge_detail {

constexpr const char* kPushAction = "bridge.push";
constexpr const char* kFromChatAction = "box.openFromChat";
const QString kMediaViewerTool = QStringLiteral("media_viewer");

struct ToolState {
    std::optional<QString> token;
    int ownerWindowId = 0;
    AuxiliaryWindowService::Handler pushReceiver;
    std::map<QString, WindowBridge::PushHandler> pushHandlers;
};
ToolState& toolState() {
    static ToolState s;
    return s;
}
std::map<QString, AuxiliaryWindowService::Handler>& ownerHandlers() {
    static std::map<QString, AuxiliaryWindowService::Handler> h;
    return h;
}
AuxiliaryWindowService::Handler& appWindowReceiver() {
    static AuxiliaryWindowService::Handler h;
    return h;
}

QString accountNow() { return WindowBridge::currentAccount ? WindowBridge::currentAccount() : QString(); }

// Replies are built outside coroutines (GCC 12 and braced JSON across awaits).
Json refusedReply(const QString& code) {
    Json reply = Json::object();
    reply["status"] = "refused";
    reply["code"] = code.toStdString();
    return reply;
}

Json okReply(Json data) {
    Json reply = Json::object();
    reply["status"] = "ok";
    reply["data"] = std::move(data);
    if (reply.dump().size() > size_t(AuxiliaryWindowService::kMaxMessageBytes)) return refusedReply(QStringLiteral("reply_too_large"));
    return reply;
}

Json requestPayload(const QString& token, Json data) {
    Json payload = Json::object();
    payload["ticket"] = token.toStdString();
    payload["data"] = std::move(data);
    return payload;
}

BridgeResult resultOf(BridgeStatus status, std::optional<QString> code = std::nullopt) {
    return BridgeResult{status, Json::object(), std::move(code)};
}

// What a failed exchange means to the caller.
BridgeResult resultOfError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const AuxiliaryFormatError&) {
        return resultOf(BridgeStatus::invalid, QStringLiteral("payload_too_large"));
    } catch (const WindowCallError& e) {
        if (e.code() == QLatin1String("timeout")) return resultOf(BridgeStatus::timeout);
        if (e.code() == QLatin1String(WindowCallError::missingReceiver)) return resultOf(BridgeStatus::noWindow);
        if (e.code() == QLatin1String("unsupported_auxiliary_action")) return resultOf(BridgeStatus::invalid, e.code());
        return resultOf(BridgeStatus::noWindow, e.code());
    }
    return resultOf(BridgeStatus::noWindow);
}

// The owner's wrapper around a handler: authorised before and after.
QCoro::Task<Json> answerRequest(WindowBridge::OwnerHandler handler, int sender, Json payload) {
    const QString token = korv::json::stringMember(payload, "ticket");
    const WindowTicketPtr ticket = WindowScopeRegistry::authorize(accountNow(), sender, token);
    if (!ticket) co_return refusedReply(WindowScopeRegistry::refusalCode(token));
    if (!payload.contains("data") || !payload["data"].is_object()) co_return refusedReply(QStringLiteral("invalid_body"));
    // Named values across the await (g++ 12 and await-expression temporaries).
    auto work = handler(BridgeRequest{ticket, payload["data"]});
    Json result = co_await std::move(work);
    // The ticket may have died while the handler ran (logout, switch).
    if (!WindowScopeRegistry::isLive(ticket) || !WindowScopeRegistry::authorize(accountNow(), sender, ticket->token))
        co_return refusedReply(QStringLiteral("revoked_during_request"));
    co_return okReply(std::move(result));
}

QCoro::Task<bool> pushOne(int windowId, Json payload) {
    try {
        auto sent = AuxiliaryWindowService::request(windowId, QString::fromLatin1(kPushAction), std::move(payload));
        co_await std::move(sent);
        co_return true;
    } catch (const std::exception&) {
        co_return false;
    }
}

}  // namespace window_bridge_detail

using namespace window_bridge_detail;

BridgeResult WindowBridge::decodeReply(const Json& reply) {
    if (!reply.is_object()) return resultOf(BridgeStatus::invalid, QStringLiteral("bad_reply"));
    // JSON object keys are always text, so ok data needs no key check.
    if (korv::json::stringMember(reply, "status") == QLatin1String("ok") && reply.contains("data") && reply["data"].is_object()) {
        return BridgeResult{BridgeStatus::ok, reply["data"], std::nullopt};
    }
    const QString code = korv::json::stringMember(reply, "code");
    const bool hasCode = reply.contains("code") && reply["code"].is_string();
    return resultOf(BridgeStatus::refused, hasCode ? code : QStringLiteral("refused"));
}

// ---- tool side -------------------------------------------------------------

void WindowBridge::installTool(int ownerWindowId, QString ticketToken) {
    auto& state = toolState();
    state.token = std::move(ticketToken);
    state.ownerWindowId = ownerWindowId;
    if (state.pushReceiver) AuxiliaryWindowService::unregisterAction(QString::fromLatin1(kPushAction), state.pushReceiver);
    state.pushReceiver = std::make_shared<AuxiliaryWindowService::Handler::element_type>(
        [](int sender, Json payload) -> QCoro::Task<Json> {
            if (sender != toolState().ownerWindowId)
                throw WindowCallError(QStringLiteral("push_not_from_owner"), QStringLiteral("push from another window"));
            if (!payload.contains("event") || !payload["event"].is_string() || !payload.contains("data") ||
                !payload["data"].is_object())
                throw WindowCallError(QStringLiteral("invalid_push"), QStringLiteral("invalid push"));
            const QString event = korv::json::stringMember(payload, "event");
            auto it = toolState().pushHandlers.find(event);
            if (it != toolState().pushHandlers.end()) {
                const PushHandler handler = it->second;
                (*handler)(payload["data"]);
            }
            co_return Json(true);
        });
    AuxiliaryWindowService::registerAction(QString::fromLatin1(kPushAction), state.pushReceiver);
}

QCoro::Task<BridgeResult> WindowBridge::call(QString action, Json payload) {
    const auto token = toolState().token;
    if (!token) co_return resultOf(BridgeStatus::invalid, QStringLiteral("tool_not_installed"));
    const int owner = toolState().ownerWindowId;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBindWaitMs);
    for (;;) {
        Json reply;
        try {
            auto asked = AuxiliaryWindowService::request(owner, action, requestPayload(*token, payload));
            reply = co_await std::move(asked);
        } catch (...) {
            co_return resultOfError(std::current_exception());
        }
        // Right after the window started its ticket may not be bound yet.
        if (reply.is_object() && korv::json::stringMember(reply, "code") == QLatin1String("window_not_bound") &&
            std::chrono::steady_clock::now() < deadline) {
            auto retryPause = korv::sleepFor(korv::processContext(), std::chrono::milliseconds(kBindRetryMs));
            co_await std::move(retryPause);
            continue;
        }
        co_return decodeReply(reply);
    }
}

WindowBridge::PushHandler WindowBridge::onPush(const QString& event, PushHandler handler) {
    toolState().pushHandlers[event] = handler;
    return handler;
}

void WindowBridge::offPush(const QString& event, const PushHandler& handler) {
    auto it = toolState().pushHandlers.find(event);
    if (it != toolState().pushHandlers.end() && it->second == handler) toolState().pushHandlers.erase(it);
}

// ---- owner side ------------------------------------------------------------

void WindowBridge::handle(const QString& action, OwnerHandler handler) {
    unhandle(action);
    auto wrapper = std::make_shared<AuxiliaryWindowService::Handler::element_type>(
        [handler = std::move(handler)](int sender, Json payload) { return answerRequest(handler, sender, std::move(payload)); });
    AuxiliaryWindowService::registerAction(action, wrapper);
    ownerHandlers()[action] = wrapper;
}

void WindowBridge::unhandle(const QString& action) {
    auto it = ownerHandlers().find(action);
    if (it == ownerHandlers().end()) return;
    AuxiliaryWindowService::unregisterAction(action, it->second);
    ownerHandlers().erase(it);
}

QCoro::Task<int> WindowBridge::pushTo(WindowTicketPtr ticket, QString event, Json data) {
    auto pushed = pushTo(QList<WindowTicketPtr>{std::move(ticket)}, std::move(event), std::move(data));
    co_return co_await std::move(pushed);
}

QCoro::Task<int> WindowBridge::pushTo(QList<WindowTicketPtr> tickets, QString event, Json data) {
    Json payload = Json::object();
    payload["event"] = event.toStdString();
    payload["data"] = std::move(data);
    // All at once; a failed send only counts as a miss.
    std::vector<std::shared_ptr<korv::Completer<bool>>> sends;
    for (const auto& ticket : tickets) {
        if (!ticket || !WindowScopeRegistry::isLive(ticket) || !ticket->windowId || !ticket->receivesToolPush) continue;
        sends.push_back(korv::startDetached(pushOne(*ticket->windowId, payload)));
    }
    int reached = 0;
    for (auto& send : sends) {
        if (co_await send->wait()) ++reached;
    }
    co_return reached;
}

QCoro::Task<std::optional<int>> WindowBridge::openTool(QString identity, WindowScope scope,
                                                        std::function<AuxiliaryWindowSpec(const QString& token)> specMaker) {
    if (auto channel = MultiWindowChannel::instance()) {
        try {
            auto pruned = WindowScopeRegistry::pruneLive([channel] { return channel->subWindowIds(); });
            co_await std::move(pruned);
        } catch (const std::exception& e) {
            qaivDebugAUXWINDOW(QStringLiteral("창 목록 정리 실패 ") + QString::fromUtf8(e.what()));
        }
    }
    const WindowTicketPtr ticket = WindowScopeRegistry::issue(identity, kMediaViewerTool, scope);
    const bool wasBound = ticket->windowId.has_value();
    int windowId = 0;
    try {
        auto opened = AuxiliaryWindowService::open(specMaker(ticket->token),
                                                   [ticket](int id) { WindowScopeRegistry::attach(ticket, id); });
        windowId = co_await std::move(opened);
    } catch (...) {
        if (!wasBound) WindowScopeRegistry::discard(ticket);
        throw;
    }
    if (WindowScopeRegistry::isLive(ticket) && ticket->windowId == windowId) co_return windowId;
    if (WindowScopeRegistry::attach(ticket, windowId)) co_return windowId;
    // Revoked while the window opened: it must not stay.
    try {
        co_await AuxiliaryWindowService::close(windowId);
    } catch (const std::exception& e) {
        qaivDebugAUXWINDOW(QStringLiteral("창 닫기 실패 ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QString WindowBridge::newJobId() {
    quint32 random = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&random), sizeof random) != 1)
        throw std::runtime_error("no secure random numbers");
    const qint64 micros = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    return QString::number(micros) + QLatin1Char('-') + QString::number(random);
}

// ---- main window and group box window --------------------------------------

QCoro::Task<BridgeResult> WindowBridge::callAppWindow(int windowId, WindowScope scope, Json data) {
    if (currentWindowId() != MultiWindowChannel::kMainWindowId || windowId < 1)
        co_return resultOf(BridgeStatus::invalid, QStringLiteral("invalid_app_window"));
    Json payload = Json::object();
    payload["account"] = scope.account.toStdString();
    payload["group"] = scope.group.value_or(QString()).toStdString();
    payload["data"] = std::move(data);
    try {
        auto asked = AuxiliaryWindowService::request(windowId, QString::fromLatin1(kFromChatAction), std::move(payload));
        const Json reply = co_await std::move(asked);
        co_return decodeReply(reply);
    } catch (...) {
        co_return resultOfError(std::current_exception());
    }
}

void WindowBridge::handleFromMain(QString account, QString group, AppWindowHandler handler) {
    unhandleFromMain();
    auto receiver = std::make_shared<AuxiliaryWindowService::Handler::element_type>(
        [account, group, handler = std::move(handler)](int sender, Json payload) -> QCoro::Task<Json> {
            const bool accepted = sender == MultiWindowChannel::kMainWindowId &&
                                  currentWindowId() != MultiWindowChannel::kMainWindowId && !account.isEmpty() &&
                                  account != QLatin1String("0") && !group.isEmpty() &&
                                  korv::json::stringMember(payload, "account") == account && korv::json::stringMember(payload, "group") == group;
            if (!accepted) co_return refusedReply(QStringLiteral("app_window_scope_mismatch"));
            if (!payload.contains("data") || !payload["data"].is_object())
                co_return refusedReply(QStringLiteral("invalid_body"));
            co_return okReply(handler(payload["data"]));
        });
    AuxiliaryWindowService::registerAction(QString::fromLatin1(kFromChatAction), receiver);
    appWindowReceiver() = receiver;
}

void WindowBridge::unhandleFromMain() {
    auto& receiver = appWindowReceiver();
    if (!receiver) return;
    AuxiliaryWindowService::unregisterAction(QString::fromLatin1(kFromChatAction), receiver);
    receiver.reset();
}

void WindowBridge::resetForTesting() {
    auto& state = toolState();
    if (state.pushReceiver) AuxiliaryWindowService::unregisterAction(QString::fromLatin1(kPushAction), state.pushReceiver);
    state = ToolState{};
    for (auto [action, handler] : std::map(ownerHandlers())) unhandle(action);
    unhandleFromMain();
}

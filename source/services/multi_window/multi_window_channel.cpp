#include "services/multi_window/multi_window_channel.h"

#include <stdexcept>

#include "common/debug_log.h"
#include "library_statusManager/korv_interface_provider.h"
#include "services/auth_service/token_store.h"

namespace {
std::shared_ptr<MultiWindowChannel>& channelSlot() {
    static std::shared_ptr<MultiWindowChannel> channel;
    return channel;
}
}  // namespace

std::shared_ptr<MultiWindowChannel> MultiWindowChannel::instance() { return channelSlot(); }

void MultiWindowChannel::setInstance(std::shared_ptr<MultiWindowChannel> channel) { channelSlot() = std::move(channel); }

// ---------------------------------------------------------------------------

MultiWindowHandlerHub::MultiWindowHandlerHub(bool isMainWindow) : _isMainWindow(isMainWindow) { installBuiltIns(); }

MultiWindowHandlerHub& MultiWindowHandlerHub::instance() {
    static MultiWindowHandlerHub hub(!KORV_INTERFACE_PROVIDER::instance().isSubWindow());
    return hub;
}

void MultiWindowHandlerHub::registerHandler(const QString& method, Handler handler) {
    _handlers[method] = std::move(handler);
}

QCoro::Task<korv::Json> MultiWindowHandlerHub::handle(WindowCaller caller, QString method, korv::Json args) {
    auto it = _handlers.find(method);
    if (it == _handlers.end()) co_return korv::Json();
    co_return co_await it->second(caller, args);
}

void MultiWindowHandlerHub::installBuiltIns() {
    registerHandler(QStringLiteral("getAuthToken"),
                    [this](const WindowCaller& caller, const korv::Json&) -> QCoro::Task<korv::Json> {
                        if (!_isMainWindow) {
                            qaivDebugAUXWINDOW(QStringLiteral("getAuthToken 은 메인 윈도우만 응답 — 서브윈도우 엔진에 잘못 라우팅됨"));
                            co_return korv::Json();
                        }
                        // The token goes only to a sub-window whose connection proved who it is.
                        if (!caller.authenticated || caller.windowId <= MultiWindowChannel::kMainWindowId) {
                            qaivDebugAUTH(QStringLiteral("getAuthToken 거절 — 인증되지 않은 호출자(window=") +
                                              QString::number(caller.windowId) + QLatin1Char(')'),
                                          QStringLiteral("서브윈도우 토큰 브릿지"));
                            co_return korv::Json();
                        }
                        try {
                            const auto token = co_await TokenStore::instance().getValidAccessToken();
                            if (!token || token->isEmpty()) {
                                qaivDebugAUTH(QStringLiteral("getAuthToken — 메인에 유효 토큰 없음(null 응답)"),
                                              QStringLiteral("서브윈도우 토큰 브릿지"));
                                co_return korv::Json();
                            }
                            co_return korv::Json(token->toStdString());
                        } catch (const std::exception& e) {
                            qaivDebugAUTH(QStringLiteral("getAuthToken 실패(null 응답): ") + QString::fromUtf8(e.what()),
                                          QStringLiteral("서브윈도우 토큰 브릿지"));
                        }
                        co_return korv::Json();
                    });
}

// ---------------------------------------------------------------------------

InProcessWindowChannel::InProcessWindowChannel(int selfId, std::shared_ptr<MultiWindowHandlerHub> mainHub,
                                               bool authenticated)
    : _selfId(selfId), _mainHub(std::move(mainHub)), _authenticated(authenticated) {}

QCoro::Task<korv::Json> InProcessWindowChannel::invokeMethod(int windowId, QString method, korv::Json args) {
    ++callCount;
    if (broken) throw std::runtime_error("multi-window channel closed");
    if (windowId != kMainWindowId || !_mainHub) throw std::runtime_error("no such window");
    co_return co_await _mainHub->handle(WindowCaller{_selfId, _authenticated}, method, args);
}

QCoro::Task<QList<int>> InProcessWindowChannel::subWindowIds() {
    if (broken) throw std::runtime_error("multi-window channel closed");
    co_return QList<int>(openWindows);
}

QCoro::Task<void> InProcessWindowChannel::closeWindow(int windowId) {
    if (broken) throw std::runtime_error("multi-window channel closed");
    openWindows.removeAll(windowId);
    closedWindows.append(windowId);
    co_return;
}

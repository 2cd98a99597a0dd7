#include "services/multi_window/multi_window_channel.h"

#include <algorithm>

#include "common/debug_log.h"
#include "services/auth_service/token_store.h"
#include "services/multi_window/auxiliary_window.h"
#include "services/multi_window/window_language_sync.h"
#include "services/multi_window/window_scope_registry.h"

using korv::Json;

namespace multi_window_detail {
std::shared_ptr<MultiWindowChannel>& channelSlot() {
    static std::shared_ptr<MultiWindowChannel> channel;
    return channel;
}
int& windowIdSlot() {
    static int id = 0;
    return id;
}
std::unique_ptr<MultiWindowHandlerHub>& hubSlot() {
    static std::unique_ptr<MultiWindowHandlerHub> hub;
    return hub;
}
const QString kRouting = QStringLiteral("허브 라우팅");
const QString kTokenDesc = QStringLiteral("허브 토큰공급");
const QString kGroupBoxTool = QStringLiteral("group_box_window");
}  // namespace multi_window_detail

using namespace multi_window_detail;

std::shared_ptr<MultiWindowChannel> MultiWindowChannel::instance() { return channelSlot(); }

void MultiWindowChannel::setInstance(std::shared_ptr<MultiWindowChannel> channel) { channelSlot() = std::move(channel); }

int currentWindowId() { return windowIdSlot(); }

QRect placeInWorkArea(QSize wanted, QSize minimum, const QRect& workArea) {
    const QSize size = wanted.boundedTo(workArea.size()).expandedTo(minimum);
    QRect frame(QPoint(0, 0), size);
    frame.moveCenter(workArea.center());
    // A minimum larger than the area: the window keeps it, from the area's corner.
    frame.moveLeft(std::max(frame.left(), workArea.left()));
    frame.moveTop(std::max(frame.top(), workArea.top()));
    return frame;
}

QCoro::Task<int> MultiWindowChannel::createWindow(QString argumentText) {
    throw WindowCallError(WindowCallError::missingReceiver, QStringLiteral("this window starts no windows"));
    co_return 0;
}

void setCurrentWindowId(int id) { windowIdSlot() = id; }

// ---------------------------------------------------------------------------

std::function<QString()> MultiWindowHandlerHub::accountCode;

MultiWindowHandlerHub::MultiWindowHandlerHub(bool isMainWindow, bool lightweight)
    : _isMainWindow(isMainWindow), _lightweight(lightweight) {}

MultiWindowHandlerHub& MultiWindowHandlerHub::instance() { return install(false); }

MultiWindowHandlerHub& MultiWindowHandlerHub::install(bool lightweight) {
    auto& hub = hubSlot();
    if (!hub) {
        hub = std::make_unique<MultiWindowHandlerHub>(currentWindowId() == 0, lightweight);
        qaivDebugAUTH(QStringLiteral("핸들러 허브 install 완료(이 엔진의 전역 핸들러 점유)"), kRouting);
    }
    return *hub;
}

void MultiWindowHandlerHub::setScreenHandler(ScreenHandler handler) {
    _screenHandlers.removeAll(handler);
    _screenHandlers.append(std::move(handler));
}

void MultiWindowHandlerHub::clearScreenHandler(const ScreenHandler& handler) { _screenHandlers.removeAll(handler); }

QCoro::Task<Json> MultiWindowHandlerHub::handle(WindowCaller caller, QString method, Json args) {
    if (method == QLatin1String("korvani.auxiliary.v1"))
        co_return co_await AuxiliaryWindowService::handle(std::move(args), caller.windowId);
    if (method == QLatin1String("appLanguageChanged")) co_return Json(WindowLanguageSync::instance().receive(args, caller.windowId));
    if (method == QLatin1String("appLanguageCurrent")) {
        const auto current = WindowLanguageSync::instance().currentFor(caller.windowId);
        co_return current ? *current : Json();
    }
    if (_lightweight) co_return Json();
    if (method == QLatin1String("getAuthToken")) co_return co_await answerAuthToken(caller);
    if (method == QLatin1String("whichGroup") && groupCode) co_return Json(groupCode->toStdString());
    if (method == QLatin1String("openNewBoxWithFiles") && groupCode) {
        // Files for a new box come only from the main window.
        if (caller.windowId != MultiWindowChannel::kMainWindowId) {
            qaivDebugAUXWINDOW(QStringLiteral("openNewBoxWithFiles 거절 — 메인 창이 아닌 호출자 window=") +
                               QString::number(caller.windowId));
            co_return Json(false);
        }
        QStringList files;
        if (args.is_array()) {
            for (const Json& f : args) {
                if (f.is_string()) files << QString::fromStdString(f.get<std::string>());
            }
        }
        bool taken = false;
        if (newBoxHandoff && !files.isEmpty()) taken = co_await newBoxHandoff(files);
        co_return Json(taken);
    }
    if (_screenHandlers.isEmpty())
        throw WindowCallError(WindowCallError::missingReceiver,
                              QStringLiteral("no screen handler for ") + method + QStringLiteral(" (hub installed, screen not mounted)"));
    const ScreenHandler handler = _screenHandlers.last();
    co_return co_await (*handler)(caller, method, args);
}

QCoro::Task<Json> MultiWindowHandlerHub::answerAuthToken(WindowCaller caller) {
    if (!_isMainWindow) {
        qaivDebugAUTH(QStringLiteral("⚠️ 서브 엔진이 getAuthToken 수신 → null (라우팅 이상 신호)"), kRouting);
        co_return Json();
    }
    // The token goes only to a box window whose connection proved which window
    // it is and whose live ticket belongs to the signed-in account; tool
    // windows never get it.
    const QString account = accountCode ? accountCode() : QString();
    bool proven = caller.authenticated && caller.kind == WindowKind::boxWindow &&
                  caller.windowId > MultiWindowChannel::kMainWindowId && !account.isEmpty() &&
                  account != QLatin1String("0");
    if (proven) {
        proven = false;
        WindowScopeMatch ofAccount;
        ofAccount.account = account;
        for (const auto& ticket : WindowScopeRegistry::active(ofAccount)) {
            if (ticket->tool == kGroupBoxTool && ticket->windowId == caller.windowId) proven = true;
        }
    }
    if (!proven) {
        qaivDebugAUTH(QStringLiteral("getAuthToken 거절 — 증명되지 않은 호출자(window=") + QString::number(caller.windowId) +
                          QLatin1Char(')'),
                      kTokenDesc);
        co_return Json();
    }
    try {
        const auto token = co_await TokenStore::instance().getValidAccessToken();
        if (!token || token->isEmpty()) {
            qaivDebugAUTH(QStringLiteral("서브윈도우(") + QString::number(caller.windowId) +
                              QStringLiteral(") 토큰 요청 → 없음(레거시)"),
                          kTokenDesc);
            co_return Json();
        }
        co_return Json(token->toStdString());
    } catch (const std::exception& e) {
        qaivDebugAUTH(QStringLiteral("토큰 조회 예외: ") + QString::fromUtf8(e.what()) + QStringLiteral(" → null"), kTokenDesc);
    }
    co_return Json();
}

// ---------------------------------------------------------------------------

InProcessWindowChannel::InProcessWindowChannel(int selfId, std::shared_ptr<MultiWindowHandlerHub> mainHub,
                                               bool authenticated, WindowKind kind)
    : _selfId(selfId), _mainHub(std::move(mainHub)), _authenticated(authenticated), _kind(kind) {}

QCoro::Task<Json> InProcessWindowChannel::invokeMethod(int windowId, QString method, Json args) {
    ++callCount;
    if (broken) throw WindowCallError(WindowCallError::missingReceiver, QStringLiteral("multi-window channel closed"));
    if (windowId != kMainWindowId && otherWindows) co_return co_await otherWindows(windowId, method, std::move(args));
    if (windowId != kMainWindowId || !_mainHub)
        throw WindowCallError(WindowCallError::missingReceiver, QStringLiteral("no such window"));
    const WindowCaller caller{_selfId, _authenticated, _kind};
    co_return co_await _mainHub->handle(caller, method, args);
}

QCoro::Task<QList<int>> InProcessWindowChannel::subWindowIds() {
    if (broken) throw WindowCallError(WindowCallError::missingReceiver, QStringLiteral("multi-window channel closed"));
    co_return QList<int>(openWindows);
}

QCoro::Task<int> InProcessWindowChannel::createWindow(QString argumentText) {
    if (broken) throw WindowCallError(WindowCallError::missingReceiver, QStringLiteral("multi-window channel closed"));
    if (auto gate = createGate) co_await gate->wait();
    const int id = nextWindowId++;
    createdArguments.append(argumentText);
    openWindows.append(id);
    if (onCreate) onCreate(id);
    co_return id;
}

QCoro::Task<void> InProcessWindowChannel::closeWindow(int windowId) {
    if (broken) throw WindowCallError(WindowCallError::missingReceiver, QStringLiteral("multi-window channel closed"));
    openWindows.removeAll(windowId);
    closedWindows.append(windowId);
    co_return;
}

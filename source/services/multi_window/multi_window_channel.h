#pragma once
// Method calls between the windows of one session. Each window is its own
// process; the local channel authenticates every connection when it is made
// and tells the receiving side which window is calling. The window id is the
// connection's, never one a message claims.
#include <functional>
#include <map>
#include <memory>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

// The caller of a method, as the channel established it.
struct WindowCaller {
    int windowId = -1;
    // The connection proved the caller's identity (per-launch secret).
    bool authenticated = false;
};

class MultiWindowChannel {
public:
    static constexpr int kMainWindowId = 0;

    virtual ~MultiWindowChannel() = default;
    // Calls a method of another window and answers its result (null when it
    // has none). Throws when the channel cannot deliver the call.
    virtual QCoro::Task<korv::Json> invokeMethod(int windowId, QString method, korv::Json args) = 0;
    // Main window: the ids of the open sub-windows.
    virtual QCoro::Task<QList<int>> subWindowIds() = 0;
    virtual QCoro::Task<void> closeWindow(int windowId) = 0;

    // The process's channel; none until the multi-window host is set up.
    static std::shared_ptr<MultiWindowChannel> instance();
    static void setInstance(std::shared_ptr<MultiWindowChannel> channel);
};

// Answers the method calls that reach this window.
class MultiWindowHandlerHub {
public:
    using Handler = std::function<QCoro::Task<korv::Json>(const WindowCaller& caller, const korv::Json& args)>;

    // isMainWindow: whether this hub serves the main window's engine.
    explicit MultiWindowHandlerHub(bool isMainWindow);

    // The hub of this process (main or sub-window by the interface provider's flag).
    static MultiWindowHandlerHub& instance();

    void registerHandler(const QString& method, Handler handler);
    // Null for an unknown method.
    QCoro::Task<korv::Json> handle(WindowCaller caller, QString method, korv::Json args);

    bool isMainWindow() const { return _isMainWindow; }

private:
    void installBuiltIns();
    bool _isMainWindow;
    std::map<QString, Handler> _handlers;
};

// The channel inside one process: window endpoints joined to a main-window
// hub. Stands in for the local channel until the multi-window host carries
// calls between processes, and serves the tests.
class InProcessWindowChannel : public MultiWindowChannel {
public:
    // The endpoint of window `selfId`, calling into `mainHub`.
    InProcessWindowChannel(int selfId, std::shared_ptr<MultiWindowHandlerHub> mainHub, bool authenticated = true);

    QCoro::Task<korv::Json> invokeMethod(int windowId, QString method, korv::Json args) override;
    QCoro::Task<QList<int>> subWindowIds() override;
    QCoro::Task<void> closeWindow(int windowId) override;

    // Open sub-windows as the main window's host sees them.
    QList<int> openWindows;
    QList<int> closedWindows;
    int callCount = 0;
    // Makes every call fail as a broken channel would.
    bool broken = false;

private:
    int _selfId;
    std::shared_ptr<MultiWindowHandlerHub> _mainHub;
    bool _authenticated;
};

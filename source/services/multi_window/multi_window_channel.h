#pragma once
// Method calls between the windows of one session. Each window is its own
// process; the local channel authenticates every connection when it is made
// and tells the receiving side which window is calling. The window id is the
// connection's, never one a message claims.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

// What a window is, as the main window's host knows it from the launch.
enum class WindowKind { main, boxWindow, toolWindow, unknown };

// The caller of a method, as the channel established it.
struct WindowCaller {
    int windowId = -1;
    // The connection proved the caller's identity (per-launch secret).
    bool authenticated = false;
    WindowKind kind = WindowKind::unknown;
};

// A failure that crosses a window boundary: a snake_case code and a message.
class WindowCallError : public std::runtime_error {
public:
    WindowCallError(QString code, const QString& message)
        : std::runtime_error(message.toStdString()), _code(std::move(code)) {}
    const QString& code() const { return _code; }
    // The target window or its receiver is gone.
    static constexpr const char* missingReceiver = "missing_receiver";

private:
    QString _code;
};

class MultiWindowChannel {
public:
    static constexpr int kMainWindowId = 0;

    virtual ~MultiWindowChannel() = default;
    // Calls a method of another window and answers its result (null when it
    // has none). Throws WindowCallError when the call cannot be delivered or
    // the target's handler fails.
    virtual QCoro::Task<korv::Json> invokeMethod(int windowId, QString method, korv::Json args) = 0;
    // Main window: the ids of the open sub-windows.
    virtual QCoro::Task<QList<int>> subWindowIds() = 0;
    virtual QCoro::Task<void> closeWindow(int windowId) = 0;

    // The process's channel; none until the multi-window host is set up.
    static std::shared_ptr<MultiWindowChannel> instance();
    static void setInstance(std::shared_ptr<MultiWindowChannel> channel);
};

// The window id of this process: 0 in the main window.
int currentWindowId();
void setCurrentWindowId(int id);

// The one receiver of the window calls that reach this process. Routes each
// call by its method: the window protocol, the language sync, the main
// window's services (the access token), the box window's answers (its group,
// new-box files) and otherwise the screen in charge.
class MultiWindowHandlerHub {
public:
    using ScreenHandler =
        std::shared_ptr<std::function<QCoro::Task<korv::Json>(const WindowCaller&, const QString&, const korv::Json&)>>;

    // isMainWindow: whether this hub serves the main window's engine.
    // lightweight: a tool window's hub, which answers only the protocol and
    // the language.
    explicit MultiWindowHandlerHub(bool isMainWindow, bool lightweight = false);

    // The hub of this process; the first install decides lightweight.
    static MultiWindowHandlerHub& instance();
    static MultiWindowHandlerHub& install(bool lightweight = false);

    QCoro::Task<korv::Json> handle(WindowCaller caller, QString method, korv::Json args);

    void setScreenHandler(ScreenHandler handler);
    void clearScreenHandler(const ScreenHandler& handler);

    bool isMainWindow() const { return _isMainWindow; }
    bool isLightweight() const { return _lightweight; }

    // The group a box window shows; none elsewhere.
    std::optional<QString> groupCode;
    // The box window's new-box hand-off: true when it took the files.
    std::function<QCoro::Task<bool>(QStringList files)> newBoxHandoff;

    // The signed-in user code, read at each call (empty: nobody).
    static std::function<QString()> accountCode;

private:
    QCoro::Task<korv::Json> answerAuthToken(WindowCaller caller);
    bool _isMainWindow;
    bool _lightweight;
    QList<ScreenHandler> _screenHandlers;
};

// The channel inside one process: window endpoints joined to a main-window
// hub. Serves the tests of code that calls the main window.
class InProcessWindowChannel : public MultiWindowChannel {
public:
    // The endpoint of window `selfId`, calling into `mainHub`.
    InProcessWindowChannel(int selfId, std::shared_ptr<MultiWindowHandlerHub> mainHub, bool authenticated = true,
                           WindowKind kind = WindowKind::boxWindow);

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
    WindowKind _kind;
};

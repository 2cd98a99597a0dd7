#pragma once
// Method calls between the windows of one session. Each window is its own
// process; the local channel authenticates every connection when it is made
// and tells the receiving side which window is calling. The window id is the
// connection's, never one a message claims.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "platform/async.h"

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

// A window's outer frame and its minimum size, in logical pixels.
struct WindowFrame {
    QRect frame;
    QSize minimum;
    bool operator==(const WindowFrame&) const = default;
};

// Where a new window goes: the work area of the reference window's screen and
// the size the window frame adds around the content.
struct WindowFitMetrics {
    QRectF area;
    QSizeF decoration;
};

// The size `wanted` kept within the work area but never below `minimum`,
// centred in the area; a window larger than the area starts at its top left.
QRect placeInWorkArea(QSize wanted, QSize minimum, const QRect& workArea);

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

    // Main window: the host's window operations. A window is started with the
    // argument text and answered by id once it runs; title, frame and show
    // reach it in the order they were asked for.
    virtual QCoro::Task<int> createWindow(QString argumentText);
    virtual void showWindow(int windowId) {}
    virtual void setWindowTitle(int windowId, const QString& title) {}
    virtual void setWindowFrame(int windowId, const WindowFrame& frame) {}
    // Where to place a new window for the reference window; none when the
    // host cannot tell.
    virtual std::optional<WindowFitMetrics> fitMetrics(int referenceWindowId) { return std::nullopt; }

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
    QCoro::Task<int> createWindow(QString argumentText) override;
    void showWindow(int windowId) override { shown.append(windowId); }
    void setWindowTitle(int windowId, const QString& title) override { titles[windowId] = title; }
    void setWindowFrame(int windowId, const WindowFrame& frame) override { frames[windowId] = frame; }
    std::optional<WindowFitMetrics> fitMetrics(int referenceWindowId) override { return metrics; }

    // Open sub-windows as the main window's host sees them.
    QList<int> openWindows;
    QList<int> closedWindows;
    // What the host was asked to do with its windows.
    QStringList createdArguments;
    QList<int> shown;
    std::map<int, QString> titles;
    std::map<int, WindowFrame> frames;
    std::optional<WindowFitMetrics> metrics;
    int nextWindowId = 1;
    // When set, window creation waits for it (to overlap opens).
    korv::SignalPtr createGate;
    // Runs as a window is created, before its id is answered.
    std::function<void(int windowId)> onCreate;
    // Answers calls to other windows (target, method, args); none: no receiver.
    std::function<QCoro::Task<korv::Json>(int, QString, korv::Json)> otherWindows;
    int callCount = 0;
    // Makes every call fail as a broken channel would.
    bool broken = false;

private:
    int _selfId;
    std::shared_ptr<MultiWindowHandlerHub> _mainHub;
    bool _authenticated;
    WindowKind _kind;
};

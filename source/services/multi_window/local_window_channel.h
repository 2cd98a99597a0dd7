#pragma once
// The channel between the window processes of one user: the main window
// listens on a per-user local socket and starts every further window as a
// Korvani process with "multi_window" and its id. The start data and a
// per-launch secret reach the new process on its standard input, never on
// its command line; the process proves itself with the secret, and the peer's
// user id is checked by the kernel's word. From then on the connection is
// the window: a window id written inside a message is never believed.
#include <map>
#include <memory>

#include <QLocalServer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>

#include "platform/async.h"
#include "services/multi_window/multi_window_channel.h"

class QLocalSocket;
class QWidget;

// One connection: length-prefixed JSON frames, calls with replies.
class WindowLink : public QObject {
    Q_OBJECT
public:
    WindowLink(QLocalSocket* socket, QObject* parent);
    ~WindowLink() override;

    void send(const korv::Json& frame);
    // Sends a call frame and waits for its reply; throws WindowCallError.
    QCoro::Task<korv::Json> call(korv::Json frame);
    // Runs `work` and sends its outcome as the reply to call `id`.
    void answer(qint64 id, QCoro::Task<korv::Json> work);
    void abort();
    QLocalSocket* socket() const { return _socket; }

    // Every frame that is not a reply.
    std::function<void(const korv::Json& frame)> onFrame;

Q_SIGNALS:
    void closed();

private:
    void readFrames();
    void failPending(const QString& why);
    QLocalSocket* _socket;
    QByteArray _buffer;
    qint64 _nextId = 1;
    std::map<qint64, std::shared_ptr<korv::Completer<korv::Json>>> _pending;
};

// The main window's side.
class LocalWindowHost : public QObject, public MultiWindowChannel {
    Q_OBJECT
public:
    using MainHandler = std::function<QCoro::Task<korv::Json>(WindowCaller, QString, korv::Json)>;

    // program: the Korvani binary; mainHandler answers calls to window 0.
    LocalWindowHost(QString program, MainHandler mainHandler, QObject* parent = nullptr);
    ~LocalWindowHost() override;

    bool listen();
    QString serverPath() const;

    // Starts a window process with the start argument and answers its id once
    // the process has proven itself. Throws WindowCallError on failure.
    QCoro::Task<int> createWindow(QString argumentText) override;
    // Brings a window to the front.
    void showWindow(int windowId) override;
    void setWindowTitle(int windowId, const QString& title) override;
    void setWindowFrame(int windowId, const WindowFrame& frame) override;
    std::optional<WindowFitMetrics> fitMetrics(int referenceWindowId) override;
    // The placement of new windows as the main window sees its screen; none
    // leaves the primary screen's work area without decoration.
    std::function<std::optional<WindowFitMetrics>()> placement;

    QCoro::Task<korv::Json> invokeMethod(int windowId, QString method, korv::Json args) override;
    QCoro::Task<QList<int>> subWindowIds() override;
    QCoro::Task<void> closeWindow(int windowId) override;
    // Closing the main window: every window is told to close, and any that
    // is still running shortly after is ended.
    void closeAll();

    // Environment of started windows (tests point them at their folders).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Arguments put before "multi_window" (a launcher in between).
    QStringList programPrefix;
    // Where the windows' console output goes.
    QProcess::ProcessChannelMode outputMode = QProcess::ForwardedChannels;
    QProcess* windowProcess(int windowId);

Q_SIGNALS:
    void windowConnected(int windowId);
    void windowFinished(int windowId);
    // A connection that did not prove itself was dropped.
    void connectionRefused();

private:
    struct Window {
        int id = 0;
        WindowKind kind = WindowKind::unknown;
        QByteArray secret;
        QString argument;
        QPointer<QProcess> process;
        QPointer<WindowLink> link;
        korv::SignalPtr connected;
    };
    void acceptConnection(QLocalSocket* socket);
    void routeFrame(int windowId, const korv::Json& frame);
    QCoro::Task<korv::Json> forwardCall(int from, int target, QString method, korv::Json args);
    Window* find(int windowId);

    QString _program;
    MainHandler _mainHandler;
    QLocalServer _server;
    int _nextId = 1;
    std::map<int, Window> _windows;
};

// A further window's side.
class LocalWindowClient : public QObject, public MultiWindowChannel {
    Q_OBJECT
public:
    struct Welcome {
        int windowId = 0;
        QString argument;
    };
    using Handler = std::function<QCoro::Task<korv::Json>(WindowCaller, QString, korv::Json)>;

    explicit LocalWindowClient(QObject* parent = nullptr);
    // Reads the start line the main window wrote on standard input.
    static std::optional<std::pair<QString, QByteArray>> readBootstrap(QIODevice& input);
    // Connects and proves itself; none when refused or unreachable.
    QCoro::Task<std::optional<Welcome>> connectToMain(QString serverPath, QByteArray secret);

    QCoro::Task<korv::Json> invokeMethod(int windowId, QString method, korv::Json args) override;
    QCoro::Task<QList<int>> subWindowIds() override;
    // A window may close only itself.
    QCoro::Task<void> closeWindow(int windowId) override;

    // Set before connecting: calls may follow the welcome at once.
    Handler handler;
    // Runs as the welcome arrives, before any later frame is read.
    std::function<void(const Welcome&)> onWelcome;

    // The main window's last word on this window's title and frame, kept
    // for a window that is made after it came.
    std::optional<QString> requestedTitle;
    std::optional<WindowFrame> requestedFrame;
    bool showWasRequested = false;

    // Makes `window` follow the main window's title, frame and show requests,
    // those that came already included.
    void follow(QWidget* window);

Q_SIGNALS:
    void closeRequested();
    void showRequested();
    void titleRequested(const QString& title);
    void frameRequested(const WindowFrame& frame);
    void disconnected();

private:
    QPointer<WindowLink> _link;
    int _windowId = 0;
};

#include "services/multi_window/local_window_channel.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <QtEndian>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <qcoro/qcorolocalsocket.h>

#include "common/debug_log.h"
#include "platform/peer_credentials.h"
#include "models/json_read.h"

using korv::Json;

namespace local_channel_detail {

constexpr quint32 kMaxFrameBytes = 4u << 20;
// A call that gets no reply at all ends here; the protocols above have their
// own, shorter limits.
constexpr int kCallLimitMs = 15000;
constexpr int kConnectLimitMs = 20000;

WindowKind kindOfArgument(const QString& argument) {
    const Json parsed = Json::parse(argument.toStdString(), nullptr, false);
    if (parsed.is_object() && parsed.contains("korvaniAuxiliaryWindow")) return WindowKind::toolWindow;
    return WindowKind::boxWindow;
}

QByteArray randomSecret() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no secure random numbers");
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex();
}

bool sameSecret(const QByteArray& a, const QByteArray& b) {
    return !a.isEmpty() && a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), a.size()) == 0;
}

Json errorReply(qint64 id, const QString& code, const QString& message) {
    return Json{{"t", "reply"}, {"id", id}, {"ok", false}, {"code", code.toStdString()}, {"message", message.toStdString()}};
}

// Frames are built outside coroutines: GCC 12 miscompiles braced JSON
// literals held across an await.
Json callFrame(const char* senderKey, int window, const QString& method, Json args) {
    Json frame = Json::object();
    frame["t"] = "call";
    frame[senderKey] = window;
    frame["method"] = method.toStdString();
    frame["args"] = std::move(args);
    return frame;
}

Json closeFrame() { return Json{{"t", "close"}}; }

Json titleFrame(const QString& title) { return Json{{"t", "title"}, {"title", title.toStdString()}}; }

Json windowFrameFrame(const WindowFrame& f) {
    return Json{{"t", "frame"},           {"left", f.frame.left()},        {"top", f.frame.top()},
                {"width", f.frame.width()}, {"height", f.frame.height()},    {"minwidth", f.minimum.width()},
                {"minheight", f.minimum.height()}};
}

void applyFrame(QWidget* window, const WindowFrame& f) {
    window->setMinimumSize(f.minimum);
    window->move(f.frame.topLeft());
    window->resize(f.frame.size());
    qInfo().noquote() << QStringLiteral("[WINDOWS] placed at %1,%2 %3x%4")
                             .arg(f.frame.left())
                             .arg(f.frame.top())
                             .arg(f.frame.width())
                             .arg(f.frame.height());
}

void bringForward(QWidget* window) {
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
    const QRect at = window->geometry();
    qInfo().noquote() << QStringLiteral("[WINDOWS] shown at %1,%2 %3x%4").arg(at.left()).arg(at.top()).arg(at.width()).arg(at.height());
}

QByteArray bootstrapLine(const QString& server, const QByteArray& secret) {
    return QByteArray::fromStdString(Json{{"server", server.toStdString()}, {"secret", secret.toStdString()}}.dump()) + '\n';
}

Json helloFrame(const QByteArray& secret) { return Json{{"t", "hello"}, {"secret", secret.toStdString()}}; }

qint64 intOf(const Json& frame, const char* key, qint64 fallback) {
    return frame.is_object() && frame.contains(key) && frame[key].is_number_integer() ? frame[key].get<qint64>()
                                                                                        : fallback;
}

QCoro::Task<void> sendAnswer(QPointer<WindowLink> link, qint64 id, QCoro::Task<Json> work);

}  // namespace local_channel_detail

using namespace local_channel_detail;

// ---------------------------------------------------------------------------

WindowLink::WindowLink(QLocalSocket* socket, QObject* parent) : QObject(parent), _socket(socket) {
    _socket->setParent(this);
    connect(_socket, &QLocalSocket::readyRead, this, &WindowLink::readFrames);
    connect(_socket, &QLocalSocket::disconnected, this, [this] {
        failPending(QStringLiteral("window connection closed"));
        Q_EMIT closed();
    });
}

WindowLink::~WindowLink() { failPending(QStringLiteral("window connection gone")); }

void WindowLink::send(const Json& frame) {
    if (_socket->state() != QLocalSocket::ConnectedState) return;
    const QByteArray body = QByteArray::fromStdString(frame.dump());
    QByteArray header(4, Qt::Uninitialized);
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), header.data());
    _socket->write(header + body);
    _socket->flush();
}

void WindowLink::abort() { _socket->abort(); }

void WindowLink::readFrames() {
    _buffer += _socket->readAll();
    while (_buffer.size() >= 4) {
        const quint32 size = qFromBigEndian<quint32>(_buffer.constData());
        if (size > kMaxFrameBytes) {
            qaivDebugAUXWINDOW(QStringLiteral("[WINDOWS] frame too large; connection dropped"));
            _socket->abort();
            return;
        }
        if (_buffer.size() < 4 + qsizetype(size)) return;
        const Json frame = Json::parse(_buffer.mid(4, size).toStdString(), nullptr, false);
        _buffer.remove(0, 4 + size);
        if (!frame.is_object()) {
            qaivDebugAUXWINDOW(QStringLiteral("[WINDOWS] unreadable frame; connection dropped"));
            _socket->abort();
            return;
        }
        if (korv::json::stringMember(frame, "t") == QLatin1String("reply")) {
            auto it = _pending.find(intOf(frame, "id", -1));
            if (it == _pending.end()) continue;
            auto completer = it->second;
            _pending.erase(it);
            if (frame.value("ok", false)) {
                completer->complete(frame.contains("value") ? frame["value"] : Json());
            } else {
                completer->fail(std::make_exception_ptr(WindowCallError(korv::json::stringMember(frame, "code"), korv::json::stringMember(frame, "message"))));
            }
            continue;
        }
        // A copy: the handler may replace itself (a proven connection).
        if (auto handler = onFrame) handler(frame);
    }
}

void WindowLink::failPending(const QString& why) {
    auto pending = std::move(_pending);
    _pending.clear();
    for (auto& [id, completer] : pending)
        completer->fail(std::make_exception_ptr(WindowCallError(WindowCallError::missingReceiver, why)));
}

QCoro::Task<Json> WindowLink::call(Json frame) {
    const qint64 id = _nextId++;
    frame["id"] = id;
    auto completer = korv::Completer<Json>::create();
    _pending[id] = completer;
    QTimer::singleShot(kCallLimitMs, this, [this, id] {
        auto it = _pending.find(id);
        if (it == _pending.end()) return;
        auto c = it->second;
        _pending.erase(it);
        c->fail(std::make_exception_ptr(WindowCallError(QStringLiteral("timeout"), QStringLiteral("no reply"))));
    });
    send(frame);
    if (_socket->state() != QLocalSocket::ConnectedState) failPending(QStringLiteral("window connection closed"));
    co_return co_await completer->wait();
}

void WindowLink::answer(qint64 id, QCoro::Task<Json> work) { sendAnswer(QPointer<WindowLink>(this), id, std::move(work)); }

QCoro::Task<void> local_channel_detail::sendAnswer(QPointer<WindowLink> link, qint64 id, QCoro::Task<Json> work) {
    Json reply;
    try {
        Json value = co_await std::move(work);
        reply = Json::object();
        reply["t"] = "reply";
        reply["id"] = id;
        reply["ok"] = true;
        reply["value"] = std::move(value);
    } catch (const WindowCallError& e) {
        reply = errorReply(id, e.code(), QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        reply = errorReply(id, QStringLiteral("handler_failed"), QString::fromUtf8(e.what()));
    }
    // The connection may have gone while the handler ran.
    if (link) link->send(reply);
}

// ---------------------------------------------------------------------------

LocalWindowHost::LocalWindowHost(QString program, MainHandler mainHandler, QObject* parent)
    : QObject(parent), _program(std::move(program)), _mainHandler(std::move(mainHandler)) {
    _server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = _server.nextPendingConnection()) acceptConnection(socket);
    });
}

LocalWindowHost::~LocalWindowHost() {
    closeAll();
    _server.close();
}

QString LocalWindowHost::serverPath() const {
    return userRuntimeFolder() + QLatin1Char('/') + userRuntimeName() + QStringLiteral("-windows-") +
           QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".sock");
}

bool LocalWindowHost::listen() {
    QLocalServer::removeServer(serverPath());
    if (_server.listen(serverPath())) return true;
    qaivDebugAUXWINDOW(QStringLiteral("[WINDOWS] window channel not listening: ") + _server.errorString());
    return false;
}

LocalWindowHost::Window* LocalWindowHost::find(int windowId) {
    auto it = _windows.find(windowId);
    return it == _windows.end() ? nullptr : &it->second;
}

void LocalWindowHost::acceptConnection(QLocalSocket* socket) {
    auto* link = new WindowLink(socket, this);
    connect(link, &WindowLink::closed, link, &QObject::deleteLater);
    const auto uid = localPeerUid(socket->socketDescriptor());
    if (!uid || *uid != currentUserId()) {
        qaivDebugAUXWINDOW(QStringLiteral("[WINDOWS] connection of another user refused"));
        link->abort();
        Q_EMIT connectionRefused();
        return;
    }
    // The first frame must prove which launch this is; nothing else is read.
    link->onFrame = [this, link](const Json& frame) {
        const QByteArray secret = korv::json::stringMember(frame, "secret").toLatin1();
        Window* match = nullptr;
        if (korv::json::stringMember(frame, "t") == QLatin1String("hello")) {
            for (auto& [id, window] : _windows) {
                if (!window.link && sameSecret(window.secret, secret)) match = &window;
            }
        }
        if (!match) {
            qaivDebugAUXWINDOW(QStringLiteral("[WINDOWS] connection without a valid launch secret refused"));
            link->onFrame = {};
            link->abort();
            Q_EMIT connectionRefused();
            return;
        }
        match->secret.clear();  // one use
        match->link = link;
        const int windowId = match->id;
        link->onFrame = [this, windowId](const Json& f) { routeFrame(windowId, f); };
        connect(link, &WindowLink::closed, this, [this, windowId] {
            if (Window* w = find(windowId)) w->link = nullptr;
        });
        link->send(Json{{"t", "welcome"}, {"windowId", windowId}, {"argument", match->argument.toStdString()}});
        match->connected->complete(korv::Unit{});
        Q_EMIT windowConnected(windowId);
    };
}

QCoro::Task<Json> LocalWindowHost::forwardCall(int from, int target, QString method, Json args) {
    Window* to = find(target);
    if (!to || !to->link) throw WindowCallError(WindowCallError::missingReceiver, QStringLiteral("no such window"));
    QPointer<WindowLink> link = to->link;
    co_return co_await link->call(callFrame("from", from, method, std::move(args)));
}

void LocalWindowHost::routeFrame(int windowId, const Json& frame) {
    Window* window = find(windowId);
    if (!window || !window->link) return;
    WindowLink* link = window->link;
    const QString type = korv::json::stringMember(frame, "t");
    const qint64 id = intOf(frame, "id", -1);
    // The caller is the connection's window, whatever the frame says.
    const WindowCaller caller{windowId, true, window->kind};
    if (type == QLatin1String("call")) {
        const int target = static_cast<int>(intOf(frame, "target", kMainWindowId));
        const QString method = korv::json::stringMember(frame, "method");
        const Json args = frame.contains("args") ? frame["args"] : Json();
        if (target == kMainWindowId) {
            link->answer(id, _mainHandler ? _mainHandler(caller, method, args)
                                          : []() -> QCoro::Task<Json> { co_return Json(); }());
            return;
        }
        // Window to window: carried through here, marked with the true sender.
        link->answer(id, forwardCall(windowId, target, method, args));
    }
}

QCoro::Task<int> LocalWindowHost::createWindow(QString argumentText) {
    const int windowId = _nextId++;
    Window window;
    window.id = windowId;
    window.kind = kindOfArgument(argumentText);
    window.secret = randomSecret();
    window.argument = argumentText;
    window.connected = korv::Signal::create();
    auto* process = new QProcess(this);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(outputMode);
    window.process = process;
    const QByteArray bootstrap = bootstrapLine(serverPath(), window.secret);
    auto connected = window.connected;
    _windows.emplace(windowId, std::move(window));
    connect(process, &QProcess::finished, this, [this, windowId, process, connected] {
        connected->fail(std::make_exception_ptr(
            WindowCallError(QStringLiteral("window_start_failed"), QStringLiteral("window process ended"))));
        _windows.erase(windowId);
        process->deleteLater();
        Q_EMIT windowFinished(windowId);
    });
    connect(process, &QProcess::errorOccurred, this, [connected](QProcess::ProcessError) {
        connected->fail(std::make_exception_ptr(
            WindowCallError(QStringLiteral("window_start_failed"), QStringLiteral("window process not started"))));
    });
    process->start(_program, programPrefix + QStringList{QStringLiteral("multi_window"), QString::number(windowId)});
    process->write(bootstrap);
    process->closeWriteChannel();
    QTimer::singleShot(kConnectLimitMs, this, [connected] {
        connected->fail(std::make_exception_ptr(
            WindowCallError(QStringLiteral("window_start_failed"), QStringLiteral("window did not connect"))));
    });
    try {
        co_await connected->wait(this);
    } catch (...) {
        if (Window* w = find(windowId); w && w->process) w->process->kill();
        throw;
    }
    co_return windowId;
}

QProcess* LocalWindowHost::windowProcess(int windowId) {
    Window* w = find(windowId);
    return w ? w->process.data() : nullptr;
}

void LocalWindowHost::showWindow(int windowId) {
    if (Window* w = find(windowId); w && w->link) w->link->send(Json{{"t", "show"}});
}

void LocalWindowHost::setWindowTitle(int windowId, const QString& title) {
    if (Window* w = find(windowId); w && w->link) w->link->send(titleFrame(title));
}

void LocalWindowHost::setWindowFrame(int windowId, const WindowFrame& frame) {
    if (Window* w = find(windowId); w && w->link) w->link->send(windowFrameFrame(frame));
}

std::optional<WindowFitMetrics> LocalWindowHost::fitMetrics(int referenceWindowId) {
    if (placement) return placement();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    return WindowFitMetrics{QRectF(screen->availableGeometry()), QSizeF(0, 0)};
}

QCoro::Task<Json> LocalWindowHost::invokeMethod(int windowId, QString method, Json args) {
    Window* w = find(windowId);
    if (!w || !w->link) throw WindowCallError(WindowCallError::missingReceiver, QStringLiteral("no such window"));
    QPointer<WindowLink> link = w->link;
    co_return co_await link->call(callFrame("from", kMainWindowId, method, std::move(args)));
}

QCoro::Task<QList<int>> LocalWindowHost::subWindowIds() {
    QList<int> ids;
    for (const auto& [id, window] : _windows) {
        if (window.link) ids.append(id);
    }
    co_return ids;
}

QCoro::Task<void> LocalWindowHost::closeWindow(int windowId) {
    Window* w = find(windowId);
    if (!w) co_return;
    if (w->link) {
        w->link->send(closeFrame());
    } else if (w->process) {
        w->process->kill();
    }
    co_return;
}

void LocalWindowHost::closeAll() {
    QList<QPointer<QProcess>> processes;
    for (auto& [id, window] : _windows) {
        if (window.link) window.link->send(closeFrame());
        if (window.process) processes.append(window.process);
    }
    // One deadline for all windows: the main window's close never waits
    // longer than that, however many windows there are.
    const QDeadlineTimer polite(3000);
    for (const auto& process : processes) {
        if (process) process->waitForFinished(static_cast<int>(std::max<qint64>(0, polite.remainingTime())));
    }
    const QDeadlineTimer forced(1000);
    for (const auto& process : processes) {
        if (process && process->state() != QProcess::NotRunning) process->kill();
    }
    for (const auto& process : processes) {
        if (process) process->waitForFinished(static_cast<int>(std::max<qint64>(0, forced.remainingTime())));
    }
}

// ---------------------------------------------------------------------------

LocalWindowClient::LocalWindowClient(QObject* parent) : QObject(parent) {}

std::optional<std::pair<QString, QByteArray>> LocalWindowClient::readBootstrap(QIODevice& input) {
    const QByteArray line = input.readLine(64 * 1024);
    const Json parsed = Json::parse(line.toStdString(), nullptr, false);
    const QString server = korv::json::stringMember(parsed, "server");
    const QByteArray secret = korv::json::stringMember(parsed, "secret").toLatin1();
    if (server.isEmpty() || secret.isEmpty()) return std::nullopt;
    return std::make_pair(server, secret);
}

QCoro::Task<std::optional<LocalWindowClient::Welcome>> LocalWindowClient::connectToMain(QString serverPath,
                                                                                         QByteArray secret) {
    auto* socket = new QLocalSocket();
    auto* link = new WindowLink(socket, this);
    _link = link;
    const bool up = co_await qCoro(socket).connectToServer(serverPath, QIODevice::ReadWrite, std::chrono::seconds(10));
    if (!up) {
        link->deleteLater();
        co_return std::nullopt;
    }
    auto welcome = korv::Completer<Welcome>::create();
    link->onFrame = [this, link, welcome](const Json& frame) {
        const QString type = korv::json::stringMember(frame, "t");
        if (!welcome->isCompleted()) {
            if (type == QLatin1String("welcome")) {
                const Welcome w{static_cast<int>(intOf(frame, "windowId", 0)), korv::json::stringMember(frame, "argument")};
                if (onWelcome) onWelcome(w);
                welcome->complete(w);
            }
            return;
        }
        if (type == QLatin1String("close")) {
            Q_EMIT closeRequested();
        } else if (type == QLatin1String("show")) {
            showWasRequested = true;
            Q_EMIT showRequested();
        } else if (type == QLatin1String("title")) {
            requestedTitle = korv::json::stringMember(frame, "title");
            Q_EMIT titleRequested(*requestedTitle);
        } else if (type == QLatin1String("frame")) {
            WindowFrame f;
            f.frame = QRect(int(intOf(frame, "left", 0)), int(intOf(frame, "top", 0)), int(intOf(frame, "width", 0)),
                            int(intOf(frame, "height", 0)));
            f.minimum = QSize(int(intOf(frame, "minwidth", 0)), int(intOf(frame, "minheight", 0)));
            requestedFrame = f;
            Q_EMIT frameRequested(f);
        } else if (type == QLatin1String("call")) {
            // Calls come only from the main window's host, which names the sender.
            const WindowCaller caller{static_cast<int>(intOf(frame, "from", kMainWindowId)), true, WindowKind::unknown};
            const QString method = korv::json::stringMember(frame, "method");
            const Json args = frame.contains("args") ? frame["args"] : Json();
            link->answer(intOf(frame, "id", -1),
                         handler ? handler(caller, method, args) : []() -> QCoro::Task<Json> { co_return Json(); }());
        }
    };
    connect(link, &WindowLink::closed, this, [this, welcome] {
        welcome->fail(std::make_exception_ptr(WindowCallError(QStringLiteral("refused"), QStringLiteral("refused"))));
        Q_EMIT disconnected();
    });
    link->send(helloFrame(secret));
    try {
        const Welcome w = co_await welcome->wait(this);
        _windowId = w.windowId;
        co_return w;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<Json> LocalWindowClient::invokeMethod(int windowId, QString method, Json args) {
    if (!_link) throw WindowCallError(WindowCallError::missingReceiver, QStringLiteral("not connected"));
    QPointer<WindowLink> link = _link;
    co_return co_await link->call(callFrame("target", windowId, method, std::move(args)));
}

QCoro::Task<QList<int>> LocalWindowClient::subWindowIds() { co_return QList<int>(); }

QCoro::Task<void> LocalWindowClient::closeWindow(int windowId) {
    if (windowId != _windowId) throw WindowCallError(QStringLiteral("not_permitted"), QStringLiteral("a window closes only itself"));
    Q_EMIT closeRequested();
    co_return;
}

void LocalWindowClient::follow(QWidget* window) {
    if (requestedTitle) window->setWindowTitle(*requestedTitle);
    if (requestedFrame) applyFrame(window, *requestedFrame);
    if (showWasRequested) bringForward(window);
    const QPointer<QWidget> target(window);
    connect(this, &LocalWindowClient::titleRequested, window, [target](const QString& title) {
        if (target) target->setWindowTitle(title);
    });
    connect(this, &LocalWindowClient::frameRequested, window, [target](const WindowFrame& f) {
        if (target) applyFrame(target, f);
    });
    connect(this, &LocalWindowClient::showRequested, window, [target] {
        if (target) bringForward(target);
    });
}

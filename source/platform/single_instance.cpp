#include "platform/single_instance.h"

#include <algorithm>
#include <memory>

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>

#include <QDebug>

#include "platform/peer_credentials.h"

namespace {
constexpr char kRaiseRequest[] = "raise\n";
constexpr char kRaiseAck[] = "ok\n";
constexpr char kLinkPrefix[] = "link ";
constexpr qint64 kMaxLine = 4096;
bool isAppLink(const QString& text) { return text.startsWith(QLatin1String("korvani:"), Qt::CaseInsensitive); }
}  // namespace

SingleInstanceGuard::SingleInstanceGuard(QString folder, QObject* parent) : QObject(parent), _folder(std::move(folder)) {
    if (_folder.isEmpty()) _folder = userRuntimeFolder();
}

SingleInstanceGuard::~SingleInstanceGuard() {
    if (_server) _server->close();
    if (_lock) _lock->unlock();
}

QString SingleInstanceGuard::lockPath() const { return _folder + QLatin1Char('/') + userRuntimeName() + QStringLiteral(".lock"); }

QString SingleInstanceGuard::serverPath() const { return _folder + QLatin1Char('/') + userRuntimeName() + QStringLiteral(".sock"); }

SingleInstanceGuard::Outcome SingleInstanceGuard::acquire(const QStringList& links) {
    _lock = std::make_unique<QLockFile>(lockPath());
    // Only a dead holder makes the lock stale, never its age.
    _lock->setStaleLockTime(0);
    if (!_lock->tryLock(0)) {
        const auto error = _lock->error();
        _lock.reset();
        if (error != QLockFile::LockFailedError) {
            qInfo().noquote() << "[RUNNER] single-instance lock denied (" << int(error) << ")" << lockPath();
            // Whoever holds it may still be reachable; never run as first.
            tellFirstCopyToRaise(links);
            return Outcome::denied;
        }
        const bool raised = tellFirstCopyToRaise(links);
        qInfo().noquote() << (raised ? "[RUNNER] first copy raised; exiting" : "[RUNNER] first copy not reachable; exiting");
        return Outcome::handedOver;
    }

    // The lock is ours, so a server file left over is a dead copy's.
    QLocalServer::removeServer(serverPath());
    _server = std::make_unique<QLocalServer>();
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(serverPath())) {
        qInfo().noquote() << "[RUNNER] single-instance server not listening:" << _server->errorString();
    }
    connect(_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = _server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            auto links = std::make_shared<QStringList>();
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, links] {
                while (socket->canReadLine()) {
                    const QByteArray line = socket->readLine(kMaxLine);
                    // Only links of the app's scheme are taken in; they are
                    // untrusted input that their handlers check.
                    if (line.startsWith(kLinkPrefix) && line.endsWith('\n')) {
                        const QString link = QString::fromUtf8(line.mid(5).chopped(1));
                        if (isAppLink(link) && links->size() < 8) *links << link;
                        continue;
                    }
                    if (line == kRaiseRequest) {
                        socket->write(kRaiseAck);
                        socket->flush();
                        if (!links->isEmpty()) Q_EMIT linksReceived(*links);
                        Q_EMIT raiseRequested();
                    }
                    socket->disconnectFromServer();
                    return;
                }
                if (socket->bytesAvailable() > kMaxLine) socket->disconnectFromServer();
            });
        }
    });
    return Outcome::first;
}

bool SingleInstanceGuard::tellFirstCopyToRaise(const QStringList& links) const {
    // The first copy may still be starting: give it a short while to listen.
    const QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(serverPath());
        if (socket.waitForConnected(500)) {
            for (const QString& link : links) {
                const QByteArray line = link.toUtf8();
                if (isAppLink(link) && line.size() < kMaxLine - 8 && !line.contains('\n')) socket.write(kLinkPrefix + line + '\n');
            }
            socket.write(kRaiseRequest);
            socket.flush();
            while (!socket.canReadLine() && socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            }
            return socket.canReadLine() && socket.readLine(64) == kRaiseAck;
        }
        QThread::msleep(100);
    }
    return false;
}

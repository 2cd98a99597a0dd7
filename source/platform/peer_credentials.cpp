#include "platform/peer_credentials.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QStandardPaths>

std::optional<uint> localPeerUid(qintptr socketDescriptor) {
    if (socketDescriptor < 0) return std::nullopt;
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return std::nullopt;
    return static_cast<uint>(cred.uid);
}

uint currentUserId() { return static_cast<uint>(::getuid()); }

QString userRuntimeFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

QString userRuntimeName() { return QStringLiteral("korvani-") + QString::number(currentUserId()); }

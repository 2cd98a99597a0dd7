#pragma once
// The user id of the process at the other end of a local socket, as the
// kernel reports it (not as the peer claims it), and where this user's local
// sockets and locks live.
#include <optional>

#include <QString>
#include <QtGlobal>

std::optional<uint> localPeerUid(qintptr socketDescriptor);
uint currentUserId();
// The session's runtime folder, else the temporary folder.
QString userRuntimeFolder();
// "korvani-" and the user id: the names carry the user, so a shared folder
// still keeps users apart.
QString userRuntimeName();

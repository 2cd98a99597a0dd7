#pragma once
// The user id of the process at the other end of a local socket, as the
// kernel reports it (not as the peer claims it).
#include <optional>

#include <QtGlobal>

std::optional<uint> localPeerUid(qintptr socketDescriptor);
uint currentUserId();

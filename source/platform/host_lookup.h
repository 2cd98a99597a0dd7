#pragma once
// Name lookup off the UI thread, and which addresses count as public.
#include <functional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

class QHostAddress;

namespace korv::http {

struct HostLookupResult {
    QList<QString> addresses;  // numeric addresses
    int errorCode = 0;         // getaddrinfo code when addresses is empty
    QString errorMessage;
};

// Replaces name lookup (tests only; nullptr restores the system resolver).
void setHostResolverForTesting(std::function<HostLookupResult(const QString& host)> resolver);

// Resolves a name on a worker thread; done runs on this thread's event loop,
// always on a later turn. A numeric host is its own answer.
void lookupHost(const QString& host, std::function<void(const HostLookupResult&)> done);
QCoro::Task<HostLookupResult> lookupHost(QString host);

// Whether the address lies on the public internet: not loopback, private,
// shared (carrier NAT), link-local, unspecified, multicast or broadcast, also
// when it is dressed as an IPv6 address (mapped, compatible, NAT64, 6to4).
bool isPublicAddress(const QHostAddress& address);

}  // namespace korv::http

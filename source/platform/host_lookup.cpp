#include "platform/host_lookup.h"

#include <netdb.h>
#include <sys/socket.h>

#include <QFutureWatcher>
#include <QHostAddress>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/async.h"

namespace korv::http {

namespace {

std::function<HostLookupResult(const QString&)>& resolverHook() {
    static std::function<HostLookupResult(const QString&)> hook;
    return hook;
}

HostLookupResult systemLookup(const QString& host) {
    HostLookupResult out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const QByteArray name = host.toUtf8();
    const int rc = ::getaddrinfo(name.constData(), nullptr, &hints, &list);
    if (rc != 0) {
        out.errorCode = rc;
        out.errorMessage = QString::fromUtf8(gai_strerror(rc));
        return out;
    }
    for (addrinfo* a = list; a; a = a->ai_next) {
        QHostAddress addr(a->ai_addr);
        const QString text = addr.toString();
        if (!addr.isNull() && !out.addresses.contains(text)) out.addresses.append(text);
    }
    ::freeaddrinfo(list);
    return out;
}

bool inRange(quint32 address, quint32 network, int bits) {
    const quint32 mask = bits == 0 ? 0 : ~quint32(0) << (32 - bits);
    return (address & mask) == (network & mask);
}

bool isPublicIPv4(quint32 a) {
    struct Range {
        quint32 network;
        int bits;
    };
    static const Range local[] = {
        {0x00000000, 8},   // "this" network
        {0x0A000000, 8},   // private
        {0x64400000, 10},  // shared address space (carrier NAT)
        {0x7F000000, 8},   // loopback
        {0xA9FE0000, 16},  // link-local
        {0xAC100000, 12},  // private
        {0xC0000000, 24},  // protocol assignments
        {0xC0A80000, 16},  // private
        {0xC6120000, 15},  // benchmarking
        {0xE0000000, 4},   // multicast
        {0xF0000000, 4},   // reserved, broadcast
    };
    for (const Range& r : local) {
        if (inRange(a, r.network, r.bits)) return false;
    }
    return true;
}

quint32 ipv4At(const Q_IPV6ADDR& a, int offset) {
    return (quint32(a[offset]) << 24) | (quint32(a[offset + 1]) << 16) | (quint32(a[offset + 2]) << 8) |
           quint32(a[offset + 3]);
}

}  // namespace

void setHostResolverForTesting(std::function<HostLookupResult(const QString&)> resolver) {
    resolverHook() = std::move(resolver);
}

void lookupHost(const QString& host, std::function<void(const HostLookupResult&)> done) {
    QHostAddress literal;
    if (literal.setAddress(host)) {
        HostLookupResult r;
        r.addresses = {literal.toString()};
        postMicrotask([done, r] { done(r); });
        return;
    }
    if (auto& hook = resolverHook()) {
        // Delivered on a later turn, like a real lookup.
        postMicrotask([done, hook, host] { done(hook(host)); });
        return;
    }
    auto* watcher = new QFutureWatcher<HostLookupResult>();
    QObject::connect(watcher, &QFutureWatcher<HostLookupResult>::finished, watcher, [watcher, done] {
        watcher->deleteLater();
        done(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(systemLookup, host));
}

QCoro::Task<HostLookupResult> lookupHost(QString host) {
    auto out = Completer<HostLookupResult>::create();
    lookupHost(host, [out](const HostLookupResult& r) { out->complete(r); });
    co_return co_await out->wait();
}

bool isPublicAddress(const QHostAddress& address) {
    if (address.isNull()) return false;
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);  // also unwraps ::ffff:a.b.c.d
    if (isV4) return isPublicIPv4(v4);
    if (address.protocol() != QAbstractSocket::IPv6Protocol) return false;
    const Q_IPV6ADDR a = address.toIPv6Address();
    bool leading96Zero = true;
    for (int i = 0; i < 12; ++i) leading96Zero = leading96Zero && a[i] == 0;
    if (leading96Zero) {
        // ::, ::1 and the old IPv4-compatible form ::a.b.c.d
        return ipv4At(a, 12) > 1 && isPublicIPv4(ipv4At(a, 12));
    }
    // NAT64 (64:ff9b::/96) and 6to4 (2002::/16) carry an IPv4 address that decides.
    static const quint8 nat64[12] = {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
    if (std::equal(nat64, nat64 + 12, a.c)) return isPublicIPv4(ipv4At(a, 12));
    if (a[0] == 0x20 && a[1] == 0x02) return isPublicIPv4(ipv4At(a, 2));
    if ((a[0] & 0xfe) == 0xfc) return false;                      // unique local fc00::/7
    if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) return false;      // link-local fe80::/10
    if (a[0] == 0xfe && (a[1] & 0xc0) == 0xc0) return false;      // old site-local fec0::/10
    if (a[0] == 0xff) return false;                               // multicast
    return true;
}

}  // namespace korv::http

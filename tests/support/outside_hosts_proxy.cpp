#include "support/outside_hosts_proxy.h"

#include <QHostAddress>
#include <QNetworkProxyFactory>

#include "platform/host_lookup.h"
#include "support/loopback_server.h"

namespace korvtest {

namespace {

bool isLoopbackName(const QString& host) {
    const QHostAddress address(host);
    return host == QLatin1String("localhost") || (!address.isNull() && address.isLoopback());
}

class Factory final : public QNetworkProxyFactory {
public:
    explicit Factory(quint16 port) : _port(port) {}

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        const QString scheme = query.url().scheme();
        if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
            !isLoopbackName(query.peerHostName().toLower())) {
            return {QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), _port)};
        }
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    }

private:
    quint16 _port;
};

}  // namespace

OutsideHostsProxy::OutsideHostsProxy(const LoopbackServer& server) {
    QNetworkProxyFactory::setApplicationProxyFactory(new Factory(server.httpPort()));
    korv::http::setHostResolverForTesting([](const QString& host) {
        korv::http::HostLookupResult r;
        r.addresses = {isLoopbackName(host.toLower()) ? QStringLiteral("127.0.0.1") : QString::fromLatin1(kOutsideAddress)};
        return r;
    });
}

OutsideHostsProxy::~OutsideHostsProxy() {
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
    korv::http::setHostResolverForTesting(nullptr);
}

}  // namespace korvtest

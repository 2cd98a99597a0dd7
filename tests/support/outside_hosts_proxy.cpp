#include "support/outside_hosts_proxy.h"

#include <QHostAddress>
#include <QNetworkProxyFactory>

#include "support/loopback_server.h"

namespace korvtest {

namespace {

class Factory final : public QNetworkProxyFactory {
public:
    explicit Factory(quint16 port) : _port(port) {}

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        const QString host = query.peerHostName().toLower();
        const QHostAddress address(host);
        const bool loopback =
            host == QLatin1String("localhost") || (!address.isNull() && address.isLoopback());
        if (query.url().scheme() == QLatin1String("http") && !loopback) {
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
}

OutsideHostsProxy::~OutsideHostsProxy() {
    QNetworkProxyFactory::setApplicationProxyFactory(nullptr);
}

}  // namespace korvtest

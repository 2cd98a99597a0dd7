#pragma once
// Inside the shared pool: the pool, its lane clients and the wire client.
// Included by the transport itself and by its tests and benchmarks.
#include <map>

#include "lib_data/http_helpers/host_gate.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "platform/http_client.h"

namespace korv::detail {

// The adapter over the platform client that counts wire bytes on the
// request's mark and decodes gzip bodies itself.
class WireCountingClient : public http::HttpClientBase {
public:
    explicit WireCountingClient(http::HttpClientPtr inner) : inner(std::move(inner)) {}
    QCoro::Task<http::ResponsePtr> send(http::RequestPtr request, TaskContext context = {}) override;
    void close() override { inner->close(); }
    http::HttpClientPtr inner;
};

class PoolClient : public http::HttpClientBase {
public:
    QCoro::Task<http::ResponsePtr> send(http::RequestPtr request, TaskContext context = {}) override;
    void close() override {
        if (ownsConnection) wire->close();
    }

    std::shared_ptr<WireCountingClient> wire;
    Pool* pool = nullptr;
    std::optional<PoolLane> lane;
    bool ownsConnection = false;
};

class Pool {
public:
    Pool();
    std::shared_ptr<PoolClient> clientFor(PoolLane lane) const { return clients.at(lane); }
    std::shared_ptr<HostGate> gateFor(const QUrl& url);
    bool owns(const http::HttpClientBase* client) const;
    static Kind kindOf(PoolLane lane, const http::HttpRequest& request);

    std::map<PoolLane, std::shared_ptr<PoolClient>> clients;
    std::map<QString, std::shared_ptr<HostGate>> gates;
    std::shared_ptr<WireCountingClient> wire;
};

// The connection opener of the platform client; pool is null for a one-off client.
http::ConnectionTask openConnection(const QUrl& url, const std::optional<http::ProxyTarget>& proxy, Pool* pool,
                                    const TaskContext& context);
// TLS connection whose late handshake after a cancel is cleaned up.
http::ConnectionTask startTls(const QString& host, int port);
http::HttpClientPtr newIoClient(Pool* pool);

std::optional<SteadyPoint> takeCallerDeadlineOfZone(const TaskContext& context);
std::optional<SteadyPoint> earliest(std::optional<SteadyPoint> a, std::optional<SteadyPoint> b);
// Last segment of the URL path; empty when the path has none.
QString routeOf(const QUrl& url);

}  // namespace korv::detail

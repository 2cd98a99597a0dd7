#pragma once
// The request client every REST call goes through. Around one exchange on its
// inner client (as a rule a lane client of the shared pool) it adds the
// version header and the bearer token for the API server, bounds the wait for
// the head, reads the whole body under its limits, replays once a request
// whose reused connection died before answering, turns every transport
// failure into a synthetic answer, records and logs the exchange, and hands a
// 401 of the REST server to the auth-session guard.
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include "lib_data/http_helpers/body_policies.h"
#include "lib_data/http_helpers/transport_observation.h"
#include "platform/http_types.h"

namespace korv {

enum class StaleKind { notSent, closedBeforeHeader, reset };

class HttpClientWithTimeout : public http::HttpClientBase {
public:
    HttpClientWithTimeout(std::shared_ptr<http::HttpClientBase> inner, Micros timeout,
                          bool replayStaleConnections = true);

    // The answer is always complete (its stream yields the body once); transport
    // failures come back as synthetic answers, never as errors.
    QCoro::Task<http::ResponsePtr> send(http::RequestPtr request, TaskContext context = {}) override;
    virtual QCoro::Task<http::ResponsePtr> send(http::RequestPtr request, std::optional<Micros> timeout,
                                                TaskContext context);
    // Closes the inner client unless it is a shared lane client.
    void close() override;

    static QCoro::Task<void> prewarmAccessToken();
    static QCoro::Task<std::optional<QString>> _acquireAccessToken();
    static void markIdempotencyKeyed(http::HttpRequest& request);
    static bool isIdempotencyKeyed(const http::HttpRequest& request);
    // A request to our server that must carry none of the API headers (no
    // version, no bearer): the sign-in pages' bare JSON posts.
    static void markWithoutApiHeaders(http::HttpRequest& request);

    // Synthetic answers and replay.
    static std::optional<QByteArray> syntheticFailureKind(const http::StreamedResponse& response);
    static bool isNoNetworkResponse(const http::StreamedResponse& response);
    static bool isPartialBody(const http::StreamedResponse& response);
    static http::RequestPtr staleRetryRequestFor(const http::RequestPtr& request, TransportConnection connection,
                                                 const std::exception_ptr& error);
    static bool isReplaySafe(const http::HttpRequest& request);
    static std::optional<StaleKind> _staleKindOf(const std::exception_ptr& error);

    // Header wait, stall limits and partial bodies.
    static void markStallTimeout(http::HttpRequest& request, StallPolicy policy);
    static void markKeepPartialBody(http::HttpRequest& request, PartialBodyPolicy policy);
    static QCoro::Task<http::ResponsePtr> postWithStallTimeout(HttpClientWithTimeout& client, const QUrl& url,
                                                               const QByteArray& gzippedJson, SignalPtr cancel,
                                                               StallPolicy policy, TaskContext context = {});
    static QCoro::Task<http::ResponsePtr> headerWaitFromDispatch(
        std::shared_ptr<Completer<http::ResponsePtr>> head, SignalPtr dispatched, Micros limit);
    static QCoro::Task<QByteArray> readCompleteBodyWithStall(ByteStreamPtr body, SteadyPoint deadline,
                                                             std::function<void(qint64)> onBytes = {});
    static QCoro::Task<std::pair<QByteArray, bool>> readBodyKeepingPartial(ByteStreamPtr body,
                                                                           std::optional<qint64> expectedLength,
                                                                           SteadyPoint deadline);
    static std::optional<qint64> progressTotalOf(const http::Headers& headers);

    // Observations and log texts.
    static const TransportObservation* observationOf(const http::StreamedResponse& response);
    static QString routeLabelOf(const http::HttpRequest& request);
    static QString describeRequestForLog(const http::HttpRequest& request);
    static QString describeErrorForLog(const std::exception_ptr& error);
    static std::optional<qint64> _wireBodyBytes(const http::Headers& headers, qint64 decodedLength);
    static void _logExchange(const TransportObservation& observation, const std::optional<QString>& failureKind);

    // Whether the URL is the REST endpoint of our own server (https, API host, REST port).
    static bool isApiEndpoint(const QUrl& url);

    std::shared_ptr<http::HttpClientBase> inner;
    Micros timeout;
    bool replayStaleConnections;
};

// The body of a complete answer of the request client.
QCoro::Task<QByteArray> bodyOf(http::ResponsePtr response);

}  // namespace korv

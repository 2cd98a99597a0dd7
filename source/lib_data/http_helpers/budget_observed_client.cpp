#include "lib_data/http_helpers/budget_observed_client.h"

#include "lib_data/http_helpers/shared_http_transport.h"

namespace korv {

BudgetObservedClient::BudgetObservedClient(std::shared_ptr<http::HttpClientBase> innerClient, Micros defaultTimeout)
    : HttpClientWithTimeout(std::move(innerClient), defaultTimeout) {}

NetworkOutcome BudgetObservedClient::_outcomeOf(const http::StreamedResponse& response) {
    const auto kind = syntheticFailureKind(response);
    if (!kind) {
        if (response.statusCode == 408) return NetworkOutcome::timeout;
        if (response.statusCode == 503) return NetworkOutcome::networkError;
        return NetworkOutcome::ok;  // the line carried the answer, whatever it says
    }
    if (*kind == "timeout" || *kind == "aborted_deadline") return NetworkOutcome::timeout;
    return NetworkOutcome::networkError;
}

QCoro::Task<http::ResponsePtr> BudgetObservedClient::send(http::RequestPtr request, std::optional<Micros> timeoutArg,
                                                          TaskContext context) {
    auto& budget = NetworkBudget::instance();
    const SteadyPoint started = steadyNow();
    const int epoch = budget.foreground ? budget.backgroundEpoch : -1;
    const QString label = routeLabelOf(*request);
    auto elapsedMs = [started] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(steadyNow() - started).count();
    };
    http::ResponsePtr response;
    try {
        response = co_await HttpClientWithTimeout::send(request, timeoutArg, context);
    } catch (...) {
        const auto error = std::current_exception();
        NetworkBudget::instance().recordSample(elapsedMs(), label, epoch,
                                               SharedHttpTransport::isNoNetworkFailure(error, request->url),
                                               NetworkOutcome::networkError, std::nullopt, context);
        throw;
    }
    const TransportObservation* o = observationOf(*response);
    if (o && o->connection == TransportConnection::queued) co_return response;
    const qint64 elapsed = std::max<qint64>(0, elapsedMs() - (o ? o->queueWaitMs : 0));
    NetworkBudget::instance().recordSample(elapsed, label, epoch, o ? o->noNetwork : false, _outcomeOf(*response),
                                           o ? o->receivedBytes : std::nullopt, context);
    co_return response;
}

}  // namespace korv

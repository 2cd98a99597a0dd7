#pragma once
// The request client of the main and box REST clients: exactly the request
// client, and every exchange it makes becomes a sample of the network budget.
// It is the only source of samples.
#include "lib_data/http_helpers/http_client_with_timeout.h"
#include "lib_data/network_budget/network_budget.h"

namespace korv {

class BudgetObservedClient : public HttpClientWithTimeout {
public:
    BudgetObservedClient(std::shared_ptr<http::HttpClientBase> inner, Micros timeout);

    using HttpClientWithTimeout::send;
    QCoro::Task<http::ResponsePtr> send(http::RequestPtr request, std::optional<Micros> timeout,
                                        TaskContext context) override;

    static NetworkOutcome _outcomeOf(const http::StreamedResponse& response);
};

}  // namespace korv

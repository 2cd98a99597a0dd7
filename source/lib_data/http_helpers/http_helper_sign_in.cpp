// Bare JSON posts of the sign-in pages.
#include "lib_data/http_helpers/http_client_with_timeout.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/http_helpers/http_helper_p.h"

using namespace korv::rest_detail;
using korv::Json;
namespace rest = korv::rest;

QCoro::Task<rest::Result<Json>> HttpHelper::postBareJson(QUrl url, Json body, korv::Micros limit) {
    auto request = rest::jsonRequest(url, rest::jsonBytes(body));
    korv::HttpClientWithTimeout::markWithoutApiHeaders(*request);
    const QString method = url.path();
    Answer a;
    try {
        a = co_await rest::exchangeWithin(_client, request, limit);
    } catch (...) {
        const rest::Status status = rest::statusOf(std::current_exception());
        // The body may carry a provider token: only the route and the outcome are logged.
        qaivDebugPrint(QStringLiteral("ERROR: HttpHelp.postBareJson(") + method + QStringLiteral(") ") + status.text());
        co_return rest::Result<Json>::failure(status);
    }
    if (a.status != 200) {
        qaivDebugPrint(QStringLiteral("ERROR: HttpHelp.postBareJson(") + method + QStringLiteral(") [") +
                       QString::number(a.status) + QLatin1Char(']'));
        co_return failedResult<Json>(a);
    }
    co_return decodedResult<Json>(method, [&] { return rest::parseJson(a.text()); });
}

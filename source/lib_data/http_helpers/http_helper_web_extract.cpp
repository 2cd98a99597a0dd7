// "webextract", sent straight to the configured server until the request
// client carries the general routes.
#include <chrono>

#include "common/debug_log.h"
#include "common/korv_json.h"
#include "common/web_request.h"
#include "lib_data/http_helpers/http_helper.h"
#include "platform/app_settings.h"

namespace {

// "https://<host>:<rest port>/<route>" of the configured server.
QUrl routeUrl(const QString& route) {
    const auto& settings = korv::AppSettings::instance();
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(settings.text(korv::AppSettings::kServerHost));
    url.setPort(settings.integer(korv::AppSettings::kRestPort));
    url.setPath(QLatin1Char('/') + route);
    return url;
}

}  // namespace

QCoro::Task<std::optional<QString>> HttpHelper::webPageExtract(QString url, QString usercode) {
    korv::WebRequest request;
    request.method = "POST";
    request.url = routeUrl(QStringLiteral("webextract"));
    request.headers = {{"Content-Type", "application/json"}};
    const korv::Json body{{"usercode", usercode.toStdString()}, {"url", url.toStdString()}};
    request.body = QByteArray::fromStdString(body.dump());
    request.timeout = std::chrono::seconds(30);
    request.outside = false;

    korv::WebResponse response;
    try {
        response = co_await korv::sendWebRequest(std::move(request));
    } catch (const korv::WebRequestError& e) {
        const bool timeout = e.kind == korv::WebRequestError::Kind::timeout;
        qaivDebugPrint((timeout ? QStringLiteral("webPageExtract: Timeout Error: ")
                                : QStringLiteral("webPageExtract: Client Error: ")) +
                       QString::fromUtf8(e.what()));
        co_return std::nullopt;
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("webPageExtract: Unknown Error: ") +
                       QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
    const korv::Json answer =
        korv::Json::parse(response.body.constData(),
                          response.body.constData() + response.body.size(), nullptr, false);
    if (answer.is_discarded()) {
        qaivDebugPrint(QStringLiteral("JSON decode error: ") +
                       QString::fromUtf8(response.body.left(200)));
        co_return std::nullopt;
    }
    if (!answer.is_object()) co_return std::nullopt;
    const auto it = answer.find("result");
    if (it == answer.end() || !it->is_string()) co_return std::nullopt;
    co_return QString::fromStdString(it->get<std::string>());
}

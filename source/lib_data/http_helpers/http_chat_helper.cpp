#include "lib_data/http_helpers/http_chat_helper.h"

#include "common/debug_log.h"
#include "lib_data/http_helpers/http_client_with_timeout.h"
#include "lib_data/http_helpers/send_single_flight.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "platform/app_settings.h"

using namespace korv;

HttpChatHelper::HttpChatHelper()
    : _client(std::make_shared<HttpClientWithTimeout>(SharedHttpTransport::clientForWrapper(PoolLane::chat),
                                                      std::chrono::seconds(30))) {}

HttpChatHelper::~HttpChatHelper() = default;

KeyedSingleFlight<http::ResponsePtr>& HttpChatHelper::sendFlights() {
    static KeyedSingleFlight<http::ResponsePtr> flights([](const QString& key) {
        qaivDebugOUTBOX(QStringLiteral("[전송 합류] key=") + key +
                        QStringLiteral(" — 같은 키의 업로드가 진행 중이라 새로 올리지 않고 그 결과를 기다림"));
    });
    return flights;
}

ChatSendDeadlineCuts& HttpChatHelper::deadlineCuts() {
    static ChatSendDeadlineCuts cuts;
    return cuts;
}

QCoro::Task<http::ResponsePtr> HttpChatHelper::setChatOnly(QList<QPair<QString, QString>> fields) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(AppSettings::instance().text(AppSettings::kServerHost));
    url.setPort(AppSettings::instance().integer(AppSettings::kRestPort));
    url.setPath(QStringLiteral("/setchatonly"));
    QString key;
    for (const auto& [name, value] : fields) {
        if (name == QLatin1String("client_msg_id")) key = value.trimmed();
    }
    auto send = chatSendFormUpload(_client, url, fields);
    auto log = [](const QString& line) { qaivDebugOUTBOX(line); };
    auto synthetic = [](const http::ResponsePtr& r) {
        return HttpClientWithTimeout::syntheticFailureKind(*r).has_value();
    };
    if (key.isEmpty()) {
        TransportRetryOptions once;
        once.maxAttempts = 1;
        std::function<QCoro::Task<http::ResponsePtr>()> sendOnce = [send] {
            return send(nullptr, std::chrono::seconds(30));
        };
        co_return co_await withTransportRetry<http::ResponsePtr>(sendOnce, QStringLiteral("setChatOnly"), log, once);
    }
    KeyedChatSend<http::ResponsePtr> keyed;
    keyed.bodyBytes = encodeForm(fields).size();
    keyed.cuts = &deadlineCuts();
    keyed.flights = &sendFlights();
    keyed.isSyntheticFailure = synthetic;
    keyed.key = key;
    keyed.log = log;
    keyed.send = send;
    co_return co_await runKeyedChatSend<http::ResponsePtr>(keyed);
}

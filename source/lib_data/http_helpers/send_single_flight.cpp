#include "lib_data/http_helpers/send_single_flight.h"

#include <QStringList>

#include "lib_data/chat_outbox/chat_outbox_ids.h"
#include "lib_data/http_helpers/http_client_with_timeout.h"
#include "lib_data/http_helpers/rest_request.h"

namespace korv {

int ChatSendDeadlineCuts::cutsFor(const QString& key) const {
    for (const auto& [k, n] : _cuts) {
        if (k == key) return n;
    }
    return 0;
}

void ChatSendDeadlineCuts::recordCut(const QString& key) {
    const int count = cutsFor(key) + 1;
    clear(key);
    _cuts.emplace_back(key, count);
    while (static_cast<int>(_cuts.size()) > kMaxKeys) _cuts.pop_front();
}

void ChatSendDeadlineCuts::clear(const QString& key) {
    _cuts.remove_if([&](const auto& entry) { return entry.first == key; });
}

QStringList ChatSendDeadlineCuts::keys() const {
    QStringList out;
    for (const auto& entry : _cuts) out.append(entry.first);
    return out;
}

Micros chatSendPatience(qint64 bodyBytes, int cuts) {
    qint64 seconds = 5;
    if (bodyBytes > kSmallChatBody) seconds = std::min<qint64>(5 + (bodyBytes - kSmallChatBody + 4095) / 4096, 60);
    for (int i = 0; i < cuts && seconds < 240; ++i) seconds *= 2;
    return std::chrono::seconds(std::min<qint64>(seconds, 240));
}

Micros clientBudgetFor(Micros patience) {
    return std::max<Micros>(patience + std::chrono::seconds(5), std::chrono::seconds(30));
}

namespace send_detail {
QString seconds(Micros d) { return QString::number(std::chrono::duration_cast<std::chrono::seconds>(d).count()); }
}  // namespace send_detail

QByteArray encodeForm(const QList<QPair<QString, QString>>& fields) { return rest::encodeForm(fields); }

namespace {
QCoro::Task<http::ResponsePtr> postForm(std::shared_ptr<HttpClientWithTimeout> client, QUrl url,
                                        QList<QPair<QString, QString>> fields, SignalPtr trigger, Micros budget) {
    auto request = http::makeRequest("POST", url, encodeForm(fields));
    request->headers.set("Content-Type", "application/x-www-form-urlencoded");
    request->abortTrigger = trigger;
    for (const auto& [name, value] : fields) {
        if (name == QLatin1String("client_msg_id") && isValidClientMsgId(value)) {
            HttpClientWithTimeout::markIdempotencyKeyed(*request);
            break;
        }
    }
    co_return co_await client->send(request, budget, TaskContext());
}
}  // namespace

ChatSendFn<http::ResponsePtr> chatSendFormUpload(std::shared_ptr<HttpClientWithTimeout> client, QUrl url,
                                                 QList<QPair<QString, QString>> fields) {
    // Not a coroutine itself: its captures go into the coroutine as arguments.
    return [client, url, fields](SignalPtr trigger, Micros budget) {
        return postForm(client, url, fields, trigger, budget);
    };
}

}  // namespace korv

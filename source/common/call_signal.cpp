#include "common/call_signal.h"

#include <memory>
#include <stdexcept>

#include <qcoro/qcoronetworkreply.h>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>

#include "common/debug_log.h"
#include "common/delete_later.h"
#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "library_communication/travon_transport_policy.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/app_settings.h"
#include "platform/net_errors.h"
#include "platform/preference_store.h"

namespace {

constexpr int kMaxCancelledCalls = 128;

struct CancelledCalls {
    QSet<QString> set;     // _recentlyCancelledCalls
    QList<QString> order;  // _recentlyCancelledCallsOrder, oldest first
};
CancelledCalls& cancelledCalls() {
    static CancelledCalls calls;
    return calls;
}

QString callKey(const QString& uuid) {
    return uuid.trimmed().toLower();
}

std::optional<qint64> readPortOverride() {
    try {
        if (auto* store = KORV_INTERFACE_PROVIDER::instance().preferenceStore()) {
            return store->getInt(kTravonPortOverrideKey);
        }
    } catch (...) {
        qaivDebugVOIP(QStringLiteral("통화 포트 재정의 읽기 실패: ") + korv::errorText(std::current_exception()));
    }
    return std::nullopt;
}

QString serverHost() {
    return korv::AppSettings::instance().text(korv::AppSettings::kServerHost);
}

QString jsonText(const korv::Json& v) {
    if (v.is_null()) return QString();
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

}  // namespace

QString normalizeCallSignalName(const std::optional<QString>& name) {
    static const QHash<QString, QString> aliases{
        {QStringLiteral("cancel"), QStringLiteral("CALL_CANCEL")},
        {QStringLiteral("CALL_CANCEL"), QStringLiteral("CALL_CANCEL")},
        {QStringLiteral("reject"), QStringLiteral("CALL_REJECT")},
        {QStringLiteral("CALL_REJECT"), QStringLiteral("CALL_REJECT")},
        {QStringLiteral("terminate"), QStringLiteral("CALL_TERMINATE")},
        {QStringLiteral("hangup"), QStringLiteral("CALL_TERMINATE")},
        {QStringLiteral("CALL_END"), QStringLiteral("CALL_TERMINATE")},
        {QStringLiteral("CALL_TERMINATE"), QStringLiteral("CALL_TERMINATE")},
        {QStringLiteral("accept"), QStringLiteral("CALL_ACCEPTED")},
        {QStringLiteral("accepted"), QStringLiteral("CALL_ACCEPTED")},
        {QStringLiteral("CALL_ACCEPTED"), QStringLiteral("CALL_ACCEPTED")},
        {QStringLiteral("request"), QStringLiteral("CALL_REQUEST")},
        {QStringLiteral("CALL_REQUEST"), QStringLiteral("CALL_REQUEST")},
        {QStringLiteral("readytotalk"), QStringLiteral("CALL_READY")},
        {QStringLiteral("CALL_READY"), QStringLiteral("CALL_READY")},
    };
    const QString trimmed = name.value_or(QString()).trimmed();
    return aliases.value(trimmed, trimmed);
}

bool isCallDismissSignal(const std::optional<QString>& name) {
    const QString n = normalizeCallSignalName(name);
    return n == QLatin1String("CALL_ACCEPTED") || n == QLatin1String("CALL_REJECT") ||
           n == QLatin1String("CALL_CANCEL") || n == QLatin1String("CALL_TERMINATE");
}

namespace detail {
QString _firstNonEmpty(const std::vector<const korv::Json*>& values) {
    for (const korv::Json* v : values) {
        if (!v || v->is_null()) continue;
        QString text = jsonText(*v);
        if (!text.isEmpty()) return text;
    }
    return QString();
}
}  // namespace detail

korv::Json normalizeCallSignalData(const korv::Json& payload) {
    struct Row {
        const char* key;
        std::vector<const char*> sources;
    };
    static const std::vector<Row> rows{
        {"calluuid", {"calluuid", "call_uuid", "id"}},
        {"senderCode", {"senderCode", "usercode"}},
        {"receiverCode", {"receiverCode", "reciver"}},
        {"groupCode", {"groupCode", "groupcode"}},
        {"callerName", {"username", "nameCaller", "call_username"}},
        {"callerImage", {"userimage", "call_userimage"}},
        {"callType", {"msgType", "calltype", "call_type"}},
        {"callSignal", {"call_signal", "callsignal", "msgCode"}},
        {"sessionId", {"sessionId", "call_sessionid"}},
        {"datetime", {"datetime"}},
        {"roomCode", {"roomCode", "roomcode"}},
    };
    korv::Json out = payload.is_object() ? payload : korv::Json::object();
    // Sources are read from the incoming payload, so an earlier row that
    // overwrites a key never feeds a later row.
    for (const Row& row : rows) {
        std::vector<const korv::Json*> values;
        for (const char* source : row.sources) {
            const auto it = payload.is_object() ? payload.find(source) : payload.end();
            values.push_back(payload.is_object() && it != payload.end() ? &*it : nullptr);
        }
        out[row.key] = detail::_firstNonEmpty(values).toStdString();
    }
    return out;
}

void registerCancelledCall(const QString& callUuid) {
    const QString key = callKey(callUuid);
    if (key.isEmpty()) return;
    CancelledCalls& calls = cancelledCalls();
    if (calls.set.contains(key)) return;
    calls.set.insert(key);
    calls.order.append(key);
    while (calls.order.size() > kMaxCancelledCalls) calls.set.remove(calls.order.takeFirst());
}

bool isCallCancelledRecently(const QString& callUuid) {
    if (callUuid.isEmpty()) return false;
    return cancelledCalls().set.contains(callKey(callUuid));
}

QUrl travonHttpApiUri(const QString& pathWithQuery) {
    const int tlsPort = TravonTransportPolicy::tlsPort();
    const std::optional<qint64> port = readPortOverride();
    if (port && *port >= 1 && *port != tlsPort) {
        const QUrl plain(QStringLiteral("http://") + serverHost() + QLatin1Char(':') +
                             QString::number(*port) + pathWithQuery,
                         QUrl::StrictMode);
        if (plain.isValid() && plain.port() == *port) return plain;
    }
    return QUrl(QStringLiteral("https://") + serverHost() + QLatin1Char(':') +
                QString::number(tlsPort) + pathWithQuery);
}

int getActiveTravonPort() {
    return travonTransportPolicy().resolveTravonPort(readPortOverride());
}

void setActiveTravonPortOverride() {
    try {
        if (auto* store = KORV_INTERFACE_PROVIDER::instance().preferenceStore()) {
            store->setInt(kTravonPortOverrideKey, korv::AppSettings::instance().integer(
                                                      korv::AppSettings::kSocketPlainPort));
        }
    } catch (...) {
        qaivDebugVOIP(QStringLiteral("통화 포트 재정의 저장 실패: ") + korv::errorText(std::current_exception()));
    }
}

void clearActiveTravonPortOverride() {
    try {
        if (auto* store = KORV_INTERFACE_PROVIDER::instance().preferenceStore())
            store->remove(kTravonPortOverrideKey);
    } catch (...) {
        qaivDebugVOIP(QStringLiteral("통화 포트 재정의 지우기 실패: ") + korv::errorText(std::current_exception()));
    }
}

QCoro::Task<QString> checkCallStateViaTravon(QString callUuid, bool failOpen,
                                             std::chrono::milliseconds timeout) {
    if (callUuid.isEmpty()) co_return QStringLiteral("active");
    const QString fallback = failOpen ? QStringLiteral("active") : QStringLiteral("unreachable");

    // A client of its own, not the REST request client: no token, no cookies.
    korv::DeleteLaterPtr<QNetworkAccessManager> nam(new QNetworkAccessManager());
    try {
        const QUrl url = travonHttpApiUri(QStringLiteral("/api/call_status?calluuid=") +
                                          QString::fromLatin1(QUrl::toPercentEncoding(callUuid)));
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::ManualRedirectPolicy);
        korv::DeleteLaterPtr<QNetworkReply> reply(nam->get(request));
        bool timedOut = false;
        QNetworkReply* raw = reply.get();
        const korv::TimerId timer = korv::Clock::instance().schedule(
            std::chrono::duration_cast<korv::Micros>(timeout), raw, [&timedOut, raw] {
                timedOut = true;
                raw->abort();
            });
        co_await raw;
        korv::Clock::instance().cancel(timer);
        if (timedOut)
            throw std::runtime_error("timed out after " + std::to_string(timeout.count()) + " ms");

        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) throw std::runtime_error(reply->errorString().toStdString());
        if (status.toInt() != 200) co_return fallback;

        const QByteArray body = reply->readAll();
        const korv::Json json = korv::Json::parse(body.constBegin(), body.constEnd());
        if (!json.is_object()) throw std::runtime_error("answer is not a JSON object");
        QString state = fallback;
        if (const auto it = json.find("state"); it != json.end()) {
            if (!it->is_string()) throw std::runtime_error("state is not a text");
            state = QString::fromStdString(it->get<std::string>());
        }
        writeDebugConsole(QStringLiteral("[VOIP-DIAG] checkCallStateViaTravon: calluuid=") +
                          callUuid + QStringLiteral(" → state=") + state);
        co_return state;
    } catch (const std::exception& e) {
        writeDebugConsole(QStringLiteral("[VOIP-DIAG] checkCallStateViaTravon 예외 (") + fallback +
                          QStringLiteral("): ") + QString::fromUtf8(e.what()));
    }
    co_return fallback;
}

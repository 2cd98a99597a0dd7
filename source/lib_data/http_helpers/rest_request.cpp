#include "lib_data/http_helpers/rest_request.h"

#include <QStringDecoder>

#include "common/debug_log.h"
#include "common/gzip.h"
#include "common/json_document.h"
#include "lib_data/http_helpers/budget_observed_client.h"
#include "lib_data/http_helpers/http_client_with_timeout.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "library_statusManager/korv_device_provider.h"
#include "platform/app_settings.h"
#include "platform/net_errors.h"

namespace korv::rest {

QString domain() {
    const auto& s = AppSettings::instance();
    return s.text(AppSettings::kServerHost) + QLatin1Char(':') + QString::number(s.integer(AppSettings::kRestPort));
}

QUrl routeUrl(const QString& route, const FormFields& query) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    const auto& s = AppSettings::instance();
    url.setHost(s.text(AppSettings::kServerHost));
    url.setPort(s.integer(AppSettings::kRestPort));
    url.setPath(QLatin1Char('/') + route);
    if (!query.isEmpty()) url.setQuery(QString::fromLatin1(encodeForm(query)), QUrl::StrictMode);
    return url;
}

bool isPathCode(const QString& code) {
    if (code.isEmpty() || code.size() > 32) return false;
    for (QChar c : code) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
}

QByteArray encodeFormComponent(const QString& text) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 8);
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.' || c == '*') {
            out.append(static_cast<char>(c));
        } else if (c == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 0x0f]);
        }
    }
    return out;
}

QByteArray encodeForm(const FormFields& fields) {
    QByteArray out;
    for (const auto& [k, v] : fields) {
        if (!out.isEmpty()) out.append('&');
        out.append(encodeFormComponent(k));
        out.append('=');
        out.append(encodeFormComponent(v));
    }
    return out;
}

QString fieldsText(const FormFields& fields) {
    QString out = QStringLiteral("{");
    bool first = true;
    for (const auto& [k, v] : fields) {
        if (!first) out += QStringLiteral(", ");
        first = false;
        out += k + QStringLiteral(": ") + v;
    }
    return out + QLatin1Char('}');
}

QString mapText(const Json& value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_object()) {
        QString out = QStringLiteral("{");
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out += QStringLiteral(", ");
            first = false;
            out += QString::fromStdString(it.key()) + QStringLiteral(": ") + mapText(it.value());
        }
        return out + QLatin1Char('}');
    }
    if (value.is_array()) {
        QStringList parts;
        for (const Json& e : value) parts << mapText(e);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    return QString::fromStdString(value.dump());
}

QByteArray jsonBytes(const Json& value) {
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

http::RequestPtr formRequest(const QUrl& url, const FormFields& fields) {
    auto r = http::makeRequest("POST", url, encodeForm(fields));
    r->headers.set("Content-Type", "application/x-www-form-urlencoded");
    return r;
}

http::RequestPtr jsonRequest(const QUrl& url, const QByteArray& jsonText, const QByteArray& method) {
    auto r = http::makeRequest(method, url, jsonText);
    r->headers.set("Content-Type", "application/json");
    return r;
}

http::RequestPtr gzipJsonRequest(const QUrl& url, const Json& body) {
    auto r = http::makeRequest("POST", url, gzipCompress(jsonBytes(body)));
    r->headers.set("Content-Encoding", "gzip");
    r->headers.set("Content-Type", "application/json");
    r->headers.set("Accept-Encoding", "gzip");
    return r;
}

http::RequestPtr bareRequest(const QByteArray& method, const QUrl& url, bool jsonContentType) {
    auto r = http::makeRequest(method, url);
    if (jsonContentType) r->headers.set("Content-Type", "application/json");
    return r;
}

QString Answer::text() const {
    const QByteArray type = header("content-type").toLower();
    const qsizetype at = type.indexOf("charset=");
    if (at >= 0) {
        QByteArray charset = type.mid(at + 8);
        if (const qsizetype end = charset.indexOf(';'); end >= 0) charset.truncate(end);
        charset = charset.trimmed();
        if (charset.startsWith('"') && charset.endsWith('"') && charset.size() >= 2) charset = charset.mid(1, charset.size() - 2);
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid()) return decoder.decode(body);
    }
    if (type.startsWith("application/json")) return QString::fromUtf8(body);
    return QString::fromLatin1(body);
}

QByteArray Answer::header(const QByteArray& name) const {
    return response ? response->headers.valueOr(name) : QByteArray();
}

bool Answer::isSynthetic() const {
    return response && HttpClientWithTimeout::syntheticFailureKind(*response).has_value();
}

bool Answer::noNetwork() const { return response && HttpClientWithTimeout::isNoNetworkResponse(*response); }

QCoro::Task<Answer> exchange(ClientPtr client, http::RequestPtr request, TaskContext context,
                             std::optional<Micros> timeout) {
    auto response = co_await client->send(std::move(request), timeout, std::move(context));
    Answer a;
    a.status = response->statusCode;
    a.body = co_await bodyOf(response);
    a.response = std::move(response);
    co_return a;
}

QCoro::Task<Answer> exchangeWithin(ClientPtr client, http::RequestPtr request, Micros callerTimeout,
                                   TaskContext context) {
    std::function<QCoro::Task<Answer>(TaskContext)> body = [client, request](TaskContext c) {
        return exchange(client, request, std::move(c));
    };
    co_return co_await withCallerTimeout<Answer>(std::move(context), std::move(body), callerTimeout);
}

QCoro::Task<Answer> exchangeOr408(ClientPtr client, http::RequestPtr request, Micros callerTimeout,
                                  TaskContext context) {
    std::function<QCoro::Task<Answer>(TaskContext)> body = [client, request](TaskContext c) {
        return exchange(client, request, std::move(c));
    };
    std::function<Answer()> onTimeout = [] {
        Answer a;
        a.status = 408;
        return a;
    };
    co_return co_await withCallerTimeout<Answer>(std::move(context), std::move(body), callerTimeout, onTimeout);
}

QCoro::Task<void> addApiHeaders(http::RequestPtr request) {
    if (auto info = KORV_DEVICE_PROVIDER::instance().packageInfo();
        info && !info->buildNumber.isEmpty() && !request->headers.contains("X-Korvani-Version")) {
        request->headers.set("X-Korvani-Version", (info->version + QStringLiteral(".+") + info->buildNumber).toUtf8());
    }
    if (!HttpClientWithTimeout::isApiEndpoint(request->url) || request->headers.contains("authorization")) co_return;
    try {
        const auto token = co_await HttpClientWithTimeout::_acquireAccessToken();
        if (token && !token->isEmpty()) request->headers.set("Authorization", "Bearer " + token->toUtf8());
    } catch (...) {
        qaivDebugAUTH(request->url.path() + QStringLiteral(" 토큰 받기 실패: ") + errorText(std::current_exception()),
                      QStringLiteral("Bearer 미주입"));
    }
}

Json parseJson(const QByteArray& utf8) { return parseDocument(std::string_view(utf8.constData(), utf8.size())); }

Json parseJson(const QString& text) { return parseJson(text.toUtf8()); }

std::optional<Json> tryParseJson(const QByteArray& utf8) {
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder does its work when its result is read: left unread, it
    // would report no error whatever the bytes.
    const QString decoded = strict.decode(utf8);
    if (strict.hasError()) return std::nullopt;
    return tryParseDocument(std::string_view(utf8.constData(), utf8.size()));
}

QString kindName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::object: return QStringLiteral("Map");
        case Json::value_t::array: return QStringLiteral("List");
        case Json::value_t::string: return QStringLiteral("String");
        case Json::value_t::boolean: return QStringLiteral("bool");
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return QStringLiteral("int");
        case Json::value_t::number_float: return QStringLiteral("double");
        case Json::value_t::null: return QStringLiteral("Null");
        default: return QStringLiteral("unknown");
    }
}

const Json& requireList(const Json& value, const char* what) {
    if (!value.is_array()) {
        throw FormatError(std::string(what) + ": expected a list, got " + kindName(value).toStdString());
    }
    return value;
}

const Json& requireObject(const Json& value, const char* what) {
    if (!value.is_object()) {
        throw FormatError(std::string(what) + ": expected a map, got " + kindName(value).toStdString());
    }
    return value;
}

ClientPtr budgetObservedClient(PoolLane lane, Micros timeout) {
    return std::make_shared<BudgetObservedClient>(SharedHttpTransport::clientForWrapper(lane), timeout);
}

ClientPtr requestClient(PoolLane lane, Micros timeout) {
    return std::make_shared<HttpClientWithTimeout>(SharedHttpTransport::clientForWrapper(lane), timeout, true);
}

ClientPtr sharedRequestClient(ClientPtr& slot, PoolLane lane, Micros timeout) {
    auto inner = SharedHttpTransport::clientForWrapper(lane);
    if (!slot || slot->inner != inner) slot = std::make_shared<HttpClientWithTimeout>(std::move(inner), timeout, true);
    return slot;
}

bool isTimeout(const std::exception_ptr& error) { return errorAs<TimeoutException>(error) != nullptr; }

bool isClientError(const std::exception_ptr& error) {
    return errorAs<http::ClientException>(error) || errorAs<SocketException>(error) || errorAs<TlsException>(error) ||
           errorAs<http::HttpProtocolException>(error);
}

}  // namespace korv::rest

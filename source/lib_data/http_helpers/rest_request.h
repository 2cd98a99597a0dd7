#pragma once
// What every REST client shares: the API address, the three body kinds (form,
// JSON, gzip JSON) and GET/DELETE, one exchange through a request client with
// its body read whole, caller time-outs, answer text and JSON decoding, and
// the text forms the failure lines print.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "platform/http_types.h"
#include "platform/task_context.h"

namespace korv {

class HttpClientWithTimeout;
enum class PoolLane;

namespace rest {

using ClientPtr = std::shared_ptr<HttpClientWithTimeout>;
// Text fields in sending order.
using FormFields = QList<QPair<QString, QString>>;

// An answer of the wrong JSON kind (a list expected, a map received, ...).
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The API authority: configured host, ":" and the REST port.
QString domain();
// https://<domain>/<route>, with an optional query (encoded like a form).
QUrl routeUrl(const QString& route, const FormFields& query = {});
// A code that may stand as one path segment: decimal digits only. Anything
// else ("/", "..", "?", "#", blanks) must not reach a URL path.
bool isPathCode(const QString& code);

// application/x-www-form-urlencoded in UTF-8: unreserved characters stay, a
// blank becomes "+", everything else (a "+" included) is %XX.
QByteArray encodeForm(const FormFields& fields);
QByteArray encodeFormComponent(const QString& text);
// "{key: value, key2: value2}" in insertion order (the log form of a map).
QString fieldsText(const FormFields& fields);
QString mapText(const Json& value);

// Builders of the request kinds. A JSON body is sent as given (the caller's
// own text, or a dump keeping member order).
http::RequestPtr formRequest(const QUrl& url, const FormFields& fields);
http::RequestPtr jsonRequest(const QUrl& url, const QByteArray& jsonText, const QByteArray& method = "POST");
http::RequestPtr gzipJsonRequest(const QUrl& url, const Json& body);
http::RequestPtr bareRequest(const QByteArray& method, const QUrl& url, bool jsonContentType = false);
QByteArray jsonBytes(const Json& value);

struct Answer {
    int status = 0;
    http::ResponsePtr response;
    QByteArray body;

    // The body as text: the charset its content type names, else UTF-8 for
    // application/json and Latin-1 for anything else.
    QString text() const;
    QByteArray header(const QByteArray& name) const;
    bool isSynthetic() const;
    bool noNetwork() const;
};

// One exchange through a request client; the body read whole. Transport
// failures arrive as synthetic answers of the client.
QCoro::Task<Answer> exchange(ClientPtr client, http::RequestPtr request, TaskContext context = {},
                             std::optional<Micros> timeout = std::nullopt);
// The same under a caller time-out: throws korv::TimeoutException when it passes.
QCoro::Task<Answer> exchangeWithin(ClientPtr client, http::RequestPtr request, Micros callerTimeout,
                                   TaskContext context = {});
// The same, but an expired caller time-out answers status 408 with an empty body.
QCoro::Task<Answer> exchangeOr408(ClientPtr client, http::RequestPtr request, Micros callerTimeout,
                                  TaskContext context = {});

// The version header and the bearer token of our REST server, for requests
// that go through a bare lane client rather than a request client.
QCoro::Task<void> addApiHeaders(http::RequestPtr request);

// JSON of a text; throws on malformed input (as the standard routes do), a raw
// NUL byte anywhere included.
Json parseJson(const QString& text);
Json parseJson(const QByteArray& utf8);
// JSON of a body, the UTF-8 bytes strictly decoded; none on any failure.
std::optional<Json> tryParseJson(const QByteArray& utf8);
// The kind of a decoded value for log texts ("List", "Map", "String", ...).
QString kindName(const Json& value);

// A list answer's elements; throws FormatError for anything but a list.
const Json& requireList(const Json& value, const char* what);
const Json& requireObject(const Json& value, const char* what);

// Request clients of the subsystem. The general and box clients feed the
// network budget; the others do not.
ClientPtr budgetObservedClient(PoolLane lane, Micros timeout);
ClientPtr requestClient(PoolLane lane, Micros timeout);
// A process-wide request client kept in slot, made again when the shared pool
// behind it was replaced (tests start a fresh pool).
ClientPtr sharedRequestClient(ClientPtr& slot, PoolLane lane, Micros timeout);

bool isTimeout(const std::exception_ptr& error);
bool isClientError(const std::exception_ptr& error);

}  // namespace rest
}  // namespace korv

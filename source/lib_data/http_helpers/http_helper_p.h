#pragma once
// Pieces shared by the source files of the REST clients (not for callers).
#include <QString>

#include "common/debug_log.h"
#include "lib_data/http_helpers/http_helper_utils.h"
#include "lib_data/http_helpers/rest_request.h"
#include "lib_data/http_helpers/rest_result.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/net_errors.h"
#include "models/json_read.h"
#include "models/user.h"

namespace korv::rest_detail {

using korv::Json;
using korv::rest::Answer;
using korv::rest::FormFields;
// Not "Result": the server's result records own that name.
template <class T>
using RestResult = korv::rest::Result<T>;

// https://<API host>:<REST port>/<route>, with an optional query.
inline QUrl url(const QString& route, const FormFields& query = {}) { return korv::rest::routeUrl(route, query); }

inline QString signedInCode() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode; }
inline bool nobodySignedIn() {
    const QString code = signedInCode();
    return code == QLatin1String("0") || code.isEmpty();
}
inline QString q(const std::string& s) { return QString::fromStdString(s); }
// A sync cursor as the server's time zone writes it; empty for none.
inline QString cursorText(const std::optional<korv::TimePoint>& t) {
    return t ? http_helper_utils::syncServerTimeZone(*t) : QString();
}
inline QString textOf(const Json& v) { return korv::json::textForm(v); }
// The text form of a member; absent gives "null" as the server's own conversion does.
inline QString memberText(const Json& obj, const char* key) {
    const Json* v = korv::json::member(obj, key);
    return v ? korv::json::textForm(*v) : QStringLiteral("null");
}
using korv::json::stringMember;
inline bool isTrue(const Json& obj, const char* key) {
    const Json* v = korv::json::member(obj, key);
    return v && v->is_boolean() && v->get<bool>();
}

// "ERROR: HttpHelp.<method>() [<status>] requestBody: <request> response.body: <body>"
inline void logWithRequest(const QString& method, int status, const QString& request, const QString& body) {
    qaivDebugPrint(QStringLiteral("ERROR: HttpHelp.") + method + QStringLiteral("() [") + QString::number(status) +
                   QStringLiteral("] requestBody: ") + request + QStringLiteral(" response.body: ") + body);
}
// "ERROR: HttpHelp.<method>() [<status>] response.body: <body>"
inline void logPlain(const QString& method, int status, const QString& body) {
    qaivDebugPrint(QStringLiteral("ERROR: HttpHelp.") + method + QStringLiteral("() [") + QString::number(status) +
                   QStringLiteral("] response.body: ") + body);
}
// "ERROR: <method>() [<status>] requestBody: <request> response.body: <body>"
inline void logShort(const QString& method, int status, const QString& request, const QString& body) {
    qaivDebugPrint(QStringLiteral("ERROR: ") + method + QStringLiteral("() [") + QString::number(status) +
                   QStringLiteral("] requestBody: ") + request + QStringLiteral(" response.body: ") + body);
}
// "ERROR: HttpHelp.<method>() [<status>] body: <body>"
inline void logBody(const QString& method, int status, const QString& body) {
    qaivDebugPrint(QStringLiteral("ERROR: HttpHelp.") + method + QStringLiteral("() [") + QString::number(status) +
                   QStringLiteral("] body: ") + body);
}

// "ERROR: HttpHelp.<method>() [<status>] bad body: <what>"
inline void logBadBody(const QString& method, int status, const QString& what) {
    qaivDebugPrint(QStringLiteral("ERROR: HttpHelp.") + method + QStringLiteral("() [") + QString::number(status) +
                   QStringLiteral("] bad body: ") + what);
}

// The failure an answer other than 200 stands for.
template <class T>
RestResult<T> failedResult(const Answer& a) {
    return RestResult<T>::failure(korv::rest::statusOf(a));
}
// What decode reads from a 200 answer; a decode that throws is a bad body
// (logged under the method's name), never an empty value.
template <class T, class F>
RestResult<T> decodedResult(const QString& method, F&& decode) {
    try {
        return RestResult<T>::success(decode());
    } catch (const std::exception& e) {
        logBadBody(method, 200, QString::fromUtf8(e.what()));
    }
    return RestResult<T>::failure(korv::rest::Status::badBody());
}

// Each element of a list answer through a record reader.
template <class T, class F>
QList<T> listOf(const Json& decoded, const char* what, F fromJson) {
    QList<T> out;
    for (const Json& e : korv::rest::requireList(decoded, what)) out << fromJson(e);
    return out;
}
// The users of a list answer, leaving out the placeholder code "0".
inline QList<User> knownUsersOf(const std::optional<Json>& decoded, const char* what) {
    static const Json none;
    QList<User> out;
    for (const Json& e : korv::rest::requireList(decoded ? *decoded : none, what)) {
        User u = User::fromJson(e);
        if (u.userCode != QLatin1String("0")) out << std::move(u);
    }
    return out;
}
inline QList<Json> mapsOf(const Json& decoded, const char* what) {
    QList<Json> out;
    for (const Json& e : korv::rest::requireList(decoded, what)) out << e;
    return out;
}
// The decoded value, or JSON null when there is none (no copy).
inline const Json& orNull(const std::optional<Json>& decoded) {
    static const Json none;
    return decoded ? *decoded : none;
}
// A one-element list, built outside the coroutine (a braced list inside a
// co_return or co_await is miscompiled by this compiler).
template <class T>
QList<T> oneElement(T value) {
    QList<T> out;
    out << std::move(value);
    return out;
}
inline QString exceptionText(const std::exception_ptr& e) { return korv::errorText(e); }

}  // namespace korv::rest_detail

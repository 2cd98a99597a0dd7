#include "models/server_results.h"

#include "models/json_read.h"

namespace jr = korv::json;
using korv::Json;

namespace {
QString requiredText(const Json& map, std::string_view key) {
    const Json* v = jr::member(map, key);
    if (!v || !v->is_string()) {
        throw korv::RecordParseError(std::string("\"") + std::string(key) + "\": expected text, got " +
                                     (v ? jr::kindName(*v) : "nothing"));
    }
    return jr::qstr(v->get_ref<const std::string&>());
}
}  // namespace

Token Token::fromJson(const Json& map) {
    Token t;
    t.usercode = jr::textForm(map, "usercode", QStringLiteral("null"));
    t.uuid = jr::text(map, "uuid");
    t.ver = jr::text(map, "ver");
    t.token = jr::text(map, "token");
    t.apn_token = jr::text(map, "apn_token");
    t.voip_token = jr::text(map, "voip_token");
    return t;
}

Result Result::fromJson(const Json& map) {
    Result r;
    r.resultcode = jr::textForm(map, "resultcode", QStringLiteral("null"));
    r.email = requiredText(map, "email");
    r.message = requiredText(map, "message");
    r.usercode = jr::textFormOrNone(map, "usercode");
    return r;
}

Registration Registration::fromJson(const Json& map) {
    Registration r;
    r.result = jr::boolean(map, "result", false);
    r.mail = jr::text(map, "mail");
    r.authkey = jr::textForm(map, "authkey", QStringLiteral("0"));
    r.errorCode = jr::textOrNone(map, "errorCode");
    r.errorMessage = jr::textOrNone(map, "errorMessage");
    return r;
}

bool Registration::hasError() const {
    return errorCode && !errorCode->isEmpty() && errorMessage && !errorMessage->isEmpty();
}

QList<Token>& tokenList() {
    static QList<Token> list;
    return list;
}
QList<Result>& resultList() {
    static QList<Result> list;
    return list;
}
QList<Registration>& regList() {
    static QList<Registration> list;
    return list;
}

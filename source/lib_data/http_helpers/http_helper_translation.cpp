// Translation and text-extraction routes of the general client. Unlike the
// standard routes every one of them catches its own failures.
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/http_helpers/http_helper_p.h"

using namespace korv::rest_detail;
using korv::Json;
namespace rest = korv::rest;
namespace jr = korv::json;

namespace {


Json textList(const QStringList& list) {
    Json out = Json::array();
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

// "sourcelang": the one language all messages share, else empty.
QString commonLanguage(const QList<QPair<QString, QString>>& byMessage) {
    QString first;
    for (qsizetype i = 0; i < byMessage.size(); ++i) {
        if (i == 0) {
            first = byMessage[i].second;
        } else if (byMessage[i].second != first) {
            return QString();
        }
    }
    return first;
}

Json languageMap(const QList<QPair<QString, QString>>& byMessage) {
    Json out = Json::object();
    for (const auto& [msg, lang] : byMessage) out[msg.toStdString()] = lang.toStdString();
    return out;
}

QList<ChatTranslationItem> itemsOf(const Json* list) {
    QList<ChatTranslationItem> out;
    if (!list || !list->is_array()) return out;
    for (const Json& e : *list) {
        if (!e.is_object()) continue;
        const Json* code = jr::member(e, "msgcode");
        const Json* text = jr::member(e, "text");
        ChatTranslationItem item;
        item.msgCode = jr::isNone(code) ? QString() : textOf(*code);
        item.text = jr::isNone(text) ? QString() : textOf(*text);
        if (item.msgCode.isEmpty() || item.text.isEmpty()) continue;
        const Json* status = jr::member(e, "status");
        item.status = jr::isNone(status) ? QStringLiteral("ok") : textOf(*status);
        out << item;
    }
    return out;
}

// The decoded answer of a successful lookup: an object whose "success" is true.
std::optional<Json> successObject(const Answer& a) {
    const Json decoded = rest::parseJson(a.body);
    if (!decoded.is_object() || !isTrue(decoded, "success")) return std::nullopt;
    return decoded;
}

// The "data" object of a successful 200 answer.
std::optional<Json> successDataObject(const Answer& a) {
    if (a.status != 200) return std::nullopt;
    const auto decoded = successObject(a);
    const Json* data = decoded ? jr::member(*decoded, "data") : nullptr;
    if (!data || !data->is_object()) return std::nullopt;
    return *data;
}

}  // namespace

QCoro::Task<void> HttpHelper::setChatTranslationAutoState(QString action, QString roomCode, QString targetLang) {
    const QString me = signedInCode();
    if (me == QLatin1String("0") || roomCode.isEmpty() || targetLang.isEmpty()) co_return;
    try {
        Json body = Json::object();
        body["usercode"] = me.toStdString();
        body["roomcode"] = roomCode.toStdString();
        body["targetlang"] = targetLang.toStdString();
        body["action"] = action.toStdString();
        co_await rest::exchange(_client, rest::jsonRequest(url("api/chat-translation/auto-state"), rest::jsonBytes(body)));
    } catch (...) {
        qaivDebugTRANSLATE(QStringLiteral("auto-state 통지 실패(무해): ") + action + QLatin1Char(' ') + roomCode + QLatin1Char(' ') +
                           exceptionText(std::current_exception()));
    }
}

QCoro::Task<std::optional<ChatTranslationResult>> HttpHelper::getChatTranslation(
    bool automatic, bool force, QString msgCode, std::optional<QStringList> bundleMsgCodes,
    std::optional<QString> sourceLang, std::optional<QList<QPair<QString, QString>>> sourceLangs, QString targetLang) {
    const QString me = signedInCode();
    if (me == QLatin1String("0") || msgCode.isEmpty() || targetLang.isEmpty()) co_return std::nullopt;
    try {
        Json body = Json::object();
        body["usercode"] = me.toStdString();
        body["msgcode"] = msgCode.toStdString();
        body["targetlang"] = targetLang.toStdString();
        const bool byMessage = sourceLangs && !sourceLangs->isEmpty();
        body["sourcelang"] = (byMessage ? commonLanguage(*sourceLangs) : sourceLang.value_or(QString())).toStdString();
        if (byMessage) body["sourcelangs"] = languageMap(*sourceLangs);
        if (bundleMsgCodes && !bundleMsgCodes->isEmpty()) body["msgcodes"] = textList(*bundleMsgCodes);
        if (force) body["force"] = true;
        if (automatic) body["trigger"] = "auto";
        const Answer a =
            co_await rest::exchange(_longClient, rest::jsonRequest(url("api/chat-translation/message"), rest::jsonBytes(body)));
        if (a.status == 429) {
            ChatTranslationResult r;
            r.rateLimited = true;
            co_return r;
        }
        const std::optional<Json> dataObject = successDataObject(a);
        if (!dataObject) co_return std::nullopt;
        const Json* data = &*dataObject;
        const Json* text = jr::member(*data, "text");
        if (!text || !text->is_string() || text->get<std::string>().empty()) co_return std::nullopt;
        ChatTranslationResult r;
        r.text = q(text->get<std::string>());
        r.cached = isTrue(*data, "cached");
        const Json* status = jr::member(*data, "status");
        r.untranslatable = status && textOf(*status) == QLatin1String("untranslatable");
        co_return r;
    } catch (...) {
        qaivDebugTRANSLATE(QStringLiteral("번역 API 호출 실패(호출부 토스트 처리): ") + exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<ChatTranslationPage>> HttpHelper::getChatTranslationBulk(QString roomCode, QString targetLang,
                                                                                   QStringList chatNos, QString since) {
    const QString me = signedInCode();
    if (me == QLatin1String("0") || roomCode.isEmpty() || targetLang.isEmpty()) co_return std::nullopt;
    try {
        Json body = Json::object();
        body["usercode"] = me.toStdString();
        body["roomcode"] = roomCode.toStdString();
        body["targetlang"] = targetLang.toStdString();
        if (!since.isEmpty()) body["since"] = since.toStdString();
        if (!chatNos.isEmpty()) body["chatnos"] = textList(chatNos);
        const Answer a = co_await rest::exchange(
            _longClient, rest::jsonRequest(url("api/chat-translation/bulk-lookup"), rest::jsonBytes(body)));
        if (a.status != 200) co_return std::nullopt;
        const auto decoded = successObject(a);
        if (!decoded) co_return std::nullopt;
        ChatTranslationPage page;
        page.items = itemsOf(jr::member(*decoded, "data"));
        const Json* cursor = jr::member(*decoded, "cursor");
        if (!jr::isNone(cursor)) page.cursor = textOf(*cursor);
        page.hasMore = isTrue(*decoded, "has_more");
        co_return page;
    } catch (...) {
        qaivDebugTRANSLATE(QStringLiteral("bulk-lookup 실패(무해, 다음 진입 재시도): ") + roomCode + QLatin1Char(' ') +
                           exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<ChatTranslationBatchResult>> HttpHelper::getChatTranslationBatch(
    QStringList chatNos, QString roomCode, QList<QPair<QString, QString>> sourceLangs, QString targetLang) {
    const QString me = signedInCode();
    if (me == QLatin1String("0") || roomCode.isEmpty() || chatNos.isEmpty()) co_return std::nullopt;
    try {
        Json body = Json::object();
        body["usercode"] = me.toStdString();
        body["roomcode"] = roomCode.toStdString();
        body["targetlang"] = targetLang.toStdString();
        body["sourcelang"] = (sourceLangs.isEmpty() ? QString() : commonLanguage(sourceLangs)).toStdString();
        if (!sourceLangs.isEmpty()) body["sourcelangs"] = languageMap(sourceLangs);
        body["chatnos"] = textList(chatNos);
        const Answer a =
            co_await rest::exchange(_longClient, rest::jsonRequest(url("api/chat-translation/batch"), rest::jsonBytes(body)));
        if (a.status == 429) {
            ChatTranslationBatchResult r;
            r.rateLimited = true;
            co_return r;
        }
        const std::optional<Json> dataObject = successDataObject(a);
        if (!dataObject) co_return std::nullopt;
        const Json* data = &*dataObject;
        ChatTranslationBatchResult r;
        r.items = itemsOf(jr::member(*data, "items"));
        r.rateLimited = isTrue(*data, "rate_limited");
        co_return r;
    } catch (...) {
        qaivDebugTRANSLATE(QStringLiteral("batch 번역 호출 실패(호출부 처리): ") + roomCode + QLatin1Char(' ') +
                           exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

namespace {
void logExtractFailure(const char* method, const std::exception_ptr& e) {
    const QString prefix = QString::fromLatin1(method);
    if (rest::isTimeout(e)) {
        qaivDebugPrint(prefix + QStringLiteral(": Timeout Error: ") + exceptionText(e));
    } else if (rest::isClientError(e)) {
        qaivDebugPrint(prefix + QStringLiteral(": Client Error: ") + exceptionText(e));
    } else {
        qaivDebugPrint(prefix + QStringLiteral(": Unknown Error: ") + exceptionText(e));
    }
}
}  // namespace

QCoro::Task<std::optional<QString>> HttpHelper::webPageExtract(QString pageUrl, QString userCode) {
    Json body = Json::object();
    body["usercode"] = userCode.toStdString();
    body["url"] = pageUrl.toStdString();
    Answer a;
    try {
        a = co_await rest::exchangeWithin(_client, rest::jsonRequest(url("webextract"), rest::jsonBytes(body)),
                                          std::chrono::seconds(30));
    } catch (...) {
        logExtractFailure("webPageExtract", std::current_exception());
        co_return std::nullopt;
    }
    try {
        const Json decoded = rest::parseJson(a.text());
        const Json* result = jr::member(decoded, "result");
        if (!result) co_return std::nullopt;
        if (!result->is_string()) throw rest::FormatError("result is not a text");
        co_return q(result->get<std::string>());
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("JSON decode error: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> HttpHelper::pdfPageExtract(QString code, QString userCode) {
    try {
        Json body = Json::object();
        body["usercode"] = userCode.toStdString();
        body["code"] = code.toStdString();
        const Answer a = co_await rest::exchange(_client, rest::jsonRequest(url("pdfextract"), rest::jsonBytes(body)));
        const Json decoded = rest::parseJson(a.text());
        const Json* outer = jr::member(decoded, "result");
        const Json* inner = outer && outer->is_object() ? jr::member(*outer, "result") : nullptr;
        if (!inner) co_return std::nullopt;
        if (!inner->is_string()) throw rest::FormatError("result is not a text");
        co_return q(inner->get<std::string>());
    } catch (...) {
        logExtractFailure("pdfPageExtract", std::current_exception());
    }
    co_return std::nullopt;
}

#include "lib_data/http_helpers/http_box_helper.h"

#include "common/gzip.h"
#include "common/korv_time_text.h"
#include "lib_data/box_sync/http_date.h"
#include "lib_data/box_sync/response_cancellation_ledger.h"
#include "lib_data/http_helpers/http_client_with_timeout.h"
#include "lib_data/http_helpers/http_helper_p.h"
#include "lib_data/http_helpers/request_context.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "services/box_core/box_chat_content.h"

using namespace korv::rest_detail;
using korv::Json;
using korv::box_sync::BoxFetchRequestKind;
namespace rest = korv::rest;
namespace jr = korv::json;
namespace bs = korv::box_sync;

namespace {



bool isIntegerCode(const QString& code) { return jr::parseInt(QStringView(code)).has_value(); }

Json textArray(const QStringList& list) {
    Json out = Json::array();
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

QString jsonText(const Json& value) { return QString::fromUtf8(rest::jsonBytes(value)); }

std::optional<korv::TimePoint> serverDateOf(const Answer& a) {
    const QByteArray date = a.header("date");
    if (date.isEmpty()) return std::nullopt;
    return parseHttpDate(QString::fromLatin1(date));
}

QList<BoxMain> boxesOf(const Json& list) {
    QList<BoxMain> out;
    for (const Json& e : rest::requireList(list, "boxes")) out << BoxMain::fromJson(e);
    return out;
}

QList<BoxUserResponse> responsesOf(const Json& list) {
    QList<BoxUserResponse> out;
    for (const Json& e : rest::requireList(list, "responses")) out << BoxUserResponse::fromJson(e);
    return out;
}

// Refreshes the in-memory responses of sent boxes without waiting.
void refreshResponsesOf(const QList<BoxMain>& boxes, const QString& description) {
    for (const BoxMain& b : boxes) {
        if (b.type != QLatin1String("BOXMESSAGE")) continue;
        korv::runDetached(
            [](BoxMain box, QString desc) -> QCoro::Task<void> { co_await box.getResponses(desc); }(b, description),
            "getResponses");
    }
}

// The failure of a cursor read: its line, its tally entry, and the transport's outcome.
template <class Row>
BoxFetchResult<Row> failedRead(const Answer& a, const QString& line, const QString& tallyName,
                               const korv::TaskContext& context) {
    qaivDebugPrint(line);
    if (!tallyName.isEmpty()) bs::noteBoxFetchFailure(context, tallyName);
    BoxFetchResult<Row> r;
    r.status = rest::statusOf(a);
    return r;
}

// The answer arrived after the sync it belonged to was replaced: it is dropped unapplied.
korv::rest::Status dropped(const Answer& a) {
    return korv::rest::Status(korv::rest::Outcome::cancelled, a.status);
}

QString withRequest(const QString& method, int status, const Json& body, const QString& answer) {
    return QStringLiteral("ERROR: HttpHelp.") + method + QStringLiteral("() [") + QString::number(status) +
           QStringLiteral("] requestBody: ") + rest::mapText(body) + QStringLiteral(" response.body: ") + answer;
}

QCoro::Task<std::optional<QList<BoxMain>>> lookupOrUnknown(QString boxCode, QString groupCode, QString userCode,
                                                           korv::TaskContext context) {
    HttpBoxHelper helper;
    co_return co_await helper.getBoxByCodeOrUnknown(boxCode, groupCode, userCode, context);
}

bs::BubbleBoxLookupFlights<std::optional<QList<BoxMain>>>& bubbleLookups() {
    static bs::BubbleBoxLookupFlights<std::optional<QList<BoxMain>>> flights;
    return flights;
}

}  // namespace

HttpBoxHelper::HttpBoxHelper() : _client(rest::budgetObservedClient(korv::PoolLane::general, std::chrono::seconds(30))) {}

const QStringList& HttpBoxHelper::routeNames() {
    static const QStringList names{
        QStringLiteral("savebox"),          QStringLiteral("updatebox"),
        QStringLiteral("unshareboxtoprivate"), QStringLiteral("setboxmessage"),
        QStringLiteral("setboxresponse"),   QStringLiteral("updateuserboxresponses"),
        QStringLiteral("getboxbycode"),     QStringLiteral("getboxGzip"),
        QStringLiteral("getpublicboxGzip"), QStringLiteral("getpublicboxbulkGzip"),
        QStringLiteral("getreceivedboxesGzip"), QStringLiteral("getboxresponsesGzip"),
        QStringLiteral("getmyboxallresponsesGzip"),
    };
    return names;
}

// ---------------------------------------------------------------------------
// The box sync post

bool HttpBoxHelper::boxSyncTotalCapActive(const korv::TaskContext& context) {
    return context.get<bool>(bs::kBoxSyncTotalCapKey).value_or(false);
}

korv::TaskContext HttpBoxHelper::withTotalCap(const korv::TaskContext& context, bool capped) {
    return context.with(bs::kBoxSyncTotalCapKey, capped);
}

QCoro::Task<Answer> HttpBoxHelper::_postBoxSync(QUrl target, Json body, BoxFetchRequestKind kind, bool perBoxResponses,
                                                korv::TaskContext context) {
    std::function<QCoro::Task<Answer>()> post = [this, target, body, kind, perBoxResponses, context]() {
        return _postBoxSyncNow(target, body, kind, perBoxResponses, context);
    };
    co_return co_await bs::runAutomaticBoxRead<Answer>(context, QStringLiteral("boxSignal/") + bs::nameOf(kind),
                                                       std::move(post));
}

QCoro::Task<Answer> HttpBoxHelper::_postBoxSyncNow(QUrl target, Json body, BoxFetchRequestKind kind,
                                                   bool perBoxResponses, korv::TaskContext context) {
    const std::optional<int> id = bs::noteBoxFetchRequestStart(context, kind, perBoxResponses);
    std::exception_ptr failure;
    Answer a;
    if (boxSyncTotalCapActive(context)) {
        // The login sync: only the client's own 30 s limit.
        try {
            a = co_await rest::exchange(_client, rest::gzipJsonRequest(target, body), context);
        } catch (...) {
            failure = std::current_exception();
        }
    } else {
        const korv::SignalPtr cancel = bs::watchLocalDataEpochChange();
        korv::StallPolicy policy;
        if (id) {
            policy = policy.withBodyProgress([context, id](const korv::BodyProgress& p) {
                bs::noteBoxFetchRequestProgress(context, id, p.receivedBytes, p.totalBytes, p.headerWaitMs, p.wireBytes);
            });
        }
        try {
            auto response = co_await korv::HttpClientWithTimeout::postWithStallTimeout(
                *_client, target, korv::gzipCompress(rest::jsonBytes(body)), cancel, policy, context);
            a.status = response->statusCode;
            a.body = co_await korv::bodyOf(response);
            a.response = std::move(response);
        } catch (...) {
            failure = std::current_exception();
        }
        bs::unwatchLocalDataEpochChange(cancel);
    }
    bs::noteBoxFetchRequestEnd(context, id);
    if (failure) std::rethrow_exception(failure);
    co_return a;
}

// ---------------------------------------------------------------------------
// Cursor reads

namespace {
Json cursorBody(const QString& groupCode, const QString& userCode, const std::optional<korv::TimePoint>& cursor) {
    return Json{{"groupcode", groupCode.toStdString()},
                {"usercode", userCode.toStdString()},
                {"modifydate", cursorText(cursor).toStdString()}};
}

// A good cursor-read answer: its rows (a list that does not decode is a bad
// body, and nothing of it is stored), stored, with the server's date.
template <class Row>
QCoro::Task<BoxFetchResult<Row>> storedRead(Answer a, QString name, QList<Row> (*rowsOf)(const Json&),
                                            QCoro::Task<void> (*store)(QList<Row>, QString, korv::TaskContext),
                                            korv::TaskContext context) {
    BoxFetchResult<Row> r;
    auto rows = decodedResult<QList<Row>>(
        name, [&] { return rowsOf(orNull(http_helper_utils::decodeGzipResponse(a.body))); });
    r.status = rows.status;
    if (!rows.ok()) co_return r;
    r.rows = std::move(rows.value);
    co_await store(r.rows, name, context);
    r.serverDate = serverDateOf(a);
    co_return r;
}

// Boxes are stored after their responses were asked to refresh.
// Each store checks the run's session first: a run made stale by a logout writes nothing.
QCoro::Task<void> storeBoxes(QList<BoxMain> boxes, QString name, korv::TaskContext context) {
    refreshResponsesOf(boxes, QStringLiteral("HttpHelp.") + name + QStringLiteral("()"));
    co_await model_box_main::recordBox(boxes, context);
}
QCoro::Task<void> storeResponses(QList<BoxUserResponse> responses, QString, korv::TaskContext context) {
    co_await model_box_main::recordBoxResponse(responses, context);
}
QCoro::Task<void> storeResponsesIfAny(QList<BoxUserResponse> responses, QString, korv::TaskContext context) {
    if (!responses.isEmpty()) co_await model_box_main::recordBoxResponse(responses, context);
}

QCoro::Task<BoxFetchResult<BoxMain>> storedBoxRead(Answer a, QString name, korv::TaskContext context) {
    return storedRead<BoxMain>(std::move(a), std::move(name), boxesOf, storeBoxes, std::move(context));
}
}  // namespace

QCoro::Task<BoxFetchResult<BoxMain>> HttpBoxHelper::getBoxResult(QString groupCode, QString userCode,
                                                                  std::optional<korv::TimePoint> cursor,
                                                                  korv::TaskContext context) {
    if (!groupCode.isEmpty() && groupCode != QLatin1String("0") && !isIntegerCode(groupCode)) co_return {};
    const Json body = cursorBody(groupCode, userCode, cursor);
    const Answer a = co_await _postBoxSync(url("getboxGzip"), body, BoxFetchRequestKind::sent, false, context);
    if (a.status != 200) {
        co_return failedRead<BoxMain>(a, withRequest(QStringLiteral("getBox"), a.status, body, a.text()),
                                      QStringLiteral("getBox"), context);
    }
    co_return co_await storedBoxRead(a, QStringLiteral("getBox"), context);
}

QCoro::Task<BoxFetchResult<BoxMain>> HttpBoxHelper::getPublicBoxOfGroupResult(QString groupCode, QString userCode,
                                                                               std::optional<korv::TimePoint> cursor,
                                                                               korv::TaskContext context) {
    const auto unset = [](const QString& c) { return c.isEmpty() || c == QLatin1String("0"); };
    if (unset(groupCode) || unset(userCode) || !isIntegerCode(groupCode)) co_return {};
    const Json body = cursorBody(groupCode, userCode, cursor);
    const Answer a = co_await _postBoxSync(url("getpublicboxGzip"), body, BoxFetchRequestKind::public_, false, context);
    if (a.status != 200) {
        co_return failedRead<BoxMain>(a, withRequest(QStringLiteral("getPublicBoxOfGroup"), a.status, body, a.text()),
                                      QStringLiteral("getPublicBoxOfGroup"), context);
    }
    co_return co_await storedBoxRead(a, QStringLiteral("getPublicBoxOfGroup"), context);
}

QCoro::Task<BoxFetchResult<BoxMain>> HttpBoxHelper::getPublicBoxOfGroupBulkResult(QStringList groupCodes,
                                                                                   QString userCode,
                                                                                   std::optional<korv::TimePoint> modifyDate,
                                                                                   korv::TaskContext context) {
    if (groupCodes.isEmpty() || userCode.isEmpty() || userCode == QLatin1String("0")) co_return {};
    const Json body{{"groupcodes", textArray(groupCodes)},
                    {"usercode", userCode.toStdString()},
                    {"modifydate", cursorText(modifyDate).toStdString()}};
    const Answer a =
        co_await _postBoxSync(url("getpublicboxbulkGzip"), body, BoxFetchRequestKind::public_, false, context);
    if (a.status != 200) {
        co_return failedRead<BoxMain>(
            a,
            QStringLiteral("ERROR: HttpHelp.getPublicBoxOfGroupBulk() [") + QString::number(a.status) +
                QStringLiteral("] groupCodes: [") + groupCodes.join(QStringLiteral(", ")) +
                QStringLiteral("] response.body: ") + a.text(),
            QStringLiteral("getPublicBoxOfGroupBulk"), context);
    }
    co_return co_await storedBoxRead(a, QStringLiteral("getPublicBoxOfGroupBulk"), context);
}

QCoro::Task<BoxFetchResult<BoxUserResponse>> HttpBoxHelper::getReceivedBoxesResult(QString groupCode, QString userCode,
                                                                                    std::optional<korv::TimePoint> cursor,
                                                                                    korv::TaskContext context) {
    const Json body = cursorBody(groupCode, userCode, cursor);
    const Answer a =
        co_await _postBoxSync(url("getreceivedboxesGzip"), body, BoxFetchRequestKind::received, false, context);
    if (a.status != 200) {
        co_return failedRead<BoxUserResponse>(
            a, withRequest(QStringLiteral("getReceivedBoxes"), a.status, body, a.text()),
            QStringLiteral("getReceivedBoxes"), context);
    }
    co_return co_await storedRead<BoxUserResponse>(a, QStringLiteral("getReceivedBoxes"), responsesOf, storeResponses,
                                                   context);
}

QCoro::Task<BoxFetchResult<BoxUserResponse>> HttpBoxHelper::getMyBoxAllResponsesResult(
    QString groupCode, QString userCode, std::optional<korv::TimePoint> cursor, korv::TaskContext context) {
    const Json body{{"sendercode", userCode.toStdString()},
                    {"groupcode", groupCode.toStdString()},
                    {"modifydate", cursorText(cursor).toStdString()}};
    const Answer a =
        co_await _postBoxSync(url("getmyboxallresponsesGzip"), body, BoxFetchRequestKind::responses, false, context);
    if (a.status != 200) {
        co_return failedRead<BoxUserResponse>(a,
                                              QStringLiteral("ERROR: HttpHelp.getMyBoxAllResponses() [") +
                                                  QString::number(a.status) + QStringLiteral("] requestBody: ") +
                                                  rest::mapText(body),
                                              QString(), context);
    }
    co_return co_await storedRead<BoxUserResponse>(a, QStringLiteral("getMyBoxAllResponses"), responsesOf,
                                                   storeResponsesIfAny, context);
}

QCoro::Task<QList<BoxMain>> HttpBoxHelper::getBox(QString groupCode, QString userCode,
                                                  std::optional<korv::TimePoint> cursor) {
    co_return (co_await getBoxResult(groupCode, userCode, cursor)).rows;
}

QCoro::Task<QList<BoxMain>> HttpBoxHelper::getPublicBoxOfGroup(QString groupCode, QString userCode,
                                                               std::optional<korv::TimePoint> cursor) {
    co_return (co_await getPublicBoxOfGroupResult(groupCode, userCode, cursor)).rows;
}

QCoro::Task<QList<BoxMain>> HttpBoxHelper::getPublicBoxOfGroupBulk(QStringList groupCodes, QString userCode) {
    co_return (co_await getPublicBoxOfGroupBulkResult(groupCodes, userCode, std::nullopt)).rows;
}

QCoro::Task<QList<BoxUserResponse>> HttpBoxHelper::getReceivedBoxes(QString groupCode, QString userCode,
                                                                    std::optional<korv::TimePoint> cursor) {
    co_return (co_await getReceivedBoxesResult(groupCode, userCode, cursor)).rows;
}

// ---------------------------------------------------------------------------
// Responses of one box and lookups

QCoro::Task<BoxResponsesResult> HttpBoxHelper::getBoxResponsesResult(QString boxCode, QString groupCode, QString userCode,
                                                                     std::optional<korv::TimePoint> cursor,
                                                                     QString description, korv::TaskContext context) {
    const auto scope =
        model_box_main::boxFetchStartScopeNow(context, QStringLiteral("getboxresponsesGzip ") + description);
    if (!scope) co_return BoxResponsesResult{};
    const Json body{{"sendercode", signedInCode().toStdString()},
                    {"boxcode", boxCode.toStdString()},
                    {"groupcode", groupCode.toStdString()},
                    {"usercode", userCode.toStdString()},
                    {"modifydate", cursorText(cursor).toStdString()}};
    const QString mode = cursor ? QStringLiteral("증분") : QStringLiteral("전체");
    const QString head = QStringLiteral("박스 응답 조회(서버) box=") + boxCode + QStringLiteral(" 경로=") + description +
                         QLatin1Char(' ') + mode + QStringLiteral(" → ");
    const auto started = korv::steadyNow();
    auto elapsed = [started] {
        return QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(korv::steadyNow() - started).count()) +
               QStringLiteral("ms");
    };
    Answer a;
    try {
        a = co_await _postBoxSync(url("getboxresponsesGzip"), body, BoxFetchRequestKind::responses, true, context);
    } catch (...) {
        const auto e = std::current_exception();
        const auto* net = korv::errorAs<korv::NetError>(e);
        qaivDebugBUDGET(head + QStringLiteral("예외 ") + (net ? net->typeName() : QStringLiteral("Exception")) +
                        QLatin1Char(' ') + elapsed());
        std::rethrow_exception(e);
    }
    qaivDebugBUDGET(head + QString::number(a.status) + QLatin1Char(' ') + elapsed());
    if (a.status != 200) {
        qaivDebugPrint(QStringLiteral("ERROR: HttpHelp.getBoxResponses() [") + QString::number(a.status) +
                       QStringLiteral("] requestBody: ") + rest::mapText(body));
        co_return BoxResponsesResult::failure(rest::statusOf(a));
    }
    if (!model_box_main::boxFetchResultMayApplyNow(*scope, QStringLiteral("getboxresponsesGzip 결과 ") + description)) {
        co_return BoxResponsesResult::failure(dropped(a));
    }
    BoxResponsesResult r = decodedResult<QList<BoxUserResponse>>(QStringLiteral("getBoxResponses"), [&] {
        return responsesOf(orNull(http_helper_utils::decodeGzipResponse(a.body)));
    });
    if (r.ok() && !r.value.isEmpty()) co_await model_box_main::recordBoxResponse(r.value, context);
    co_return r;
}

QCoro::Task<BoxLookupResult> HttpBoxHelper::_getBoxByCodeAnswered(QString boxCode, QString groupCode, QString userCode,
                                                                  korv::TaskContext context) {
    const auto scope = model_box_main::boxFetchStartScopeNow(context, QStringLiteral("getboxbycode"));
    if (!scope) {
        bs::ensureBoxSyncStillValid(context);
        co_return BoxLookupResult{};
    }
    const FormFields fields{{QStringLiteral("groupcode"), groupCode},
                            {QStringLiteral("usercode"), userCode},
                            {QStringLiteral("boxcode"), boxCode}};
    auto client = _client;
    std::function<QCoro::Task<Answer>()> read = [client, fields, context]() {
        return rest::exchange(client, rest::formRequest(url("getboxbycode"), fields), context);
    };
    const Answer a = co_await bs::runAutomaticBoxRead<Answer>(context, QStringLiteral("boxSignal/single"), std::move(read));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("getBoxByCode"), a.status, rest::fieldsText(fields), a.text());
        co_return BoxLookupResult::failure(rest::statusOf(a));
    }
    if (!model_box_main::boxFetchResultMayApplyNow(*scope, QStringLiteral("getboxbycode 결과"))) {
        bs::ensureBoxSyncStillValid(context);
        co_return BoxLookupResult::failure(dropped(a));
    }
    BoxLookupResult r = decodedResult<QList<BoxMain>>(QStringLiteral("getBoxByCode"),
                                                      [&] { return boxesOf(rest::parseJson(a.text())); });
    if (!r.ok()) co_return r;
    for (BoxMain& b : r.value) co_await b.getResponses(QStringLiteral("http_helper.getBoxByCode()"));
    co_await model_box_main::recordBox(r.value, context);
    co_return r;
}

QCoro::Task<QList<BoxMain>> HttpBoxHelper::getBoxByCode(QString boxCode, QString groupCode, QString userCode,
                                                        korv::TaskContext context) {
    co_return (co_await _getBoxByCodeAnswered(boxCode, groupCode, userCode, context)).value;
}

QCoro::Task<std::optional<QList<BoxMain>>> HttpBoxHelper::getBoxByCodeOrUnknown(QString boxCode, QString groupCode,
                                                                                QString userCode,
                                                                                korv::TaskContext context) {
    try {
        const BoxLookupResult r = co_await _getBoxByCodeAnswered(boxCode, groupCode, userCode, context);
        if (r.ok()) co_return r.value;
    } catch (...) {
        qaivDebugBOX(QStringLiteral("박스 조회 실패(아직 모름) box=") + boxCode + QStringLiteral(": ") +
                     exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

bool HttpBoxHelper::boxGoneFromLookup(const std::optional<QList<BoxMain>>& result) {
    if (!result) return false;
    if (result->isEmpty()) return true;
    return result->first().del_yn == QLatin1String("Y");
}

QCoro::Task<std::optional<QList<BoxMain>>> HttpBoxHelper::getBoxByCodeInBackground(QString boxCode, QString roomGroupCode,
                                                                                   QString userCode, bool background,
                                                                                   korv::TaskContext context) {
    const QString key = roomGroupCode + QLatin1Char('/') + boxCode;
    const bs::BoxSyncSession scope{signedInCode(), bs::localDataEpoch()};
    const korv::TaskContext runContext = background ? context.with(korv::kBackgroundWorkKey, true) : context;
    std::function<QCoro::Task<std::optional<QList<BoxMain>>>()> action = [boxCode, roomGroupCode, userCode, runContext]() {
        return lookupOrUnknown(boxCode, roomGroupCode, userCode, runContext);
    };
    co_return co_await bubbleLookups().run(key, scope, background, std::move(action));
}

// ---------------------------------------------------------------------------
// Sending and saving boxes

namespace {

FormFields boxFields(const BoxMain& box, const QString& type) {
    return {{QStringLiteral("boxcode"), box.boxcode},
            {QStringLiteral("groupcode"), box.groupcode},
            {QStringLiteral("usercode"), box.usercode},
            {QStringLiteral("type"), type},
            {QStringLiteral("title"), box.title},
            {QStringLiteral("tags"), jsonText(textArray(box.tags))},
            {QStringLiteral("desc"), box.desc},
            {QStringLiteral("properties"), box.propertiesText()},
            {QStringLiteral("contents"), jsonText(box.contents)},
            {QStringLiteral("options"), jsonText(box.options)},
            {QStringLiteral("canvas"), box.canvas ? jsonText(*box.canvas) : QString()},
            {QStringLiteral("status"), box.status.value_or(QString())}};
}

// The deadline probe: only a server that declares deadline policy version 1
// takes a box with a deadline.
QCoro::Task<bool> deadlinePolicySupported(rest::ClientPtr client) {
    try {
        const Answer a = co_await rest::exchange(client, rest::bareRequest("POST", url("boxdeadlinecapabilities")));
        const Json decoded = rest::parseJson(a.text());
        co_return a.status == 200 && decoded.is_object() && jr::member(decoded, "deadlinePolicyVersion") &&
            decoded["deadlinePolicyVersion"] == Json(1);
    } catch (...) {
        qaivDebugBOX(QStringLiteral("[박스] 마감 정책 확인 실패(마감 없이 보내지 않음): ") +
                     exceptionText(std::current_exception()));
    }
    co_return false;
}

}  // namespace

QCoro::Task<std::optional<Json>> HttpBoxHelper::setBoxMessage(BoxMain box, bool sendChat,
                                                              std::optional<QStringList> targetRoomCodes,
                                                              SetBoxMessageOptions options) {
    const auto deadline = box.scheduledCloseDate();
    const bool probe = !options.boxFormData && !box.isFormBox() && deadline.has_value();
    if (probe && !co_await deadlinePolicySupported(_client)) co_return std::nullopt;

    FormFields fields = boxFields(box, options.boxFormData ? box.type : QStringLiteral("BOXMESSAGE"));
    if (probe) fields << qMakePair(QStringLiteral("scheduledclosedate"), korv::formatIsoDateTime(*deadline, true));
    fields << qMakePair(QStringLiteral("del_yn"), box.del_yn);
    QStringList receivers;
    for (const QString& code : box.receivers.userCodeList) {
        if (!receivers.contains(code)) receivers << code;
    }
    fields << qMakePair(QStringLiteral("receivers"), jsonText(textArray(receivers)));
    fields << qMakePair(QStringLiteral("formboxresponse"), options.boxFormData ? jsonText(*options.boxFormData) : QString());
    if (sendChat) {
        fields << qMakePair(QStringLiteral("sendchat"), QStringLiteral("true"));
        fields << BoxChatContent{options.chatMessage.value_or(QString())}.toRequestFields();
        if (targetRoomCodes) fields << qMakePair(QStringLiteral("targetroomcodes"), jsonText(textArray(*targetRoomCodes)));
        if (options.targetUserCodes) {
            fields << qMakePair(QStringLiteral("targetusercodes"), jsonText(textArray(*options.targetUserCodes)));
        }
        if (options.senderName) fields << qMakePair(QStringLiteral("sendername"), *options.senderName);
    }
    if (options.attachedHashes) {
        fields << qMakePair(QStringLiteral("attachedhashes"), jsonText(textArray(*options.attachedHashes)));
    }
    const Answer a = co_await rest::exchange(_client, rest::formRequest(url("setboxmessage"), fields));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("setBoxMessage"), a.status, rest::fieldsText(fields), a.text());
        co_return std::nullopt;
    }
    const Json decoded = rest::parseJson(a.text());
    if (!decoded.is_array() || decoded.empty() || !decoded.at(0).is_object()) co_return std::nullopt;
    const Json& row = decoded.at(0);
    if (options.boxFormData) {
        const auto code = jr::parseInt(QStringView(memberText(row, "code")));
        if (!code || *code <= 0 || memberText(row, "tempcode") != box.boxcode) co_return std::nullopt;
    }
    co_return row;
}

QCoro::Task<std::optional<Json>> HttpBoxHelper::saveBox(BoxMain box, std::optional<QStringList> attachedHashes) {
    FormFields fields = boxFields(box, box.type);
    fields << qMakePair(QStringLiteral("insertdate"), korv::formatUtcText(box.insertdate))
           << qMakePair(QStringLiteral("moditydate"), korv::formatUtcText(box.moditydate))
           << qMakePair(QStringLiteral("del_yn"), box.del_yn);
    if (attachedHashes) fields << qMakePair(QStringLiteral("attachedhashes"), jsonText(textArray(*attachedHashes)));
    const Answer a = co_await rest::exchange(_client, rest::formRequest(url("savebox"), fields));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("saveBox"), a.status, rest::fieldsText(fields), a.text());
        co_return std::nullopt;
    }
    const Json decoded = rest::parseJson(a.text());
    const Json& list = rest::requireList(decoded, "saveBox");
    if (list.empty()) co_return std::nullopt;
    const Json& first = list.at(0);
    if (first.is_null()) co_return std::nullopt;
    co_return rest::requireObject(first, "saveBox");
}

// ---------------------------------------------------------------------------
// Changes of boxes and responses

QCoro::Task<std::optional<Json>> HttpBoxHelper::updateBox(QList<BoxMain> boxes, QString key, QString value) {
    Json body = Json::array();
    for (const BoxMain& b : boxes) {
        Json res{{"editor", signedInCode().toStdString()},
                 {"boxcode", b.boxcode.toStdString()},
                 {"groupcode", b.groupcode.toStdString()},
                 {"usercode", b.usercode.toStdString()}};
        res[key.toStdString()] = value.toStdString();
        body.push_back(Json{{"res", std::move(res)}});
    }
    const QByteArray text = rest::jsonBytes(body);
    const Answer a = co_await rest::exchange(_client, rest::jsonRequest(url("updatebox"), text));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("updateBox"), a.status, QString::fromUtf8(text), a.text());
        co_return std::nullopt;
    }
    co_return rest::parseJson(a.text());
}

QCoro::Task<std::optional<Json>> HttpBoxHelper::updateUserBoxResponses(QList<BoxUserResponse> responses, QString key,
                                                                       QString value) {
    Json body = Json::array();
    for (const BoxUserResponse& r : responses) {
        Json res{{"editor", signedInCode().toStdString()},
                 {"rescode", r.rescode.toStdString()},
                 {"boxcode", r.boxcode.toStdString()},
                 {"sendercode", r.sendercode.toStdString()},
                 {"groupcode", r.groupcode.toStdString()},
                 {"usercode", r.usercode.toStdString()}};
        res[key.toStdString()] = value.toStdString();
        body.push_back(Json{{"res", std::move(res)}});
    }
    const QByteArray text = rest::jsonBytes(body);
    const Answer a = co_await rest::exchange(_client, rest::jsonRequest(url("updateuserboxresponses"), text));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("updateUserBoxResponses"), a.status, QString::fromUtf8(text), a.text());
        co_return std::nullopt;
    }
    Json decoded = rest::parseJson(a.text());
    qaivDebugPrint(QStringLiteral(" apiUpdateUserBoxResponses ") + rest::mapText(decoded));
    co_return decoded;
}

ResponseContentSaveResult ResponseContentSaveResult::fromHttp(int status, const std::optional<Json>& decoded) {
    ResponseContentSaveResult r;
    if (!decoded) return r;
    const bool single = decoded->is_array() && decoded->size() == 1;
    const Json& record = single ? decoded->at(0) : *decoded;
    if (!record.is_object()) return r;
    const Json* blocked = jr::member(record, "blocked");
    if (blocked && blocked->is_boolean() && blocked->get<bool>()) {
        r.writeResult = stringMember(record, "subreason") == QLatin1String("DEADLINE") ? ResponseStatusWriteResult::deadlineElapsed
                                                                                       : ResponseStatusWriteResult::blocked;
        return r;
    }
    if (status != 200 || !single) return r;
    const Json* code = jr::member(record, "code");
    const qint64 n = code ? jr::parseInt(QStringView(textOf(*code))).value_or(0) : 0;
    if (n <= 0) return r;
    r.writeResult = ResponseStatusWriteResult::confirmed;
    r.savedRecord = record;
    return r;
}

QCoro::Task<ResponseContentSaveResult> HttpBoxHelper::saveBoxResponseResult(BoxUserResponse response,
                                                                            std::optional<QStringList> attachedHashes,
                                                                            bool forceAdd) {
    if (bs::ResponseCancellationLedger::instance().contains(response.boxcode, response.groupcode, response.rescode)) {
        ResponseContentSaveResult cancelled;
        cancelled.writeResult = ResponseStatusWriteResult::cancelled;
        co_return cancelled;
    }
    if (response.rescode.isEmpty()) {
        qaivDebugPrint(QStringLiteral("ERROR: 박스 응답의 코드가 존재하지 않습니다. responseCode: ") + response.rescode);
        co_return ResponseContentSaveResult{};
    }
    try {
        FormFields fields{{QStringLiteral("rescode"), response.rescode},
                          {QStringLiteral("boxcode"), response.boxcode},
                          {QStringLiteral("groupcode"), response.groupcode},
                          {QStringLiteral("usercode"), response.usercode},
                          {QStringLiteral("response"), jsonText(response.response)},
                          {QStringLiteral("tcomment"), response.tcomment},
                          {QStringLiteral("status"), response.status},
                          {QStringLiteral("del_yn"), response.del_yn}};
        if (forceAdd) fields << qMakePair(QStringLiteral("forceadd"), QStringLiteral("true"));
        if (attachedHashes) fields << qMakePair(QStringLiteral("attachedhashes"), jsonText(textArray(*attachedHashes)));
        const Answer a = co_await rest::exchange(_client, rest::formRequest(url("setboxresponse"), fields));
        co_return ResponseContentSaveResult::fromHttp(a.status, rest::parseJson(a.text()));
    } catch (...) {
        qaivDebugPrint(QStringLiteral("ERROR: HttpHelp.saveBoxResponse() ") + exceptionText(std::current_exception()));
    }
    co_return ResponseContentSaveResult{};
}

QCoro::Task<std::optional<Json>> HttpBoxHelper::saveBoxResponse(BoxUserResponse response, bool forceAdd) {
    const ResponseContentSaveResult r = co_await saveBoxResponseResult(response, std::nullopt, forceAdd);
    co_return r.savedRecord;
}

QCoro::Task<std::optional<Json>> HttpBoxHelper::deliverBoxMessage(QString boxCode, QString title, QString groupCode,
                                                                  QString senderName, QStringList targetRoomCodes,
                                                                  QStringList targetUserCodes, QString userCode) {
    try {
        FormFields fields{{QStringLiteral("boxcode"), boxCode},
                          {QStringLiteral("groupcode"), groupCode},
                          {QStringLiteral("usercode"), userCode},
                          {QStringLiteral("sendername"), senderName}};
        fields << BoxChatContent{title}.toRequestFields();
        fields << qMakePair(QStringLiteral("targetroomcodes"), jsonText(textArray(targetRoomCodes)))
               << qMakePair(QStringLiteral("targetusercodes"), jsonText(textArray(targetUserCodes)));
        const Answer a = co_await rest::exchange(_client, rest::formRequest(url("deliverboxmessage"), fields));
        if (a.status != 200) {
            qaivDebugPrint(QStringLiteral("ERROR: deliverBoxMessage [") + QString::number(a.status) + QLatin1Char(']'));
            co_return std::nullopt;
        }
        co_return rest::parseJson(a.text());
    } catch (...) {
        qaivDebugPrint(QStringLiteral("ERROR: deliverBoxMessage: ") + exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<ResponseCancellationResult> HttpBoxHelper::cancelResponseRequest(QString boxCode, QString groupCode,
                                                                             QString responseCode, QString userCode) {
    try {
        const FormFields fields{{QStringLiteral("boxcode"), boxCode},
                                {QStringLiteral("groupcode"), groupCode},
                                {QStringLiteral("usercode"), userCode},
                                {QStringLiteral("rescode"), responseCode}};
        const Answer a = co_await rest::exchange(_client, rest::formRequest(url("cancelboxresponserequest"), fields));
        if (a.status == 404) co_return ResponseCancellationResult::unsupported;
        const std::optional<Json> decoded = rest::tryParseJson(a.text().toUtf8());
        if (!decoded || !decoded->is_object()) co_return ResponseCancellationResult::uncertain;
        if (a.status == 200 && isTrue(*decoded, "cancelled")) co_return ResponseCancellationResult::cancelled;
        if (a.status != 409) co_return ResponseCancellationResult::uncertain;
        const QString reason = stringMember(*decoded, "reason");
        if (reason == QLatin1String("last_response")) co_return ResponseCancellationResult::lastResponse;
        if (reason == QLatin1String("submitted")) co_return ResponseCancellationResult::submitted;
        if (reason == QLatin1String("deadline_elapsed")) co_return ResponseCancellationResult::deadlineElapsed;
        static const QStringList unavailable{QStringLiteral("not_owner"),       QStringLiteral("not_found"),
                                             QStringLiteral("parent_deleted"),  QStringLiteral("unsupported_type"),
                                             QStringLiteral("box_closed"),      QStringLiteral("invalid_request")};
        if (unavailable.contains(reason)) co_return ResponseCancellationResult::unavailable;
    } catch (...) {
        qaivDebugBOX(QStringLiteral("[박스] 응답 요청 취소 결과 불확실 box=") + boxCode + QStringLiteral(": ") +
                     exceptionText(std::current_exception()));
    }
    co_return ResponseCancellationResult::uncertain;
}

QCoro::Task<std::optional<Json>> HttpBoxHelper::setBoxNotify(QString boxCode, QString userCode, bool notify) {
    const FormFields fields{{QStringLiteral("boxcode"), boxCode},
                            {QStringLiteral("usercode"), userCode},
                            {QStringLiteral("notify"), notify ? QStringLiteral("Y") : QStringLiteral("N")}};
    const Answer a = co_await rest::exchange(_client, rest::formRequest(url("setboxnotify"), fields));
    if (a.status != 200) {
        qaivDebugPrint(QStringLiteral("ERROR: HttpBoxHelper.setBoxNotify() [") + QString::number(a.status) +
                       QStringLiteral("] ") + a.text());
        co_return std::nullopt;
    }
    const Json decoded = rest::parseJson(a.text());
    if (!decoded.is_array() || decoded.empty()) co_return std::nullopt;
    co_return rest::requireObject(decoded.at(0), "setBoxNotify");
}

QCoro::Task<std::optional<Json>> HttpBoxHelper::unshareBox(QString boxCode, QString userCode) {
    const FormFields fields{{QStringLiteral("boxcode"), boxCode},
                            {QStringLiteral("usercode"), userCode},
                            {QStringLiteral("targettype"), QStringLiteral("PRIVATE")}};
    const Answer a = co_await rest::exchange(_client, rest::formRequest(url("unshareboxtoprivate"), fields));
    if (a.status != 200) {
        qaivDebugPrint(QStringLiteral("ERROR: HttpHelp.unshareBox() [") + QString::number(a.status) +
                       QStringLiteral("] boxcode: ") + boxCode + QStringLiteral(" response.body: ") + a.text());
        co_return std::nullopt;
    }
    const Json decoded = rest::parseJson(a.text());
    if (!decoded.is_array() || decoded.empty()) co_return std::nullopt;
    co_return rest::requireObject(decoded.at(0), "unshareBox");
}

QCoro::Task<BoxDeadlineResult> HttpBoxHelper::setBoxDeadline(QString boxCode, QString groupCode,
                                                             std::optional<korv::TimePoint> deadline) {
    try {
        const Json body{{"boxcode", boxCode.toStdString()},
                        {"groupcode", groupCode.toStdString()},
                        {"deadline", deadline ? Json(korv::formatIsoDateTime(*deadline, true).toStdString()) : Json()}};
        const Answer a = co_await rest::exchange(_client, rest::jsonRequest(url("setboxdeadline"), rest::jsonBytes(body)));
        const Json decoded = rest::parseJson(a.text());
        if (!decoded.is_object()) co_return BoxDeadlineResult{};
        const Json* reason = jr::member(decoded, "reason");
        if (reason && !reason->is_null() && !reason->is_string()) co_return BoxDeadlineResult{};
        BoxDeadlineResult r;
        if (reason && reason->is_string()) r.reason = q(reason->get<std::string>());
        const Json* saved = jr::member(decoded, "saved");
        const Json* value = jr::member(decoded, "deadline");
        if (a.status == 200 && saved && saved->is_boolean() && saved->get<bool>() && value) {
            if (value->is_null()) {
                r.success = true;
            } else if (value->is_string()) {
                if (auto t = korv::parseDateTime(std::string_view(value->get_ref<const std::string&>()))) {
                    r.success = true;
                    r.deadline = t;
                }
            }
        }
        co_return r;
    } catch (...) {
        qaivDebugBOX(QStringLiteral("[박스] 마감 변경 결과 불확실 box=") + boxCode + QStringLiteral(": ") +
                     exceptionText(std::current_exception()));
    }
    co_return BoxDeadlineResult{};
}

// ---------------------------------------------------------------------------
// Approval decisions

namespace {

QCoro::Task<ApprovalDecisionResult> decisionAttempt(rest::ClientPtr client, const char* route, QByteArray body,
                                                    QMap<QString, QString> expected, QStringList sequence) {
    try {
        const Answer a = co_await rest::exchange(client, rest::jsonRequest(url(route), body));
        co_return ApprovalDecisionResult::parse(a.status, rest::tryParseJson(a.text().toUtf8()), expected, sequence);
    } catch (...) {
        qaivDebugBOX(QStringLiteral("[박스] 결재 결정 전송 결과 불확실(") + QString::fromLatin1(route) +
                     QStringLiteral("): ") + exceptionText(std::current_exception()));
    }
    co_return ApprovalDecisionResult::failure(QStringLiteral("unconfirmed"));
}

void applyDecision(const ApprovalDecisionResult& r, BoxMain& box, const QList<std::shared_ptr<BoxUserResponse>>& targets) {
    for (const ApprovalResponseChange& c : r.responses) {
        for (const auto& t : targets) {
            if (t && t->rescode == c.rescode) {
                t->response = c.response;
                t->status = c.status;
            }
        }
    }
    box.status = r.status;
    box.approvalSequence = r.sequence;
    box.clearApprovalInfo();
}

}  // namespace

QCoro::Task<ApprovalDecisionResult> HttpBoxHelper::commitApprovalDecision(std::shared_ptr<BoxUserResponse> actor,
                                                                          bool approve, std::shared_ptr<BoxMain> box,
                                                                          int expectedOrder,
                                                                          std::optional<QString> nextUserCode,
                                                                          std::shared_ptr<BoxUserResponse> owner,
                                                                          std::optional<QString> signature) {
    const QStringList sequence = box->approvalSequence;
    QMap<QString, QString> expected;
    expected.insert(owner->rescode, owner->usercode);
    expected.insert(actor->rescode, actor->usercode);
    Json body{{"boxcode", box->boxcode.toStdString()},
              {"groupcode", box->groupcode.toStdString()},
              {"ownerResponseCode", owner->rescode.toStdString()},
              {"actorResponseCode", actor->rescode.toStdString()},
              {"expectedOrder", expectedOrder},
              {"decision", approve ? "approve" : "reject"},
              {"signature", approve && signature ? Json(signature->toStdString()) : Json()}};
    if (approve && nextUserCode) body["nextUserCode"] = nextUserCode->toStdString();
    const QByteArray text = rest::jsonBytes(body);
    ApprovalDecisionResult r;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        r = co_await decisionAttempt(_client, "commitboxapprovaldecision", text, expected, sequence);
        if (r.success) {
            applyDecision(r, *box, {owner, actor});
            co_return r;
        }
        const QString reason = r.reason.value_or(QString());
        if (reason != QLatin1String("unconfirmed") && reason != QLatin1String("retry")) break;
    }
    co_return r;
}

QCoro::Task<ApprovalDecisionResult> HttpBoxHelper::recoverApprovalDecision(std::shared_ptr<BoxMain> box,
                                                                           std::shared_ptr<BoxUserResponse> owner) {
    QMap<QString, QString> expected;
    expected.insert(owner->rescode, owner->usercode);
    const Json body{{"boxcode", box->boxcode.toStdString()},
                    {"groupcode", box->groupcode.toStdString()},
                    {"ownerResponseCode", owner->rescode.toStdString()}};
    const ApprovalDecisionResult r =
        co_await decisionAttempt(_client, "recoverboxapprovaldecision", rest::jsonBytes(body), expected, box->approvalSequence);
    if (r.success) applyDecision(r, *box, {owner});
    co_return r;
}

QCoro::Task<std::optional<qint64>> HttpBoxHelper::resumeApprovalDelivery(BoxMain box) {
    try {
        const Json body{{"boxcode", box.boxcode.toStdString()}, {"groupcode", box.groupcode.toStdString()}};
        const Answer a =
            co_await rest::exchange(_client, rest::jsonRequest(url("resumeboxapprovaldelivery"), rest::jsonBytes(body)));
        const Json decoded = rest::parseJson(a.text());
        const Json* pending = jr::member(decoded, "pendingCount");
        if (a.status == 200 && decoded.is_object() && isTrue(decoded, "resumed") && pending &&
            pending->is_number_integer() && pending->get<qint64>() >= 0) {
            co_return pending->get<qint64>();
        }
    } catch (...) {
        qaivDebugBOX(QStringLiteral("[박스] 결재 전달 재개 결과 불확실 box=") + box.boxcode + QStringLiteral(": ") +
                     exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

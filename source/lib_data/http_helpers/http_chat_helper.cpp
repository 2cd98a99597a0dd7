#include "lib_data/http_helpers/http_chat_helper.h"

#include <algorithm>

#include "common/gzip.h"
#include "lib_data/box_sync/http_date.h"
#include "lib_data/chat_outbox/chat_outbox_ids.h"
#include "lib_data/chat_sync/all_chat_events_body.h"
#include "lib_data/http_helpers/http_client_with_timeout.h"
#include "lib_data/http_helpers/http_helper_p.h"
#include "lib_data/http_helpers/keyed_single_flight.h"
#include "lib_data/http_helpers/send_single_flight.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "lib_data/http_helpers/transport_retry.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "library_statusManager/korv_device_provider.h"
#include "models/chat_event.h"
#include "models/chat_message.h"
#include "platform/byte_stream.h"

using namespace korv::rest_detail;
using korv::Json;
namespace rest = korv::rest;
namespace jr = korv::json;

namespace {

std::function<std::unique_ptr<HttpChatHelper>()>& chatFactory() {
    static std::function<std::unique_ptr<HttpChatHelper>()> f;
    return f;
}


void chatLog(const QString& line) { qaivDebugCHATMSG(line); }
void eventLog(const QString& line) { qaivDebugCHAT_EVENT(line); }

qint64 codeNumber(const QString& code) { return jr::parseInt(QStringView(code)).value_or(0); }

// Server rows as messages, ascending by numeric code (a code that is not a number counts as 0).
QList<ChatMessagePtr> sortedMessages(const Json& rows) {
    QList<ChatMessagePtr> out;
    for (const Json& row : rest::requireList(rows, "messages")) out << std::make_shared<ChatMessage>(ChatMessage::fromJson(row));
    std::stable_sort(out.begin(), out.end(), [](const ChatMessagePtr& a, const ChatMessagePtr& b) {
        return codeNumber(a->msgcode) < codeNumber(b->msgcode);
    });
    return out;
}

QList<QPair<QByteArray, QByteArray>> gzipHeaders(bool background = false) {
    QList<QPair<QByteArray, QByteArray>> h{{"Content-Encoding", "gzip"},
                                           {"Content-Type", "application/json"},
                                           {"Accept-Encoding", "gzip"}};
    if (background) h.append(qMakePair(QByteArray("X-Korvani-Fetch"), QByteArray("background")));
    return h;
}

QCoro::Task<Answer> rawPost(std::shared_ptr<korv::http::HttpClientBase> client, QUrl target, QByteArray body,
                            QList<QPair<QByteArray, QByteArray>> headers, korv::TaskContext context) {
    auto request = korv::http::makeRequest("POST", target, body);
    for (const auto& [name, value] : headers) request->headers.set(name, value);
    co_await rest::addApiHeaders(request);
    auto response = co_await client->send(request, context);
    Answer a;
    a.status = response->statusCode;
    a.body = co_await korv::readAllBytes(response->stream);
    a.response = std::move(response);
    co_return a;
}

QString metaText(const Json& meta, const char* key) {
    const Json* v = jr::member(meta, key);
    return jr::isNone(v) ? QStringLiteral("null") : textOf(*v);
}

// The decoded answer of a sync route as an object; throws for anything else.
Json decodeSyncAnswer(const Answer& a) {
    const std::optional<Json> decoded = http_helper_utils::decodeGzipResponse(a.body);
    if (!decoded || !decoded->is_object()) throw rest::FormatError("the answer is not a map");
    return *decoded;
}

const Json& dataOf(const Json& answer) {
    static const Json empty = Json::array();
    const Json* data = jr::member(answer, "data");
    return jr::isNone(data) ? empty : rest::requireList(*data, "data");
}
const Json& metaOf(const Json& answer) {
    static const Json empty = Json::object();
    const Json* meta = jr::member(answer, "meta");
    return jr::isNone(meta) ? empty : *meta;
}
QString errorOf(const Json& answer) {
    const Json* e = jr::member(answer, "error");
    return jr::isNone(e) ? QStringLiteral("null") : textOf(*e);
}

// The map of a message sync route's answer when it is 200 and says "success";
// otherwise none, the failure's status in failure and its line logged. A 200
// body that is not a map throws (the route's bad body).
std::optional<Json> successfulSyncAnswer(const Answer& a, const QString& method, const Json& body,
                                         rest::Status& failure) {
    if (a.status != 200) {
        chatLog(QStringLiteral("ERROR: ") + method + QStringLiteral("() [") + QString::number(a.status) +
                QStringLiteral("] requestBody: ") + rest::mapText(body) + QStringLiteral(" response.body: ") + a.text());
        failure = rest::statusOf(a);
        return std::nullopt;
    }
    Json answer = decodeSyncAnswer(a);
    if (!isTrue(answer, "success")) {
        chatLog(QStringLiteral("ERROR: ") + method + QStringLiteral("() failed: ") + errorOf(answer));
        failure = rest::Status::refused(a.status);
        return std::nullopt;
    }
    return answer;
}

QCoro::Task<korv::http::ResponsePtr> sendOnce(korv::ChatSendFn<korv::http::ResponsePtr> send) {
    co_return co_await send(nullptr, std::chrono::seconds(30));
}

const char* const kSendBodyTable = "chatSendBody";

// The body of an answer can be read once, but callers that joined one upload
// share its answer: the upload reads the body whole and each caller gets its
// own copy to read.
QCoro::Task<korv::http::ResponsePtr> bufferedSend(korv::ChatSendFn<korv::http::ResponsePtr> send,
                                                  korv::SignalPtr trigger, korv::Micros budget) {
    korv::http::ResponsePtr answer = co_await send(std::move(trigger), budget);
    const QByteArray body = co_await korv::bodyOf(answer);
    auto shared = korv::http::withStream(*answer, korv::ByteStream::fromBytes(body));
    shared->side = answer->side;
    shared->side.set(kSendBodyTable, body);
    co_return shared;
}

korv::http::ResponsePtr ownCopy(const korv::http::ResponsePtr& shared) {
    const QByteArray* body = shared->side.get<QByteArray>(kSendBodyTable);
    if (!body) return shared;
    auto copy = korv::http::withStream(*shared, korv::ByteStream::fromBytes(*body));
    copy->side = shared->side;
    return copy;
}

}  // namespace

std::unique_ptr<HttpChatHelper> HttpChatHelper::create() {
    if (auto& f = chatFactory()) return f();
    return std::make_unique<HttpChatHelper>();
}

void HttpChatHelper::setFactory(std::function<std::unique_ptr<HttpChatHelper>()> f) { chatFactory() = std::move(f); }

const QStringList& HttpChatHelper::routeNames() {
    static const QStringList names{
        QStringLiteral("getchatroomsummary"), QStringLiteral("chat/last-read/update"),
        QStringLiteral("getlastreadsfromroomcode"), QStringLiteral("getchatbyroom"), QStringLiteral("setchatonly"),
        QStringLiteral("setchatonly_multi"), QStringLiteral("editchatmessage"), QStringLiteral("deletechatmessage"),
        QStringLiteral("updatementionread"), QStringLiteral("getchatevents"), QStringLiteral("getallchatevents"),
        QStringLiteral("getchateventbymsgcode"), QStringLiteral("setchatarticle"), QStringLiteral("getarticles"),
        QStringLiteral("api/chat/sync-messages"), QStringLiteral("api/chat/init-messages-by-room2"),
        QStringLiteral("api/chat/fetch-older"), QStringLiteral("api/chat/check-missing-messages"),
        QStringLiteral("api/chat/check-missing-events"),
    };
    return names;
}

rest::ClientPtr HttpChatHelper::http() {
    static rest::ClientPtr client;
    return rest::sharedRequestClient(client, korv::PoolLane::chat, std::chrono::seconds(30));
}

rest::ClientPtr HttpChatHelper::allChatEventsHttpClient() {
    return rest::requestClient(korv::PoolLane::chat, std::chrono::seconds(10));
}

rest::ClientPtr HttpChatHelper::_allEventsHttp() {
    static rest::ClientPtr client;
    return rest::sharedRequestClient(client, korv::PoolLane::chat, std::chrono::seconds(10));
}

korv::KeyedSingleFlight<korv::http::ResponsePtr>& HttpChatHelper::sendFlights() {
    static korv::KeyedSingleFlight<korv::http::ResponsePtr> flights([](const QString& key) {
        qaivDebugOUTBOX(QStringLiteral("[전송 합류] key=") + key +
                        QStringLiteral(" — 같은 키의 업로드가 진행 중이라 새로 올리지 않고 그 결과를 기다림"));
    });
    return flights;
}

korv::ChatSendDeadlineCuts& HttpChatHelper::deadlineCuts() {
    static korv::ChatSendDeadlineCuts cuts;
    return cuts;
}

QCoro::Task<korv::http::ResponsePtr> HttpChatHelper::setChatOnly(FormFields fields) {
    const QUrl target = url("setchatonly");
    QString key;
    // Only a valid id is attached and keys the send; any other goes out as an unkeyed send.
    fields.removeIf([](const auto& field) {
        return field.first == QLatin1String("client_msg_id") && !isValidClientMsgId(field.second);
    });
    for (const auto& [name, value] : fields) {
        if (name == QLatin1String("client_msg_id")) key = value;
    }
    auto upload = korv::chatSendFormUpload(http(), target, fields);
    korv::ChatSendFn<korv::http::ResponsePtr> send = [upload](korv::SignalPtr trigger, korv::Micros budget) {
        return bufferedSend(upload, std::move(trigger), budget);
    };
    std::function<void(const QString&)> log = chatLog;
    std::function<bool(const korv::http::ResponsePtr&)> synthetic = [](const korv::http::ResponsePtr& r) {
        return korv::HttpClientWithTimeout::syntheticFailureKind(*r).has_value();
    };
    if (key.isEmpty()) {
        // Exactly one attempt, and the caller waits at most 5 s for it.
        korv::TransportRetryOptions once;
        once.maxAttempts = 1;
        std::function<QCoro::Task<korv::http::ResponsePtr>()> attempt = [send]() {
            std::function<QCoro::Task<korv::http::ResponsePtr>(korv::TaskContext)> within =
                [send](korv::TaskContext) { return sendOnce(send); };
            return korv::withCallerTimeout<korv::http::ResponsePtr>(korv::TaskContext{}, std::move(within),
                                                                     std::chrono::seconds(5));
        };
        const korv::http::ResponsePtr answer = co_await korv::withTransportRetry<korv::http::ResponsePtr>(
            std::move(attempt), QStringLiteral("setChatOnly"), log, once, synthetic);
        co_return ownCopy(answer);
    }
    korv::KeyedChatSend<korv::http::ResponsePtr> keyed;
    keyed.bodyBytes = _formBodyBytes(target, fields);
    keyed.cuts = &deadlineCuts();
    keyed.flights = &sendFlights();
    keyed.isSyntheticFailure = synthetic;
    keyed.key = key;
    keyed.log = log;
    keyed.send = send;
    const korv::http::ResponsePtr answer = co_await korv::runKeyedChatSend<korv::http::ResponsePtr>(keyed);
    co_return ownCopy(answer);
}

bool HttpChatHelper::isSyntheticFailure(const Answer& answer) { return answer.isSynthetic(); }

qint64 HttpChatHelper::_formBodyBytes(const QUrl&, const FormFields& fields) { return rest::encodeForm(fields).size(); }

// ---------------------------------------------------------------------------
// Sending a message

QList<qint64> HttpChatHelper::_validateMentionsForRoom(const QList<qint64>& mentions, const QString& roomCode,
                                                       const QString& senderCode) {
    if (mentions.isEmpty()) return {};
    const QStringList members = KORV_INTERFACE_PROVIDER::instance().getRoomMemberCodes(roomCode);
    if (members.isEmpty()) {
        qaivDebugPrint(QStringLiteral("Warning: No members found for room: ") + roomCode);
        return {};
    }
    QList<qint64> kept;
    for (qint64 m : mentions) {
        const QString code = QString::number(m);
        if (m <= 0 || code == senderCode) continue;
        if (!members.contains(code)) {
            qaivDebugPrint(QStringLiteral("Warning: User ") + code + QStringLiteral(" is not a member of room ") + roomCode);
            continue;
        }
        if (!kept.contains(m)) kept << m;
    }
    if (kept.size() != mentions.size()) {
        qaivDebugPrint(QStringLiteral("Client-side mention validation: ") + QString::number(mentions.size()) +
                       QStringLiteral(" -> ") + QString::number(kept.size()) + QStringLiteral(" valid mentions"));
    }
    return kept;
}

QCoro::Task<QList<Json>> HttpChatHelper::setChatOnly(QString tempcode, QString boxcode, QString message, QString usercode,
                                                     QString roomcode, QString private_, QString linkdatas,
                                                     QString attachedimages, QString attachedfiles,
                                                     ChatSendOptions options) {
    if (usercode == QLatin1String("0")) co_return {};
    if (roomcode.isEmpty() || roomcode == QLatin1String("0")) {
        qaivDebugPrint(QStringLiteral("ERROR: setChatOnly() roomCode가 유효하지 않음: \"") + roomcode + QLatin1Char('"'));
        co_return {};
    }
    QStringList mentionTexts;
    for (qint64 m : _validateMentionsForRoom(options.mentions, roomcode, usercode)) mentionTexts << QString::number(m);
    FormFields fields{{QStringLiteral("tempcode"), tempcode},
                      {QStringLiteral("boxcode"), boxcode},
                      {QStringLiteral("parentcode"), options.parentCode},
                      {QStringLiteral("message"), message},
                      {QStringLiteral("usercode"), usercode},
                      {QStringLiteral("roomcode"), roomcode},
                      {QStringLiteral("private"), private_},
                      {QStringLiteral("linkdatas"), linkdatas},
                      {QStringLiteral("attachedimages"), attachedimages},
                      {QStringLiteral("content_type"), options.content_type.value_or(QString())},
                      {QStringLiteral("attachedfiles"), attachedfiles},
                      {QStringLiteral("mentions"), mentionTexts.join(QLatin1Char(','))},
                      {QStringLiteral("msgversion"), QString::number(options.msgVersion)}};
    const bool keyed = isValidClientMsgId(options.clientMsgId);
    if (keyed) fields << qMakePair(QStringLiteral("client_msg_id"), *options.clientMsgId);
    const QUrl target = url("setchatonly");

    try {
        co_await korv::HttpClientWithTimeout::prewarmAccessToken();
        if (keyed) {
            const qint64 bytes = _formBodyBytes(target, fields);
            const korv::Micros patience = korv::chatSendPatience(bytes, deadlineCuts().cutsFor(*options.clientMsgId));
            if (patience > korv::Micros(std::chrono::seconds(5))) {
                chatLog(QStringLiteral("[전송 단일 비행] setChatOnly 본문 ") + QString::number(bytes) +
                        QStringLiteral("B → 대기 상한 ") + korv::send_detail::seconds(patience) + QStringLiteral("초"));
            }
        }
        const korv::http::ResponsePtr response = co_await setChatOnly(fields);
        Answer a;
        a.status = response->statusCode;
        a.body = co_await korv::bodyOf(response);
        a.response = response;
        const std::optional<Json> decoded = rest::tryParseJson(a.body);
        if (a.status == 403) {
            const QString error = decoded ? stringMember(*decoded, "error") : QString();
            if (error == QLatin1String("KICKED_USER_BLOCKED") || error == QLatin1String("NOTICE_ONLY")) {
                Json refusal = Json::object();
                refusal["error"] = error.toStdString();
                co_return oneElement(std::move(refusal));
            }
            co_return {};
        }
        // Only a stored message counts: an array under another status is no success.
        if (a.status != 200) {
            qaivDebugPrint(QStringLiteral("ERROR: setChatOnly() [") + QString::number(a.status) + QLatin1Char(']'));
            co_return {};
        }
        if (!decoded || !decoded->is_array()) co_return {};
        QList<Json> out;
        for (const Json& e : *decoded) out << e;
        co_return out;
    } catch (...) {
        const auto e = std::current_exception();
        if (rest::isTimeout(e)) {
            qaivDebugPrint(QStringLiteral("Timeout Error: TimeoutException"));
        } else if (rest::isClientError(e)) {
            qaivDebugPrint(QStringLiteral("Client Error: ClientException"));
        }
    }
    co_return {};
}

// ---------------------------------------------------------------------------
// Message sync and history pages

QCoro::Task<Answer> HttpChatHelper::_syncPost(QString label, QUrl target, QByteArray body,
                                              QList<QPair<QByteArray, QByteArray>> headers,
                                              std::shared_ptr<korv::http::HttpClientBase> client,
                                              std::function<void(const QString&)> log, korv::TaskContext context) {
    if (!client) client = korv::SharedHttpTransport::clientForWrapper(korv::PoolLane::chat);
    if (!log) log = chatLog;
    korv::TransportRetryOptions options;
    options.totalBudget = std::chrono::seconds(20);
    std::function<QCoro::Task<Answer>()> attempt = [client, target, body, headers, context]() {
        std::function<QCoro::Task<Answer>(korv::TaskContext)> one = [client, target, body, headers](korv::TaskContext c) {
            return rawPost(client, target, body, headers, std::move(c));
        };
        return korv::withCallerTimeout<Answer>(context, std::move(one), std::chrono::seconds(30));
    };
    co_return co_await korv::withTransportRetry<Answer>(std::move(attempt), label, log, options);
}

QCoro::Task<ChatPageResult> HttpChatHelper::syncMessages(QString chatCode, QString userCode,
                                                         std::optional<korv::TimePoint> newestModifyDate) {
    ChatPageResult result;
    result.lastChatCode = chatCode;
    if (userCode == QLatin1String("0")) co_return result;
    Json body = Json::object();
    body["chatcode"] = chatCode.toStdString();
    body["usercode"] = userCode.toStdString();
    body["modifydate"] =
        (newestModifyDate ? http_helper_utils::syncServerTimeZone(*newestModifyDate - std::chrono::seconds(1)) : QString())
            .toStdString();
    body["limit"] = 500;
    Answer a;
    try {
        a = co_await _syncPost(QStringLiteral("syncMessages"), url("api/chat/sync-messages"),
                               korv::gzipCompress(rest::jsonBytes(body)), gzipHeaders());
    } catch (...) {
        chatLog(QStringLiteral("ERROR: syncMessages() 요청 실패(응답 대기 상한 초과 포함): ") +
                exceptionText(std::current_exception()));
        result.status = rest::statusOf(std::current_exception());
        co_return result;
    }
    try {
        const std::optional<Json> decoded = successfulSyncAnswer(a, QStringLiteral("syncMessages"), body, result.status);
        if (!decoded) co_return result;
        const Json& answer = *decoded;
        const Json& meta = metaOf(answer);
        result.messages = sortedMessages(dataOf(answer));
        qaivDebugPrint(QStringLiteral("[syncMessages] count:") + QString::number(result.messages.size()) +
                       QStringLiteral(" hasMore:") + metaText(meta, "hasMore") + QStringLiteral(" elapsed:") +
                       metaText(meta, "elapsed") + QStringLiteral("ms"));
        result.hasMore = isTrue(meta, "hasMore");
        const Json* last = jr::member(meta, "lastChatCode");
        if (!jr::isNone(last)) result.lastChatCode = textOf(*last);
        result.status = rest::Status::ok();
    } catch (const std::exception& e) {
        chatLog(QStringLiteral("ERROR: syncMessages() [200] bad body: ") + QString::fromUtf8(e.what()));
        ChatPageResult bad;
        bad.lastChatCode = chatCode;
        bad.status = rest::Status::badBody();
        co_return bad;
    }
    co_return result;
}

QCoro::Task<ChatPageResult> HttpChatHelper::initMessagesByRoom(QString userCode, int limitPerRoom) {
    ChatPageResult result;
    if (userCode == QLatin1String("0")) co_return result;
    Json body = Json::object();
    body["usercode"] = userCode.toStdString();
    body["limitPerRoom"] = limitPerRoom;
    try {
        const Answer a = co_await _syncPost(QStringLiteral("initMessagesByRoom"), url("api/chat/init-messages-by-room2"),
                                            korv::gzipCompress(rest::jsonBytes(body)), gzipHeaders());
        const std::optional<Json> decoded =
            successfulSyncAnswer(a, QStringLiteral("initMessagesByRoom"), body, result.status);
        if (!decoded) co_return result;
        const Json& answer = *decoded;
        const Json& meta = metaOf(answer);
        result.messages = sortedMessages(dataOf(answer));
        qaivDebugPrint(QStringLiteral("[initMessagesByRoom] roomCount:") + metaText(meta, "roomCount") +
                       QStringLiteral(" count:") + QString::number(result.messages.size()) + QStringLiteral(" elapsed:") +
                       metaText(meta, "elapsed") + QStringLiteral("ms"));
        const Json* rooms = jr::member(meta, "roomCount");
        result.roomCount = jr::isNone(rooms) ? Json(0) : *rooms;
        result.status = rest::Status::ok();
        co_return result;
    } catch (...) {
        chatLog(QStringLiteral("ERROR: initMessagesByRoom() exception: ") + exceptionText(std::current_exception()));
        result.status = rest::statusOf(std::current_exception());
    }
    ChatPageResult failed;
    failed.status = result.status;
    co_return failed;
}

QCoro::Task<ChatPageResult> HttpChatHelper::fetchOlderMessages(QString roomCode, QString userCode,
                                                               QString beforeChatCode, int limit, bool backgroundFetch,
                                                               bool yieldToForeground, korv::TaskContext context) {
    ChatPageResult result;
    result.oldestChatCode = beforeChatCode;
    if (userCode == QLatin1String("0") || roomCode == QLatin1String("0")) co_return result;
    Json body = Json::object();
    body["usercode"] = userCode.toStdString();
    body["roomcode"] = roomCode.toStdString();
    body["beforeChatCode"] = beforeChatCode.toStdString();
    body["limit"] = limit;
    try {
        auto client = yieldToForeground ? korv::SharedHttpTransport::clientForWrapper(korv::PoolLane::general) : nullptr;
        const Answer a = co_await _syncPost(QStringLiteral("fetchOlderMessages"), url("api/chat/fetch-older"),
                                            korv::gzipCompress(rest::jsonBytes(body)), gzipHeaders(backgroundFetch),
                                            client, std::function<void(const QString&)>(), context);
        const std::optional<Json> decoded =
            successfulSyncAnswer(a, QStringLiteral("fetchOlderMessages"), body, result.status);
        if (!decoded) co_return result;
        const Json& answer = *decoded;
        const Json& meta = metaOf(answer);
        result.messages = sortedMessages(dataOf(answer));
        qaivDebugPrint(QStringLiteral("[fetchOlderMessages] roomCode:") + roomCode + QStringLiteral(" count:") +
                       QString::number(result.messages.size()) + QStringLiteral(" hasMore:") + metaText(meta, "hasMore") +
                       QStringLiteral(" elapsed:") + metaText(meta, "elapsed") + QStringLiteral("ms"));
        result.hasMore = isTrue(meta, "hasMore");
        const Json* oldest = jr::member(meta, "oldestChatCode");
        if (!jr::isNone(oldest)) result.oldestChatCode = textOf(*oldest);
        result.status = rest::Status::ok();
        co_return result;
    } catch (...) {
        chatLog(QStringLiteral("ERROR: fetchOlderMessages() exception: ") + exceptionText(std::current_exception()));
        result.status = rest::statusOf(std::current_exception());
    }
    ChatPageResult failed;
    failed.oldestChatCode = beforeChatCode;
    failed.status = result.status;
    co_return failed;
}

// ---------------------------------------------------------------------------
// Chat events and read marks

QCoro::Task<RestResult<QList<Json>>> HttpChatHelper::getAllChatEvents(QString userCode,
                                                                      std::optional<QString> watermark) {
    if (userCode == QLatin1String("0")) co_return RestResult<QList<Json>>{};
    FormFields fields{{QStringLiteral("usercode"), userCode}, {QStringLiteral("groupcode"), QStringLiteral("all")}};
    if (watermark) fields << qMakePair(QStringLiteral("lasteventdate"), http_helper_utils::syncServerTimeZone(*watermark));
    rest::Status status;
    try {
        const Answer a = co_await rest::exchangeWithin(_allEventsHttp(), rest::formRequest(url("getallchatevents"), fields),
                                                       std::chrono::seconds(10));
        if (a.status != 200) {
            eventLog(QStringLiteral("getAllChatEvents HTTP error: ") + QString::number(a.status));
            co_return failedResult<QList<Json>>(a);
        }
        QList<Json> rows;
        try {
            const Json decoded = rest::parseJson(a.text());
            for (const Json& e : rest::requireList(decoded, "getAllChatEvents")) rows << rest::requireObject(e, "event row");
        } catch (const std::exception& e) {
            eventLog(QStringLiteral("getAllChatEvents JSON decode error: ") + QString::fromUtf8(e.what()));
            co_return RestResult<QList<Json>>::failure(rest::Status::badBody());
        }
        eventLog(QStringLiteral("getAllChatEvents 새로 가져온 이벤트 갯수: ") + QString::number(rows.size()) +
                 QStringLiteral(" requestBody: ") + rest::fieldsText(fields));
        // A row that does not make an event is left out; the others are applied.
        QList<Json> applied;
        QList<ChatEvent> events;
        for (const Json& row : rows) {
            try {
                events << ChatEvent::fromJson(row);
                applied << row;
            } catch (const std::exception& e) {
                eventLog(QStringLiteral("getAllChatEvents 이벤트 행 건너뜀: ") + QString::fromUtf8(e.what()) +
                         QStringLiteral(" row: ") + QString::fromStdString(row.dump()));
            }
        }
        if (!events.isEmpty()) {
            CHAT_EVENT_INTERFACE_PROVIDER::instance().updateOrAdd(events);
            korv::runDetached(
                [](QList<ChatEvent> list) -> QCoro::Task<void> {
                    co_await CHAT_EVENT_INTERFACE_PROVIDER::instance().recordChatEvents(list,
                                                                                        QStringLiteral("getAllChatEvents"));
                }(events),
                "recordChatEvents");
        }
        co_return RestResult<QList<Json>>::success(std::move(applied));
    } catch (...) {
        eventLog(QStringLiteral("getAllChatEvents error: ") + exceptionText(std::current_exception()));
        status = rest::statusOf(std::current_exception());
    }
    co_return RestResult<QList<Json>>::failure(status);
}

QCoro::Task<AllChatEventsSlice> HttpChatHelper::getAllChatEventsSlice(QString userCode,
                                                                      std::optional<korv::TimePoint> watermark,
                                                                      korv::Micros budget) {
    if (userCode.isEmpty() || userCode == QLatin1String("0")) co_return AllChatEventsSlice{};
    try {
        FormFields fields{{QStringLiteral("usercode"), userCode}, {QStringLiteral("groupcode"), QStringLiteral("all")}};
        const QString sentWatermark = watermark ? http_helper_utils::syncServerTimeZone(*watermark) : QString();
        if (watermark) fields << qMakePair(QStringLiteral("lasteventdate"), sentWatermark);
        auto request = rest::formRequest(url("getallchatevents"), fields);
        korv::PartialBodyPolicy policy;
        policy.stallPeriod = std::chrono::seconds(8);
        policy.deadline = korv::nowMicros() + budget;
        korv::HttpClientWithTimeout::markKeepPartialBody(*request, policy);
        const Answer a = co_await rest::exchangeWithin(_allEventsHttp(), request, budget + std::chrono::seconds(2));
        if (a.status != 200) {
            eventLog(QStringLiteral("getAllChatEventsSlice HTTP ") + QString::number(a.status));
            co_return AllChatEventsSlice{};
        }
        const bool partial = korv::HttpClientWithTimeout::isPartialBody(*a.response);
        AllChatEventsSlice slice;
        slice.bytes = a.body.size();
        const QByteArray date = a.header("date");
        slice.serverDate = parseHttpDate(date.isEmpty() ? std::nullopt : std::optional<QString>(QString::fromLatin1(date)));
        const AllChatEventsBody parsed = parseAllChatEventsBody(QString::fromUtf8(a.body), partial);
        if (parsed.failed || (!partial && !parsed.complete)) {
            eventLog(QStringLiteral("getAllChatEventsSlice 본문 해석 실패(") + QString::number(slice.bytes) + QStringLiteral("B)"));
            slice.ok = !parsed.rows.isEmpty();
            slice.rows = parsed.rows;
            slice.complete = false;
            co_return slice;
        }
        eventLog(QStringLiteral("getAllChatEventsSlice 행 ") + QString::number(parsed.rows.size()) + QStringLiteral("개 · ") +
                 QString::number(slice.bytes) + QStringLiteral("B · ") +
                 (parsed.complete ? QStringLiteral("완결") : QStringLiteral("일부(이어 받기)")) + QStringLiteral(" · 기준 ") +
                 (watermark ? sentWatermark : QStringLiteral("없음(전체)")));
        slice.ok = true;
        slice.rows = parsed.rows;
        slice.complete = parsed.complete;
        slice.cutRowDate = parsed.cutRowDate;
        co_return slice;
    } catch (...) {
        eventLog(QStringLiteral("getAllChatEventsSlice error: ") + exceptionText(std::current_exception()));
    }
    co_return AllChatEventsSlice{};
}

QCoro::Task<RestResult<QList<Json>>> HttpChatHelper::getChatEvents(QString roomCode, QString userCode,
                                                                   std::optional<QString> watermark) {
    if (userCode == QLatin1String("0")) co_return RestResult<QList<Json>>{};
    FormFields fields{{QStringLiteral("roomcode"), roomCode}, {QStringLiteral("usercode"), userCode}};
    if (watermark) fields << qMakePair(QStringLiteral("lasteventdate"), http_helper_utils::syncServerTimeZone(*watermark));
    rest::Status status;
    try {
        const Answer a = co_await rest::exchangeWithin(http(), rest::formRequest(url("getchatevents"), fields),
                                                       std::chrono::seconds(5));
        if (a.status != 200) {
            qaivDebugPrint(QStringLiteral("getChatEvents HTTP error: ") + QString::number(a.status));
            co_return failedResult<QList<Json>>(a);
        }
        try {
            QList<Json> out;
            const Json parsedList = rest::parseJson(a.text());
            for (const Json& e : rest::requireList(parsedList, "getChatEvents")) {
                out << rest::requireObject(e, "event row");
            }
            co_return RestResult<QList<Json>>::success(std::move(out));
        } catch (const std::exception& e) {
            qaivDebugPrint(QStringLiteral("getChatEvents JSON decode error: ") + QString::fromUtf8(e.what()));
        }
        co_return RestResult<QList<Json>>::failure(rest::Status::badBody());
    } catch (...) {
        qaivDebugPrint(QStringLiteral("getChatEvents error: ") + exceptionText(std::current_exception()));
        status = rest::statusOf(std::current_exception());
    }
    co_return RestResult<QList<Json>>::failure(status);
}

QCoro::Task<RestResult<MissingEventsAnswer>> HttpChatHelper::checkMissingChatEvents(int count, QStringList chatNos,
                                                                                    QString roomCode,
                                                                                    QString userCode) {
    using Checked = RestResult<MissingEventsAnswer>;
    if (userCode == QLatin1String("0") || roomCode == QLatin1String("0")) co_return Checked{};
    Json body = Json::object();
    body["roomcode"] = roomCode.toStdString();
    body["usercode"] = userCode.toStdString();
    body["eventChatNos"] = Json::array();
    for (const QString& n : chatNos) body["eventChatNos"].push_back(n.toStdString());
    body["count"] = count;
    rest::Status status;
    try {
        const QByteArray json = rest::jsonBytes(body);
        const QByteArray packed = korv::gzipCompress(json);
        const QUrl target = url("api/chat/check-missing-events");
        eventLog(QStringLiteral("[HTTP] checkMissingChatEvents 요청 → ") + target.toString() + QStringLiteral(" room:") +
                 roomCode + QStringLiteral(" user:") + userCode + QStringLiteral(" chatNos:") +
                 QString::number(chatNos.size()) + QStringLiteral("개 count:") + QString::number(count) +
                 QStringLiteral(" bodySize:") + QString::number(json.size()) + QStringLiteral("→") +
                 QString::number(packed.size()) + QStringLiteral("bytes(gzip)"));
        const auto started = korv::steadyNow();
        const Answer a =
            co_await _syncPost(QStringLiteral("checkMissingChatEvents"), target, packed, gzipHeaders(), nullptr, eventLog);
        const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(korv::steadyNow() - started).count();
        eventLog(QStringLiteral("[HTTP] checkMissingChatEvents 응답 ← status:") + QString::number(a.status) +
                 QStringLiteral(" elapsed:") + QString::number(ms) + QStringLiteral("ms contentLength:") +
                 QString::number(a.body.size()) + QStringLiteral(" encoding:") + QString::fromLatin1(a.header("content-encoding")));
        if (a.status != 200) {
            eventLog(QStringLiteral("[HTTP] ERROR: checkMissingChatEvents() [") + QString::number(a.status) +
                     QStringLiteral("] requestBody: ") + rest::mapText(body) + QStringLiteral(" response.body: ") + a.text());
            co_return failedResult<MissingEventsAnswer>(a);
        }
        const Json answer = decodeSyncAnswer(a);
        if (!isTrue(answer, "success")) {
            eventLog(QStringLiteral("[HTTP] ERROR: checkMissingChatEvents() success=false: ") + errorOf(answer));
            co_return Checked::failure(rest::Status::refused(a.status));
        }
        const Json* serverCount = jr::member(answer, "serverCount");
        if (!isTrue(answer, "hasMissing")) {
            eventLog(QStringLiteral("[HTTP] checkMissingChatEvents 누락 없음 — serverCount:") +
                     (jr::isNone(serverCount) ? QStringLiteral("null") : textOf(*serverCount)) +
                     QStringLiteral(" clientCount:") + QString::number(count));
            co_return Checked::success(MissingEventsAnswer{});
        }
        MissingEventsAnswer out;
        out.hasMissing = true;
        for (const Json& e : dataOf(answer)) out.data << e;
        out.serverCount = jr::isNone(serverCount) ? Json(0) : *serverCount;
        out.clientCount = count;
        eventLog(QStringLiteral("[HTTP] checkMissingChatEvents 누락 발견 — room:") + roomCode + QStringLiteral(" serverCount:") +
                 textOf(*out.serverCount) + QStringLiteral(" clientCount:") + QString::number(count) +
                 QStringLiteral(" missingCount:") + QString::number(out.data.size()) + QStringLiteral(" elapsed:") +
                 metaText(metaOf(answer), "elapsed") + QStringLiteral("ms(server)"));
        co_return Checked::success(std::move(out));
    } catch (...) {
        const auto e = std::current_exception();
        if (korv::isTransportFailure(e)) {
            eventLog(QStringLiteral("[HTTP] checkMissingChatEvents() 전송 실패(무해): ") + exceptionText(e));
        } else {
            eventLog(QStringLiteral("[HTTP] ERROR: checkMissingChatEvents() exception: ") + exceptionText(e));
        }
        status = rest::statusOf(e);
    }
    co_return Checked::failure(status);
}

QCoro::Task<RestResult<QList<Json>>> HttpChatHelper::setChatLastRead(QString userCode, QString roomCode,
                                                                     QString lastRead) {
    auto& device = KORV_DEVICE_PROVIDER::instance();
    if (!device.current_deviceId || device.current_deviceId->isEmpty()) {
        try {
            co_await KORV_INTERFACE_PROVIDER::instance().initPlatformInfomation();
            qaivDebugPrint(QStringLiteral("[setChatLastRead] current_deviceId 재초기화: ") +
                           device.current_deviceId.value_or(QStringLiteral("null")));
        } catch (const std::exception& e) {
            qaivDebugPrint(QStringLiteral("[setChatLastRead] initPlatformInfomation 실패: ") + QString::fromUtf8(e.what()));
        }
    }
    FormFields fields{{QStringLiteral("usercode"), userCode},
                      {QStringLiteral("roomcode"), roomCode},
                      {QStringLiteral("lastread"), lastRead}};
    if (device.current_deviceId && !device.current_deviceId->isEmpty()) {
        fields << qMakePair(QStringLiteral("originDeviceUuid"), *device.current_deviceId);
    } else {
        qaivDebugPrint(QStringLiteral("[setChatLastRead] ⚠ current_deviceId 확보 실패 — originDeviceUuid 누락 → Zelt가 "
                                      "DEVICE_SYNC_READ 발송을 스킵합니다 (lastRead UPDATE는 정상 진행)."));
    }
    const Answer a = co_await rest::exchange(http(), rest::formRequest(url("chat/last-read/update"), fields));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("setChatLastRead"), a.status, rest::fieldsText(fields), a.text());
        co_return failedResult<QList<Json>>(a);
    }
    co_return decodedResult<QList<Json>>(QStringLiteral("setChatLastRead"),
                                         [&] { return mapsOf(rest::parseJson(a.text()), "setChatLastRead"); });
}

QCoro::Task<RestResult<QList<Json>>> HttpChatHelper::getChatLastReadByRoomCode(QString roomCode, QString userCode) {
    if (!jr::parseInt(QStringView(roomCode))) co_return RestResult<QList<Json>>{};
    const FormFields fields{{QStringLiteral("roomcode"), roomCode}, {QStringLiteral("usercode"), userCode}};
    const Answer a = co_await rest::exchange(http(), rest::formRequest(url("getlastreadsfromroomcode"), fields));
    if (a.status != 200) {
        qaivDebugPrint(QStringLiteral("ERROR: getChatLastReadByRoomCode() [") + QString::number(a.status) +
                       QStringLiteral("] requestBody: ") + rest::fieldsText(fields) + QStringLiteral(" response.body: ") +
                       a.text());
        co_return failedResult<QList<Json>>(a);
    }
    co_return decodedResult<QList<Json>>(QStringLiteral("getChatLastReadByRoomCode"), [&] {
        return mapsOf(rest::parseJson(a.text()), "getChatLastReadByRoomCode");
    });
}

// ---------------------------------------------------------------------------
// The other chat routes

QCoro::Task<MissingMessagesAnswer> HttpChatHelper::checkMissingMessages(QString roomCode, QString userCode,
                                                                        QString oldestMsgCode, QString newestMsgCode,
                                                                        int count, bool backgroundFetch) {
    if (roomCode == QLatin1String("0") || userCode == QLatin1String("0")) co_return MissingMessagesAnswer{};
    MissingMessagesAnswer failed;
    Json body = Json::object();
    body["roomcode"] = roomCode.toStdString();
    body["usercode"] = userCode.toStdString();
    body["oldestMsgCode"] = oldestMsgCode.toStdString();
    body["newestMsgCode"] = newestMsgCode.toStdString();
    body["count"] = count;
    try {
        const Answer a = co_await _syncPost(QStringLiteral("checkMissingMessages"), url("api/chat/check-missing-messages"),
                                            korv::gzipCompress(rest::jsonBytes(body)), gzipHeaders(backgroundFetch));
        const std::optional<Json> decoded =
            successfulSyncAnswer(a, QStringLiteral("checkMissingMessages"), body, failed.status);
        if (!decoded) co_return failed;
        const Json& answer = *decoded;
        MissingMessagesAnswer out;
        out.status = rest::Status::ok();
        const Json* latest = jr::member(answer, "roomLatestNo");
        out.roomLatestNo = latest ? *latest : Json();
        const Json* hasMissing = jr::member(answer, "hasMissing");
        if (!jr::isNone(hasMissing) && !hasMissing->is_boolean()) throw rest::FormatError("hasMissing is not a bool");
        if (jr::isNone(hasMissing) || !hasMissing->get<bool>()) co_return out;
        out.hasMissing = true;
        out.data = sortedMessages(dataOf(answer));
        const Json* serverCount = jr::member(answer, "serverCount");
        out.serverCount = jr::isNone(serverCount) ? Json(0) : *serverCount;
        out.clientCount = count;
        qaivDebugPrint(QStringLiteral("[checkMissingMessages] roomCode:") + roomCode + QStringLiteral(" hasMissing:true") +
                       QStringLiteral(" serverCount:") + textOf(*out.serverCount) + QStringLiteral(" clientCount:") +
                       QString::number(count) + QStringLiteral(" missingCount:") + QString::number(out.data.size()));
        co_return out;
    } catch (...) {
        chatLog(QStringLiteral("ERROR: checkMissingMessages() exception: ") + exceptionText(std::current_exception()));
        failed.status = rest::statusOf(std::current_exception());
    }
    co_return failed;
}

QCoro::Task<RestResult<QList<Json>>> HttpChatHelper::getChatRoomSummary(QString userCode, bool backgroundFetch) {
    if (userCode == QLatin1String("0")) co_return RestResult<QList<Json>>{};
    const FormFields fields{{QStringLiteral("usercode"), userCode}};
    auto request = rest::formRequest(url("getchatroomsummary"), fields);
    if (backgroundFetch) request->headers.set("X-Korvani-Fetch", "background");
    const Answer a = co_await rest::exchange(http(), request);
    if (a.status != 200) {
        logWithRequest(QStringLiteral("getChatRoomSummry"), a.status, rest::fieldsText(fields), a.text());
        co_return failedResult<QList<Json>>(a);
    }
    co_return decodedResult<QList<Json>>(QStringLiteral("getChatRoomSummary"), [&] {
        const Json decoded = rest::parseJson(a.text());
        const Json& list = rest::requireList(decoded, "getChatRoomSummary");
        QList<Json> out;
        if (list.empty()) return out;
        const Json& first = list.at(0);
        Json entry = Json::object();
        const Json* total = jr::member(first, "unreads");
        entry["total_unreads"] = total && total->is_number() ? total->get<qint64>() : 0;
        entry["data"] = Json::array();
        const Json* data = jr::member(first, "data");
        if (!jr::isNone(data)) {
            for (const Json& r : rest::requireList(*data, "summary data")) {
                const Json* unreads = jr::member(r, "unreads");
                entry["data"].push_back(Json{{"roomcode", memberText(r, "roomcode").toStdString()},
                                             {"unreads", unreads && unreads->is_number() ? unreads->get<qint64>() : 0},
                                             {"lastread", memberText(r, "lastread").toStdString()}});
            }
        }
        out << std::move(entry);
        return out;
    });
}

namespace {
// The articles of the room's answer; none when it names another room or has none.
QList<Json> articlesOf(const Json& decoded, const QString& roomCode) {
    rest::requireObject(decoded, "getArticles");
    const Json* articles = jr::member(decoded, "articles");
    QList<Json> out;
    if (memberText(decoded, "roomcode") != roomCode || jr::isNone(articles) || articles->empty()) return out;
    for (const Json& e : rest::requireList(*articles, "articles")) {
        Json row = Json::object();
        for (const char* k : {"articlecode", "roomcode", "usercode", "msgcode"}) row[k] = memberText(e, k).toStdString();
        for (const char* k : {"override", "override_images", "override_files", "override_links", "state", "insertdate",
                              "modifydate"}) {
            const Json* v = jr::member(e, k);
            row[k] = v ? *v : Json();
        }
        out << std::move(row);
    }
    return out;
}
}  // namespace

QCoro::Task<RestResult<QList<Json>>> HttpChatHelper::getArticles(QString roomCode, QString modifyDate) {
    const QString me = signedInCode();
    if (me == QLatin1String("0")) co_return RestResult<QList<Json>>{};
    const FormFields fields{{QStringLiteral("sendercode"), me},
                            {QStringLiteral("roomcode"), roomCode},
                            {QStringLiteral("modifydate"),
                             modifyDate.isEmpty() ? QString() : http_helper_utils::syncServerTimeZone(modifyDate)}};
    const Answer a = co_await rest::exchange(http(), rest::formRequest(url("getarticles"), fields));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("getArticles"), a.status, rest::fieldsText(fields), a.text());
        co_return failedResult<QList<Json>>(a);
    }
    co_return decodedResult<QList<Json>>(QStringLiteral("getArticles"),
                                         [&] { return articlesOf(rest::parseJson(a.text()), roomCode); });
}

QCoro::Task<QList<Json>> HttpChatHelper::setChatOnlyMulti(Json targets, QString message, QString userCode,
                                                          QString linkDatas) {
    if (userCode == QLatin1String("0") || !targets.is_array() || targets.empty()) co_return {};
    const FormFields fields{{QStringLiteral("targets"), QString::fromUtf8(rest::jsonBytes(targets))},
                            {QStringLiteral("boxcode"), QString()},
                            {QStringLiteral("parentcode"), QString()},
                            {QStringLiteral("message"), message},
                            {QStringLiteral("usercode"), userCode},
                            {QStringLiteral("linkdatas"), linkDatas},
                            {QStringLiteral("attachedimages"), QString()},
                            {QStringLiteral("content_type"), QString()},
                            {QStringLiteral("attachedfiles"), QString()},
                            {QStringLiteral("mentions"), QString()},
                            {QStringLiteral("msgversion"), QStringLiteral("0")}};
    try {
        const Answer a = co_await rest::exchangeWithin(http(), rest::formRequest(url("setchatonly_multi"), fields),
                                                       std::chrono::seconds(30));
        if (a.status != 200) {
            qaivDebugPrint(QStringLiteral("setChatOnlyMulti() 실패 status:") + QString::number(a.status) +
                           QStringLiteral(" body:") + a.text());
            co_return {};
        }
        try {
            const Json decoded = rest::parseJson(a.text());
            if (!decoded.is_array()) co_return {};
            QList<Json> out;
            for (const Json& e : decoded) out << e;
            co_return out;
        } catch (const std::exception& e) {
            qaivDebugPrint(QStringLiteral("setChatOnlyMulti() 응답 파싱 실패: ") + QString::fromUtf8(e.what()));
        }
        co_return {};
    } catch (...) {
        qaivDebugPrint(QStringLiteral("setChatOnlyMulti() 예외: ") + exceptionText(std::current_exception()));
    }
    co_return {};
}

QCoro::Task<std::optional<Json>> HttpChatHelper::getChatEventByMsgCode(QString msgCode, QString userCode) {
    if (userCode == QLatin1String("0") || msgCode.isEmpty()) co_return std::nullopt;
    const FormFields fields{{QStringLiteral("msgcode"), msgCode}, {QStringLiteral("usercode"), userCode}};
    try {
        const Answer a = co_await rest::exchangeWithin(http(), rest::formRequest(url("getchateventbymsgcode"), fields),
                                                       std::chrono::seconds(5));
        if (a.status != 200) {
            qaivDebugPrint(QStringLiteral("getChatEventByMsgCode HTTP error: ") + QString::number(a.status));
            co_return std::nullopt;
        }
        const QString text = a.text().trimmed();
        if (text.isEmpty() || text == QLatin1String("null")) co_return std::nullopt;
        try {
            Json decoded = rest::parseJson(text);
            if (decoded.is_object()) co_return decoded;
        } catch (const std::exception& e) {
            qaivDebugPrint(QStringLiteral("getChatEventByMsgCode JSON decode error: ") + QString::fromUtf8(e.what()));
        }
        co_return std::nullopt;
    } catch (...) {
        qaivDebugPrint(QStringLiteral("getChatEventByMsgCode error: ") + exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

namespace {
// The message actions: a failure to send is logged; another status or an
// answer that is not an object gives none.
QCoro::Task<std::optional<Json>> messageAction(const char* route, QString method, FormFields fields) {
    try {
        const Answer a = co_await rest::exchangeWithin(HttpChatHelper::http(), rest::formRequest(url(route), fields),
                                                       std::chrono::seconds(5));
        if (a.status != 200) co_return std::nullopt;
        const std::optional<Json> decoded = rest::tryParseJson(a.text().toUtf8());
        if (decoded && decoded->is_object()) co_return *decoded;
        co_return std::nullopt;
    } catch (...) {
        qaivDebugPrint(method + QStringLiteral(" error: ") + exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}
}  // namespace

QCoro::Task<std::optional<Json>> HttpChatHelper::editChatMessage(qint64 msgCode, QString newMessage, QString userCode,
                                                                 QList<qint64> mentions, QString roomCode) {
    if (userCode == QLatin1String("0")) co_return std::nullopt;
    QStringList kept;
    for (qint64 m : _validateMentionsForRoom(mentions, roomCode, userCode)) kept << QString::number(m);
    const FormFields fields{{QStringLiteral("msgcode"), QString::number(msgCode)},
                            {QStringLiteral("newmessage"), newMessage},
                            {QStringLiteral("usercode"), userCode},
                            {QStringLiteral("mentions"), kept.join(QLatin1Char(','))}};
    co_return co_await messageAction("editchatmessage", QStringLiteral("editChatMessage"), fields);
}

QCoro::Task<std::optional<Json>> HttpChatHelper::updateMentionRead(qint64 msgCode, QString userCode) {
    if (userCode == QLatin1String("0")) co_return std::nullopt;
    const FormFields fields{{QStringLiteral("msgcode"), QString::number(msgCode)}, {QStringLiteral("usercode"), userCode}};
    co_return co_await messageAction("updatementionread", QStringLiteral("updateMentionRead"), fields);
}

QCoro::Task<std::optional<Json>> HttpChatHelper::deleteChatMessage(qint64 msgCode, QString userCode) {
    if (userCode == QLatin1String("0")) co_return std::nullopt;
    const FormFields fields{{QStringLiteral("msgcode"), QString::number(msgCode)}, {QStringLiteral("usercode"), userCode}};
    co_return co_await messageAction("deletechatmessage", QStringLiteral("deleteChatMessage"), fields);
}

QCoro::Task<QList<Json>> HttpChatHelper::getChatByRoom(QString groupCode, QString roomCode, QString userCode) {
    const FormFields fields{{QStringLiteral("groupcode"), groupCode},
                            {QStringLiteral("roomcode"), roomCode},
                            {QStringLiteral("usercode"), userCode},
                            {QStringLiteral("chatcode"), QString()}};
    const Answer a = co_await rest::exchange(http(), rest::formRequest(url("getchatbyroom"), fields));
    if (a.status == 204) co_return {};
    if (a.status != 200) {
        qaivDebugPrint(QStringLiteral("ERROR: HttpChatHelper.getChatByRoom() [") + QString::number(a.status) +
                       QStringLiteral("] requestBody: ") + rest::fieldsText(fields));
        co_return {};
    }
    QList<Json> out;
    const Json parsedList = rest::parseJson(a.text());
    for (const Json& e : rest::requireList(parsedList, "getChatByRoom")) {
        if (e.is_object()) out << e;
    }
    co_return out;
}

QCoro::Task<QList<Json>> HttpChatHelper::setChatArticle(QString roomCode, QString userCode, QString msgCode,
                                                        QString articleCode, QString state) {
    if (userCode == QLatin1String("0")) co_return {};
    const FormFields fields{{QStringLiteral("method"), QStringLiteral("modify")}, {QStringLiteral("articlecode"), articleCode},
                            {QStringLiteral("roomcode"), roomCode},                {QStringLiteral("usercode"), userCode},
                            {QStringLiteral("msgcode"), msgCode},                  {QStringLiteral("override"), QString()},
                            {QStringLiteral("state"), state}};
    const Answer a = co_await rest::exchange(http(), rest::formRequest(url("setchatarticle"), fields));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("setChatArticle"), a.status, rest::fieldsText(fields), a.text());
        co_return {};
    }
    QList<Json> out;
    const Json parsedList = rest::parseJson(a.text());
    for (const Json& e : rest::requireList(parsedList, "setChatArticle")) {
        const Json* code = jr::member(e, "articlecode");
        if (code && code->is_string() && code->get<std::string>() == "0") continue;
        Json row = Json::object();
        for (const char* k : {"message", "articlecode", "roomcode", "usercode", "msgcode", "override", "state", "modifydate"}) {
            const Json* v = jr::member(e, k);
            row[k] = v ? *v : Json();
        }
        out << std::move(row);
    }
    co_return out;
}

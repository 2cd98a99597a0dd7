#pragma once
// The chat REST client: sending a message, message sync and history pages,
// chat events and read marks, missing-message checks, the unread summary,
// room notice articles, multi-room sends, edits, deletions and mention reads.
//
// Callers make one per use (create()); the request clients and the send
// tables are process-wide values of the class. No method throws on a server
// answer other than 200; the read-mark routes let transport errors through.
// The methods the shared records already call are virtual so their tests can
// script answers. Routes whose answer a caller writes over local data (pages,
// events, read marks) carry a korv::rest::Status beside it: only an ok answer
// is data, a failure never reads as an empty list.
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "lib_data/http_helpers/rest_request.h"
#include "lib_data/http_helpers/rest_result.h"
#include "platform/http_types.h"
#include "platform/task_context.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

namespace korv {
class ChatSendDeadlineCuts;
template <class T>
class KeyedSingleFlight;
}  // namespace korv

// What a message sync, a first fill or a history page brought, and how the
// request ended. Only an ok page is data: a failure, a bad body and a refusal
// before sending all count as failed.
struct ChatPageResult {
    QList<ChatMessagePtr> messages;
    bool hasMore = false;
    QString lastChatCode;    // sync: the newest code of the page
    QString oldestChatCode;  // history page: where the next older page starts
    korv::Json roomCount = 0;  // first fill: the server's room count
    korv::rest::Status status;

    bool failed() const { return !status.isOk(); }
};

// One slice of the all-rooms chat events, whose body may have been cut.
struct AllChatEventsSlice {
    std::optional<korv::TimePoint> serverDate;
    std::optional<korv::TimePoint> cutRowDate;
    bool ok = false;
    QList<korv::Json> rows;
    bool complete = false;
    qint64 bytes = 0;
};

struct MissingEventsAnswer {
    bool hasMissing = false;
    QList<korv::Json> data;
    std::optional<korv::Json> serverCount;
    std::optional<int> clientCount;
};

struct MissingMessagesAnswer {
    bool hasMissing = false;
    QList<ChatMessagePtr> data;
    std::optional<korv::Json> serverCount;
    std::optional<int> clientCount;
    std::optional<korv::Json> roomLatestNo;
    korv::rest::Status status;

    bool failed() const { return !status.isOk(); }
};

struct ChatSendOptions {
    std::optional<QString> clientMsgId;
    std::optional<QString> content_type;
    QList<qint64> mentions;
    int msgVersion = 0;
    QString parentCode;
};

class HttpChatHelper {
public:
    HttpChatHelper() = default;
    virtual ~HttpChatHelper() = default;

    static std::unique_ptr<HttpChatHelper> create();
    static void setFactory(std::function<std::unique_ptr<HttpChatHelper>()> factory);

    QString domain() const { return korv::rest::domain(); }
    static const QStringList& routeNames();

    // Process-wide clients and send tables.
    static korv::rest::ClientPtr http();           // chat lane, 30 s
    static korv::rest::ClientPtr _allEventsHttp();  // chat lane, 10 s
    static korv::rest::ClientPtr allChatEventsHttpClient();
    // Chat sends by client message id (a joined caller gets the same answer),
    // and per id the earlier sends cut by their deadline.
    static korv::KeyedSingleFlight<korv::http::ResponsePtr>& sendFlights();
    static korv::ChatSendDeadlineCuts& deadlineCuts();

    // ---- sending a message
    // Posts one message to "setchatonly": the server's array as decoded, a
    // one-element list naming a refusal ("KICKED_USER_BLOCKED", "NOTICE_ONLY"),
    // or an empty list when the attempt failed.
    QCoro::Task<QList<korv::Json>> setChatOnly(QString tempcode, QString boxcode, QString message, QString usercode,
                                               QString roomcode, QString private_, QString linkdatas,
                                               QString attachedimages, QString attachedfiles,
                                               ChatSendOptions options = {});
    // Posts a message form to "setchatonly". With a client message id the
    // send is keyed (shared, retried, bounded by deadlines); without one it
    // is one attempt within 5 s. Transport failures come back as synthetic
    // answers; time-outs as errors.
    virtual QCoro::Task<korv::http::ResponsePtr> setChatOnly(korv::rest::FormFields fields);
    // The positive member codes of the room other than the sender, without repeats.
    static QList<qint64> _validateMentionsForRoom(const QList<qint64>& mentions, const QString& roomCode,
                                                  const QString& senderCode);
    static qint64 _formBodyBytes(const QUrl& url, const korv::rest::FormFields& fields);
    static bool isSyntheticFailure(const korv::rest::Answer& answer);

    // ---- message sync and history pages
    // Retries a transport failure once (20 s budget), each attempt bounded by
    // 30 s; the answer of the last attempt or its error.
    static QCoro::Task<korv::rest::Answer> _syncPost(QString label, QUrl url, QByteArray body,
                                                     QList<QPair<QByteArray, QByteArray>> headers,
                                                     std::shared_ptr<korv::http::HttpClientBase> client = nullptr,
                                                     std::function<void(const QString&)> log = {},
                                                     korv::TaskContext context = {});
    QCoro::Task<ChatPageResult> syncMessages(QString chatCode, QString userCode,
                                             std::optional<korv::TimePoint> newestModifyDate);
    QCoro::Task<ChatPageResult> initMessagesByRoom(QString userCode, int limitPerRoom);
    QCoro::Task<ChatPageResult> fetchOlderMessages(QString roomCode, QString userCode, QString beforeChatCode,
                                                   int limit, bool backgroundFetch = false,
                                                   bool yieldToForeground = false, korv::TaskContext context = {});

    // ---- chat events and read marks
    QCoro::Task<korv::rest::Result<QList<korv::Json>>> getAllChatEvents(
        QString userCode, std::optional<QString> watermark = std::nullopt);
    QCoro::Task<AllChatEventsSlice> getAllChatEventsSlice(QString userCode, std::optional<korv::TimePoint> watermark,
                                                          korv::Micros budget);
    QCoro::Task<korv::rest::Result<QList<korv::Json>>> getChatEvents(QString roomCode, QString userCode,
                                                                     std::optional<QString> watermark = std::nullopt);
    // A failed check is not "nothing missing": only an ok result may confirm a range.
    QCoro::Task<korv::rest::Result<MissingEventsAnswer>> checkMissingChatEvents(int count, QStringList chatNos,
                                                                                QString roomCode, QString userCode);
    // The room's read marks as the server holds them after the report.
    virtual QCoro::Task<korv::rest::Result<QList<korv::Json>>> setChatLastRead(QString userCode, QString roomCode,
                                                                               QString lastRead);
    virtual QCoro::Task<korv::rest::Result<QList<korv::Json>>> getChatLastReadByRoomCode(QString roomCode,
                                                                                         QString userCode);

    // ---- the other chat routes
    QCoro::Task<MissingMessagesAnswer> checkMissingMessages(QString roomCode, QString userCode, QString oldestMsgCode,
                                                            QString newestMsgCode, int count,
                                                            bool backgroundFetch = false);
    // The user's unread count and read mark per room, as one
    // {"total_unreads", "data"} map; an empty list when the server lists nothing.
    virtual QCoro::Task<korv::rest::Result<QList<korv::Json>>> getChatRoomSummary(QString userCode,
                                                                                  bool backgroundFetch = false);
    // The room's notice articles changed since the date (all without one).
    virtual QCoro::Task<korv::rest::Result<QList<korv::Json>>> getArticles(QString roomCode, QString modifyDate);
    QCoro::Task<QList<korv::Json>> setChatOnlyMulti(korv::Json targets, QString message, QString userCode,
                                                    QString linkDatas);
    QCoro::Task<std::optional<korv::Json>> getChatEventByMsgCode(QString msgCode, QString userCode);
    QCoro::Task<std::optional<korv::Json>> editChatMessage(qint64 msgCode, QString newMessage, QString userCode,
                                                           QList<qint64> mentions, QString roomCode);
    QCoro::Task<QList<korv::Json>> getChatByRoom(QString groupCode, QString roomCode, QString userCode);
    QCoro::Task<QList<korv::Json>> setChatArticle(QString roomCode, QString userCode, QString msgCode,
                                                  QString articleCode, QString state);
    QCoro::Task<std::optional<korv::Json>> updateMentionRead(qint64 msgCode, QString userCode);
    QCoro::Task<std::optional<korv::Json>> deleteChatMessage(qint64 msgCode, QString userCode);
};

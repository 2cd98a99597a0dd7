#pragma once
// The chat REST client. Only the routes the shared records and the message
// send call are declared so far; until the request client is wired the
// others answer their neutral value after logging. Callers make a new client
// through create(). Its requests go on the chat lane and rate nothing.
#include <functional>
#include <memory>

#include <QList>
#include <QPair>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "platform/http_types.h"

namespace korv {
class ChatSendDeadlineCuts;
class HttpClientWithTimeout;
template <class T>
class KeyedSingleFlight;
}  // namespace korv

class HttpChatHelper {
public:
    HttpChatHelper();
    virtual ~HttpChatHelper();

    static std::unique_ptr<HttpChatHelper> create();
    static void setFactory(std::function<std::unique_ptr<HttpChatHelper>()> factory);

    // "getarticles": the room's notice articles changed since the date (all
    // of them for an empty date).
    virtual QCoro::Task<QList<korv::Json>> getArticles(QString roomCode, QString modifyDate);
    // "chat/last-read/update": the room's read marks after the report, in
    // the "lastreadinfo" form.
    virtual QCoro::Task<QList<korv::Json>> setChatLastRead(QString userCode, QString roomCode, QString lastRead);

    // Posts a message form to "setchatonly". With a client message id the send
    // is keyed (shared, retried, bounded by deadlines); without one it goes once.
    virtual QCoro::Task<korv::http::ResponsePtr> setChatOnly(QList<QPair<QString, QString>> fields);

    // The process-wide table of chat sends by client message id, and their cuts.
    static korv::KeyedSingleFlight<korv::http::ResponsePtr>& sendFlights();
    static korv::ChatSendDeadlineCuts& deadlineCuts();

private:
    std::shared_ptr<korv::HttpClientWithTimeout> _client;
};

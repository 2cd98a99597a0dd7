#pragma once
// The chat REST client. Only the routes the shared records call are declared
// so far; until the request client is wired each answers its neutral value
// after logging. Callers make a new client through create().
#include <functional>
#include <memory>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

class HttpChatHelper {
public:
    virtual ~HttpChatHelper() = default;

    static std::unique_ptr<HttpChatHelper> create();
    static void setFactory(std::function<std::unique_ptr<HttpChatHelper>()> factory);

    // "getarticles": the room's notice articles changed since the date (all
    // of them for an empty date).
    virtual QCoro::Task<QList<korv::Json>> getArticles(QString roomCode, QString modifyDate);
    // "chat/last-read/update": the room's read marks after the report, in
    // the "lastreadinfo" form.
    virtual QCoro::Task<QList<korv::Json>> setChatLastRead(QString userCode, QString roomCode, QString lastRead);
};

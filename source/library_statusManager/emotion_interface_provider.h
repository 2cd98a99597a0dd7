#pragma once
// The reactions users put on chat messages ("MSG") and school meal articles
// ("SCH_MEAL"): held in memory (one entry per emotion code), stored in
// korv_emotionpool, fetched per room from the server and sent for the user.
// Bubbles read a message's summary; the provider notifies through changed().
#include <functional>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "lib_data/http_helpers/rest_result.h"
#include "models/chat_event.h"

class EMOTION_INTERFACE_PROVIDER : public QObject {
    Q_OBJECT
public:
    static EMOTION_INTERFACE_PROVIDER& instance();

    const QList<Emotion>& pool() const { return _pool; }
    // The rooms whose message reactions the last merge touched.
    const QSet<QString>& changedRooms() const { return _changedRooms; }

    // Reads korv_emotionpool until it once found rows.
    QCoro::Task<void> initEmotionPoolFromLocalDB();
    // The room's reactions changed since the newest one held; answers those.
    QCoro::Task<QList<Emotion>> getEmotionAsList(QString userCode, QString roomCode);
    void updateOrAdd(const QList<Emotion>& incoming);
    QCoro::Task<void> recordKorvEmotion(QList<Emotion> reactions);
    // The live "MSG" reactions of one message, in pool order.
    QList<Emotion> getList(const QString& roomCode, const QString& msgCode) const;
    // One group per expression in order of first use, with distinct codes and users.
    QList<EmotionGroup> getSummaryForMSG(const QString& roomCode, const QString& msgCode) const;
    bool hasReactionUsers(const QString& roomCode, const QString& msgCode) const;
    // Sends one reaction on a message ("insert", or "modify" with del_yn "Y"
    // to take one back); answers the server's rows after merging them.
    QCoro::Task<QList<Emotion>> setEmotionAsList(QString method, QString userCode, QString msgCode, QString emotionInfo,
                                                 QString roomCode, QString delYn = QStringLiteral("N"),
                                                 QString emotionCode = QString());
    // The meal view's heart: always "insert"; del_yn "Y" takes it back.
    QCoro::Task<QList<korv::Json>> setEmotion(QString userCode, QString articleCode, QString emotionInfo, QString delYn,
                                              QString emotionCode, QString originCode);
    // Logout: nothing of the account that left stays in memory.
    void clear();

    // The server routes; tests may replace them (empty: the REST client).
    std::function<QCoro::Task<korv::rest::Result<QList<korv::Json>>>(QString userCode, std::optional<korv::TimePoint> since,
                                                                     QString roomCode)>
        fetchRoom;

Q_SIGNALS:
    void changed();

private:
    EMOTION_INTERFACE_PROVIDER() = default;
    QCoro::Task<QList<Emotion>> send(QString method, QString userCode, QString parentType, QString parentCode,
                                     QString emotionInfo, QString delYn, QString emotionCode, QString originCode);
    QList<Emotion> takeAnswer(const QList<korv::Json>& rows);

    QList<Emotion> _pool;
    QList<Emotion> _loaded;
    QSet<QString> _changedRooms;
};

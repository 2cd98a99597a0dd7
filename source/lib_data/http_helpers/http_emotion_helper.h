#pragma once
// The REST client of reactions on messages and meal articles. Callers make
// one per use; it holds a plain request client (30 s, general lane) that does
// not feed the network budget.
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "lib_data/http_helpers/rest_request.h"
#include "lib_data/http_helpers/rest_result.h"

class HttpEmotionHelper {
public:
    HttpEmotionHelper();

    QString domain() const { return korv::rest::domain(); }
    const QString& getEmotionRoute() const { return _getEmotionRoute; }
    const QString& setEmotionRoute() const { return _setEmotionRoute; }

    // The room's message reactions changed since `since` (all without it),
    // each with "emotioninfo" decoded. A status other than 200 or a row that
    // does not decode fails the read: no reaction is taken from it.
    QCoro::Task<korv::rest::Result<QList<korv::Json>>> getEmotion(QString userCode,
                                                                  std::optional<korv::TimePoint> since,
                                                                  QString roomCode);
    // Writes one reaction and answers the rows the server holds after it;
    // nothing is sent without a user, parent or info.
    QCoro::Task<korv::rest::Result<QList<korv::Json>>> setEmotion(QString userCode, QString parentType,
                                                                  QString parentCode, QString emotionInfo,
                                                                  QString delYn, QString emotionCode, QString method,
                                                                  QString originCode);

    // Replaces each row's "emotioninfo" text by its JSON; throws
    // korv::rest::FormatError for a row that is not an object or whose info
    // is not JSON text.
    static QList<korv::Json> decodeReactionRows(const korv::Json& decoded);

private:
    korv::rest::ClientPtr _client;
    QString _getEmotionRoute = QStringLiteral("getemotion");
    QString _setEmotionRoute = QStringLiteral("setemotion");
};

#include "library_statusManager/emotion_interface_provider.h"

#include <algorithm>

#include "common/debug_log.h"
#include "lib_data/http_helpers/http_emotion_helper.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/async.h"

EMOTION_INTERFACE_PROVIDER& EMOTION_INTERFACE_PROVIDER::instance() {
    static auto* provider = new EMOTION_INTERFACE_PROVIDER();
    return *provider;
}

void EMOTION_INTERFACE_PROVIDER::clear() {
    const bool held = !_pool.isEmpty();
    _pool.clear();
    _loaded.clear();
    _changedRooms.clear();
    if (held) emit changed();
}

QCoro::Task<void> EMOTION_INTERFACE_PROVIDER::initEmotionPoolFromLocalDB() {
    if (!_loaded.isEmpty()) co_return;
    KorvDatabaseHelper::Rows rows;
    if (KorvDatabaseHelper* db = KORV_INTERFACE_PROVIDER::instance().databaseHelper()) {
        rows = co_await db->queryAllRows(QStringLiteral("korv_emotionpool"), QStringLiteral("code ASC"));
    }
    if (rows.empty()) co_return;
    try {
        QList<Emotion> loaded;
        for (const korv::Json& row : rows) {
            const auto data = row.find("data");
            if (data == row.end() || data->is_null()) continue;
            const std::string text = data->is_string() ? data->get<std::string>() : data->dump();
            loaded << Emotion::fromJson(korv::Json::parse(text));
        }
        std::stable_sort(loaded.begin(), loaded.end(),
                         [](const Emotion& a, const Emotion& b) { return a.modifydate < b.modifydate; });
        _loaded = loaded;
        _pool = loaded;
    } catch (const std::exception& e) {
        qaivDebugEMOTION(QStringLiteral("ERROR:  initEmotionPoolFromLocalDB(): ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<QList<Emotion>> EMOTION_INTERFACE_PROVIDER::getEmotionAsList(QString userCode, QString roomCode) {
    co_await initEmotionPoolFromLocalDB();
    std::optional<korv::TimePoint> since;
    if (!roomCode.isEmpty()) {
        for (const Emotion& e : std::as_const(_pool)) {
            if (e.isDeleted() || e.parenttype != QLatin1String("MSG") || e.origincode != roomCode) continue;
            if (!since || e.modifydate > *since) since = e.modifydate;
        }
    }
    korv::rest::Result<QList<korv::Json>> answer;
    if (fetchRoom) {
        answer = co_await fetchRoom(userCode, since, roomCode);
    } else {
        HttpEmotionHelper helper;
        answer = co_await helper.getEmotion(userCode, since, roomCode);
    }
    // A failed read gives no rows: nothing changes, listeners still hear.
    const QList<Emotion> fetched = takeAnswer(answer.ok() ? answer.value : QList<korv::Json>{});
    co_return fetched;
}

QList<Emotion> EMOTION_INTERFACE_PROVIDER::takeAnswer(const QList<korv::Json>& rows) {
    QList<Emotion> reactions;
    for (const korv::Json& row : rows) {
        try {
            reactions << Emotion::fromJson(row);
        } catch (const std::exception& e) {
            qaivDebugEMOTION(QStringLiteral("ERROR: reaction row skipped: ") + QString::fromUtf8(e.what()));
        }
    }
    updateOrAdd(reactions);
    if (!reactions.isEmpty()) korv::runDetached(recordKorvEmotion(reactions), "recordKorvEmotion");
    return reactions;
}

void EMOTION_INTERFACE_PROVIDER::updateOrAdd(const QList<Emotion>& incoming) {
    for (const Emotion& e : incoming) {
        auto held = std::find_if(_pool.begin(), _pool.end(),
                                 [&](const Emotion& p) { return p.emotioncode == e.emotioncode; });
        if (held != _pool.end()) {
            held->setValue(e);
        } else {
            _pool << e;
        }
    }
    QSet<QString> rooms;
    for (const Emotion& e : incoming) {
        if (e.parenttype == QLatin1String("MSG") && !e.origincode.isEmpty()) rooms.insert(e.origincode);
    }
    _changedRooms = rooms;
    emit changed();
}

QCoro::Task<void> EMOTION_INTERFACE_PROVIDER::recordKorvEmotion(QList<Emotion> reactions) {
    if (reactions.isEmpty()) co_return;
    KorvDatabaseHelper* db = KORV_INTERFACE_PROVIDER::instance().databaseHelper();
    if (!db || KORV_INTERFACE_PROVIDER::instance().isSubWindow()) co_return;
    KorvDatabaseHelper::Rows rows;
    for (const Emotion& e : std::as_const(reactions)) {
        rows.push_back(korv::Json{{"code", KorvDatabaseHelper::storedKeyOf(e.emotioncode)}, {"data", e.toJson().dump()}});
    }
    co_await db->upsertBatchRawSQL(QStringLiteral("recordKorvEmotion.upsertBatchRawSQL(null)"), std::move(rows),
                                   QStringLiteral("korv_emotionpool"), QStringLiteral("code"));
}

QList<Emotion> EMOTION_INTERFACE_PROVIDER::getList(const QString& roomCode, const QString& msgCode) const {
    QList<Emotion> out;
    for (const Emotion& e : _pool) {
        if (e.delYn == QLatin1String("N") && e.parenttype == QLatin1String("MSG") && e.origincode == roomCode &&
            e.parentcode == msgCode) {
            out << e;
        }
    }
    return out;
}

QList<EmotionGroup> EMOTION_INTERFACE_PROVIDER::getSummaryForMSG(const QString& roomCode, const QString& msgCode) const {
    QList<EmotionGroup> groups;
    for (const Emotion& e : getList(roomCode, msgCode)) {
        for (const korv::Json& info : e.emotioninfo) {
            const auto it = info.is_object() ? info.find("expression") : info.end();
            const QString expression =
                it != info.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
            if (expression.isEmpty()) continue;
            auto group = std::find_if(groups.begin(), groups.end(),
                                      [&](const EmotionGroup& g) { return g.expression == expression; });
            if (group == groups.end()) {
                EmotionGroup fresh;
                fresh.expression = expression;
                groups << fresh;
                group = groups.end() - 1;
            }
            if (!group->usercodes.contains(e.usercode)) group->usercodes << e.usercode;
            if (!group->emotioncodes.contains(e.emotioncode)) group->emotioncodes << e.emotioncode;
        }
    }
    return groups;
}

bool EMOTION_INTERFACE_PROVIDER::hasReactionUsers(const QString& roomCode, const QString& msgCode) const {
    const QList<EmotionGroup> groups = getSummaryForMSG(roomCode, msgCode);
    return std::any_of(groups.begin(), groups.end(), [](const EmotionGroup& g) { return !g.usercodes.isEmpty(); });
}

QCoro::Task<QList<Emotion>> EMOTION_INTERFACE_PROVIDER::send(QString method, QString userCode, QString parentType,
                                                             QString parentCode, QString emotionInfo, QString delYn,
                                                             QString emotionCode, QString originCode) {
    HttpEmotionHelper helper;
    const korv::rest::Result<QList<korv::Json>> answer = co_await helper.setEmotion(
        userCode, parentType, parentCode, emotionInfo, delYn, emotionCode, method, originCode);
    co_return takeAnswer(answer.ok() ? answer.value : QList<korv::Json>{});
}

QCoro::Task<QList<Emotion>> EMOTION_INTERFACE_PROVIDER::setEmotionAsList(QString method, QString userCode,
                                                                         QString msgCode, QString emotionInfo,
                                                                         QString roomCode, QString delYn,
                                                                         QString emotionCode) {
    const QString parentType = QStringLiteral("MSG");
    co_return co_await send(method, userCode, parentType, msgCode, emotionInfo, delYn, emotionCode, roomCode);
}

QCoro::Task<QList<korv::Json>> EMOTION_INTERFACE_PROVIDER::setEmotion(QString userCode, QString articleCode,
                                                                      QString emotionInfo, QString delYn,
                                                                      QString emotionCode, QString originCode) {
    const QString method = QStringLiteral("insert");
    const QString parentType = QStringLiteral("SCH_MEAL");
    const QList<Emotion> reactions =
        co_await send(method, userCode, parentType, articleCode, emotionInfo, delYn, emotionCode, originCode);
    QList<korv::Json> out;
    for (const Emotion& e : reactions) out << e.toJson();
    co_return out;
}

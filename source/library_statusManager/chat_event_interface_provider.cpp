#include "library_statusManager/chat_event_interface_provider.h"

#include <algorithm>

#include <QDateTime>
#include <QHash>

#include "common/debug_log.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/message_pool.h"

CHAT_EVENT_INTERFACE_PROVIDER& CHAT_EVENT_INTERFACE_PROVIDER::instance() {
    static auto* provider = new CHAT_EVENT_INTERFACE_PROVIDER();
    return *provider;
}

void CHAT_EVENT_INTERFACE_PROVIDER::updateOrAdd(const QList<ChatEvent>& events) {
    _touchedRooms.clear();
    for (const ChatEvent& e : events) {
        _touchedRooms.insert(e.roomCode);
        auto held = std::find_if(_events.begin(), _events.end(),
                                 [&e](const ChatEvent& h) { return h.chatNo == e.chatNo; });
        if (held == _events.end()) {
            _events << e;
        } else if (e.no && !held->no) {
            *held = e;
        } else if (!e.no && held->no) {
            continue;
        } else if (e.insertDate >= held->insertDate) {
            *held = e;
        }
    }
    std::stable_sort(_events.begin(), _events.end(),
                     [](const ChatEvent& a, const ChatEvent& b) { return a.insertDate < b.insertDate; });
    Q_EMIT changed();
}

QCoro::Task<bool> CHAT_EVENT_INTERFACE_PROVIDER::recordChatEvents(QList<ChatEvent> events, QString label) {
    Q_UNUSED(label);
    if (KORV_INTERFACE_PROVIDER::instance().isSubWindow() || events.isEmpty()) co_return true;
    try {
        KorvDatabaseHelper::Rows rows;
        const std::string now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString();
        for (const ChatEvent& e : events) {
            rows.push_back(korv::Json{{"code", e.chatNo.toStdString()},
                                      {"data", e.toJson().dump()},
                                      {"updated_at", now}});
        }
        co_return co_await KorvDatabaseHelper::instance().upsertBatchRawSQL(QStringLiteral("recordChatEvents"), rows,
                                                                          QStringLiteral("korv_chateventpool"),
                                                                          QStringLiteral("code"));
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("ERROR: recordChatEvents(): ") + QString::fromUtf8(e.what()));
    }
    co_return false;
}

void CHAT_EVENT_INTERFACE_PROVIDER::clear() {
    _events.clear();
    _touchedRooms.clear();
}

void CHAT_EVENT_INTERFACE_PROVIDER::applyTo(const QList<ChatMessagePtr>& messages) {
    if (_events.isEmpty() || messages.isEmpty()) return;
    QHash<QString, QList<korv::Json>> byCode;
    for (const ChatEvent& e : std::as_const(_events)) byCode[e.chatNo] << e.toJson();
    for (const ChatMessagePtr& m : messages) {
        const auto it = byCode.constFind(m->msgcode);
        if (it != byCode.cend()) m->applyChatEvents(*it);
    }
}

QCoro::Task<void> CHAT_EVENT_INTERFACE_PROVIDER::applyChatEventsToMessagePool() {
    applyTo(KORV_INTERFACE_PROVIDER::instance().chatMessagePool().list());
    co_return;
}

QCoro::Task<void> CHAT_EVENT_INTERFACE_PROVIDER::applyChatEventsToRoomMessages(QString roomCode,
                                                                             QList<ChatMessagePtr> messages) {
    QList<ChatMessagePtr> targets = messages;
    const MessagePool& pool = KORV_INTERFACE_PROVIDER::instance().chatMessagePool();
    for (const ChatMessagePtr& m : messages) {
        const ChatMessagePtr pooled = pool.find(m->msgcode);
        if (pooled && pooled != m && pooled->roomcode == roomCode) targets << pooled;
    }
    applyTo(targets);
    co_return;
}

QCoro::Task<void> CHAT_EVENT_INTERFACE_PROVIDER::removeEventsForRoom(QString roomCode) {
    QStringList codes;
    for (const ChatEvent& e : std::as_const(_events)) {
        if (e.roomCode == roomCode && e.no) codes << QString::number(*e.no);
    }
    const qsizetype before = _events.size();
    _events.erase(std::remove_if(_events.begin(), _events.end(),
                                 [&](const ChatEvent& e) { return e.roomCode == roomCode; }),
                  _events.end());
    if (_events.size() == before) co_return;
    if (KorvDatabaseHelper* db = KORV_INTERFACE_PROVIDER::instance().databaseHelper()) {
        for (const QString& code : std::as_const(codes)) {
            co_await db->deleteRecord(QStringLiteral("korv_chateventpool"), QStringLiteral("code"),
                                      korv::Json(code.toStdString()));
        }
    }
    Q_EMIT changed();
}

QCoro::Task<void> CHAT_EVENT_INTERFACE_PROVIDER::fetchAndApplyNewChatEvents(bool fromSignal) {
    if (_fetcher) co_await _fetcher(fromSignal);
}

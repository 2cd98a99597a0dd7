#include "library_statusManager/chat_event_interface_provider.h"

#include <algorithm>

#include <QDateTime>
#include <QHash>

#include "common/debug_log.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/chat_event_provider_p.h"
#include "library_statusManager/chat_events_watermark_store.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/message_pool.h"
#include "lib_data/chat_sync/room_paging.h"

namespace chat_event_store_detail {

KORV_INTERFACE_PROVIDER& eventSession() {
    return KORV_INTERFACE_PROVIDER::instance();
}

QList<korv::Json> mapsOf(const QList<ChatEvent>& events) {
    QList<korv::Json> out;
    out.reserve(events.size());
    for (const ChatEvent& e : events) out << e.toJson();
    return out;
}

// Event maps by the text of their "CHAT_NO", in list order.
QHash<QString, QList<korv::Json>> groupByChatNo(const QList<korv::Json>& maps) {
    QHash<QString, QList<korv::Json>> out;
    for (const korv::Json& m : maps) {
        const auto it = m.find("CHAT_NO");
        if (it == m.end()) continue;
        out[it->is_string() ? QString::fromStdString(it->get<std::string>())
                            : QString::fromStdString(it->dump())]
            << m;
    }
    return out;
}

QList<ChatEvent> oldestFirst(QList<ChatEvent> events) {
    std::stable_sort(events.begin(), events.end(), [](const ChatEvent& a, const ChatEvent& b) {
        return a.insertDate < b.insertDate;
    });
    return events;
}

}  // namespace chat_event_store_detail

CHAT_EVENT_INTERFACE_PROVIDER& CHAT_EVENT_INTERFACE_PROVIDER::instance() {
    static auto* provider = new CHAT_EVENT_INTERFACE_PROVIDER();
    return *provider;
}

void CHAT_EVENT_INTERFACE_PROVIDER::notifyChanged(QSet<QString> rooms) {
    changedRoomCodes = std::move(rooms);
    Q_EMIT changed();
}

void CHAT_EVENT_INTERFACE_PROVIDER::updateOrAdd(const QList<ChatEvent>& events) {
    QSet<QString> rooms;
    for (const ChatEvent& e : events) {
        if (!e.roomCode.isEmpty()) rooms.insert(e.roomCode);
        auto held = std::find_if(chatEventPool.begin(), chatEventPool.end(),
                                 [&e](const ChatEvent& h) { return h.chatNo == e.chatNo; });
        if (held == chatEventPool.end()) {
            chatEventPool << e;
        } else if (e.no && !held->no) {
            *held = e;
        } else if (!e.no && held->no) {
            continue;
        } else if (e.insertDate >= held->insertDate) {
            *held = e;
        }
    }
    std::stable_sort(
        chatEventPool.begin(), chatEventPool.end(),
        [](const ChatEvent& a, const ChatEvent& b) { return a.insertDate > b.insertDate; });
    notifyChanged(std::move(rooms));
}

QList<korv::Json> CHAT_EVENT_INTERFACE_PROVIDER::getAllEventsAsMap() const {
    return chat_event_store_detail::mapsOf(chatEventPool);
}

QList<ChatEvent> CHAT_EVENT_INTERFACE_PROVIDER::getEventsForRoom(const QString& roomCode) const {
    QList<ChatEvent> out;
    for (const ChatEvent& e : chatEventPool) {
        if (e.roomCode == roomCode) out << e;
    }
    return chat_event_store_detail::oldestFirst(std::move(out));
}

QList<ChatEvent> CHAT_EVENT_INTERFACE_PROVIDER::getEventsForMessage(const QString& msgCode) const {
    QList<ChatEvent> out;
    for (const ChatEvent& e : chatEventPool) {
        if (e.chatNo == msgCode) out << e;
    }
    return chat_event_store_detail::oldestFirst(std::move(out));
}

bool CHAT_EVENT_INTERFACE_PROVIDER::hasEventForMsgCode(const QString& msgCode) const {
    if (msgCode.isEmpty()) return false;
    return std::any_of(chatEventPool.cbegin(), chatEventPool.cend(),
                       [&msgCode](const ChatEvent& e) { return e.chatNo == msgCode; });
}

QCoro::Task<void> CHAT_EVENT_INTERFACE_PROVIDER::removeEventsForRoom(QString roomCode) {
    QStringList codes;
    for (const ChatEvent& e : std::as_const(chatEventPool)) {
        if (e.roomCode == roomCode) codes << e.chatNo;
    }
    if (codes.isEmpty()) co_return;
    chatEventPool.erase(std::remove_if(chatEventPool.begin(), chatEventPool.end(),
                                       [&](const ChatEvent& e) { return e.roomCode == roomCode; }),
                        chatEventPool.end());
    // Rows are keyed by the message code, not by the event's number.
    if (KorvDatabaseHelper* db = chat_event_store_detail::eventSession().databaseHelper()) {
        for (const QString& code : std::as_const(codes)) {
            co_await db->deleteRecord(QStringLiteral("korv_chateventpool"), QStringLiteral("code"),
                                      korv::Json(code.toStdString()));
        }
    }
    notifyChanged({roomCode});
}

QCoro::Task<void> CHAT_EVENT_INTERFACE_PROVIDER::initChatEventPoolFromLocalDB() {
    // Once the table was read, the held list is kept in step with it (rows
    // are written and removed with the list); it is read again after clear().
    if (_tableLoaded) {
        notifyChanged({});
        co_return;
    }
    try {
        KorvDatabaseHelper::Rows rows;
        try {
            if (KorvDatabaseHelper* db = chat_event_store_detail::eventSession().databaseHelper()) {
                rows = co_await db->queryAllRows(QStringLiteral("korv_chateventpool"),
                                                 QStringLiteral("updated_at DESC"));
                _tableLoaded = true;
            }
        } catch (const std::exception& e) {
            qaivDebugPrint(
                QStringLiteral("ERROR: initChatEventPoolFromLocalDB() 테이블 조회 실패: ") +
                QString::fromUtf8(e.what()));
            rows.clear();
        }
        if (!rows.empty()) {
            QList<ChatEvent> loaded;
            int index = 0;
            for (const korv::Json& row : rows) {
                const auto data = row.find("data");
                if (data == row.end() || data->is_null()) continue;
                try {
                    const std::string text =
                        data->is_string() ? data->get<std::string>() : data->dump();
                    loaded << ChatEvent::fromJson(korv::Json::parse(text));
                } catch (const std::exception& e) {
                    qaivDebugCHAT_EVENT(QStringLiteral("ERROR: 이벤트[") + QString::number(index) +
                                        QStringLiteral("] 파싱 실패: ") +
                                        QString::fromUtf8(e.what()));
                }
                ++index;
            }
            chatEventPool = std::move(loaded);
        }
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("ERROR: initChatEventPoolFromLocalDB(): ") +
                       QString::fromUtf8(e.what()));
    }
    notifyChanged({});
}

QList<ChatMessagePtr> chat_event_store_detail::applyToPool(const QList<ChatEvent>& events,
                                                           bool onlyShownChanges) {
    // What a message looks like on screen, to tell whether applying changed it.
    const auto shown = [](const ChatMessage& m) {
        const auto flag = [](bool b) {
            return b ? QStringLiteral("true") : QStringLiteral("false");
        };
        return flag(m.isEdited) + QLatin1Char('_') + flag(m.isDeleted) + QLatin1Char('_') +
               flag(m.isProtected) + QLatin1Char('_') + m.message();
    };
    const QHash<QString, QList<korv::Json>> byCode =
        chat_event_store_detail::groupByChatNo(chat_event_store_detail::mapsOf(events));
    // The pool holds one entry per code: look each event's message up by its code.
    const MessagePool& pool = chat_event_store_detail::eventSession().chatMessagePool();
    QList<ChatMessagePtr> out;
    for (auto it = byCode.cbegin(); it != byCode.cend(); ++it) {
        const ChatMessagePtr m = pool.find(it.key());
        if (!m) continue;
        const QString before = onlyShownChanges ? shown(*m) : QString();
        m->applyChatEvents(*it);
        if (!onlyShownChanges || shown(*m) != before) out << m;
    }
    // Written in code order, as the pool keeps them.
    std::sort(out.begin(), out.end(), [](const ChatMessagePtr& a, const ChatMessagePtr& b) {
        return msgCodeInt(*a) < msgCodeInt(*b);
    });
    return out;
}

QCoro::Task<void> CHAT_EVENT_INTERFACE_PROVIDER::applyChatEventsToMessagePool() {
    const QList<ChatMessagePtr> touched =
        chat_event_store_detail::applyToPool(chatEventPool, false);
    if (!touched.isEmpty())
        co_await recordChatMessages(touched, QStringLiteral("applyChatEventsToMessagePool"));
}

QCoro::Task<void> CHAT_EVENT_INTERFACE_PROVIDER::applyChatEventsToRoomMessages(
    QString roomCode, QList<ChatMessagePtr> messages) {
    const QHash<QString, QList<korv::Json>> byCode = chat_event_store_detail::groupByChatNo(
        chat_event_store_detail::mapsOf(getEventsForRoom(roomCode)));
    QList<ChatMessagePtr> changedMessages;
    for (const ChatMessagePtr& m : std::as_const(messages)) {
        const auto it = byCode.constFind(m->msgcode);
        if (it == byCode.cend()) continue;
        const QString shown = m->message();
        const bool wasProtected = m->isProtected;
        const bool wasDeleted = m->isDeleted;
        m->applyChatEvents(*it);
        // An edit mark alone is not a change the screens show.
        if (m->message() != shown || m->isProtected != wasProtected || m->isDeleted != wasDeleted) {
            changedMessages << m;
        }
    }
    if (changedMessages.isEmpty()) co_return;
    // The pool's own entry of a changed message, when the caller held another copy.
    const MessagePool& pool = chat_event_store_detail::eventSession().chatMessagePool();
    QSet<const ChatMessage*> taken;
    for (const ChatMessagePtr& m : std::as_const(changedMessages)) taken.insert(m.get());
    QList<ChatMessagePtr> copies;
    for (const ChatMessagePtr& m : std::as_const(changedMessages)) {
        const ChatMessagePtr p = pool.find(m->msgcode);
        if (!p || taken.contains(p.get())) continue;
        taken.insert(p.get());
        p->applyChatEvents(byCode.value(p->msgcode));
        copies << p;
    }
    co_await recordChatMessages(changedMessages + copies,
                                QStringLiteral("applyChatEventsToRoomMessages"));
}

void CHAT_EVENT_INTERFACE_PROVIDER::clear() {
    chatEventPool.clear();
    _tableLoaded = false;
    verifiedEventCounts.clear();
    resetGlobalEventSyncState();
    korv::runDetached(chatEventsWatermarkStore().clear(), "chat events watermark clear");
}

// ------------------------------------------------------------------ rows

QCoro::Task<bool> CHAT_EVENT_INTERFACE_PROVIDER::recordChatEvents(QList<ChatEvent> events,
                                                                  QString source) {
    if (events.isEmpty()) co_return true;
    if (chat_event_store_detail::eventSession().isSubWindow()) co_return true;
    try {
        KorvDatabaseHelper* db = chat_event_store_detail::eventSession().databaseHelper();
        if (!db) co_return false;
        // The storage wrapper binds every value: event texts never reach the SQL text.
        KorvDatabaseHelper::Rows rows;
        rows.reserve(static_cast<size_t>(events.size()));
        const std::string updatedAt = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toStdString();
        for (const ChatEvent& e : std::as_const(events)) {
            rows.push_back(korv::Json{{"code", e.chatNo.toStdString()}, {"data", e.toJson().dump()}, {"updated_at", updatedAt}});
        }
        co_return co_await db->upsertBatchRawSQL(
            QStringLiteral("recordChatEvents(") + source +
                QStringLiteral("개 이벤트 - 최신 상태만)"),
            std::move(rows), QStringLiteral("korv_chateventpool"), QStringLiteral("code"));
    } catch (const std::exception& e) {
        qaivDebugCHAT_EVENT(QStringLiteral("ERROR: recordChatEvents(): ") +
                            QString::fromUtf8(e.what()));
    }
    co_return false;
}

QCoro::Task<void> CHAT_EVENT_INTERFACE_PROVIDER::recordChatMessages(QList<ChatMessagePtr> messages,
                                                                    QString source) {
    if (messages.isEmpty() || chat_event_store_detail::eventSession().isSubWindow()) co_return;
    try {
        // The message table's one writer (bound values, blocked senders and
        // temporary codes handled there).
        co_await recordMessege(std::move(messages), QStringLiteral("recordChatMessages(") + source +
                                                        QStringLiteral("개 메시지)"));
    } catch (const std::exception& e) {
        qaivDebugCHAT_EVENT(QStringLiteral("ERROR: recordChatMessages(): ") +
                            QString::fromUtf8(e.what()));
    }
}

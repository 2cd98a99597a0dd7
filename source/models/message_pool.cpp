#include "models/message_pool.h"

#include <algorithm>

#include "common/debug_log.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/chat_sync/message_sync_cursor.h"
#include "lib_data/chat_sync/room_paging.h"
#include "lib_data/http_helpers/http_chat_helper.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/chat_sync_scope.h"
#include "models/korv_chat_data.h"
#include "models/models_p.h"
#include "models/pii_backfill.h"
#include "models/room_hole.h"

using korv::Json;

// ------------------------------------------------------------------ the pool

QSet<QString> MessagePool::codes() const {
    QSet<QString> out;
    out.reserve(_byCode.size());
    for (auto it = _byCode.cbegin(); it != _byCode.cend(); ++it) out.insert(it.key());
    return out;
}

void MessagePool::indexAdd(const ChatMessagePtr& m) {
    _byCode.insert(m->msgcode, m);
    _byRoom[m->roomcode].append(m);
    _indexedRoom.insert(m.get(), m->roomcode);
}

void MessagePool::indexRemove(const ChatMessagePtr& m) {
    const auto found = _byCode.find(m->msgcode);
    if (found != _byCode.end() && *found == m) _byCode.erase(found);
    const QString room = _indexedRoom.take(m.get());
    auto r = _byRoom.find(room);
    if (r != _byRoom.end()) {
        r->removeOne(m);
        if (r->isEmpty()) _byRoom.erase(r);
    }
}

bool MessagePool::append(const ChatMessagePtr& message) {
    if (!message || _byCode.contains(message->msgcode)) return false;
    _list.append(message);
    indexAdd(message);
    return true;
}

void MessagePool::replaceAll(QList<ChatMessagePtr> messages) {
    clear();
    _list.reserve(messages.size());
    _byCode.reserve(messages.size());
    for (ChatMessagePtr& m : messages) append(m);
}

void MessagePool::insertSorted(QList<ChatMessagePtr> additions) {
    QList<ChatMessagePtr> fresh;
    fresh.reserve(additions.size());
    for (const ChatMessagePtr& m : additions) {
        if (!m || _byCode.contains(m->msgcode)) continue;
        indexAdd(m);
        fresh << m;
    }
    insertSortedByCode(_list, std::move(fresh),
                       [](const ChatMessage& m) { return isTemporaryMessageCode(m.msgcode); });
}

int MessagePool::removeCodes(const QSet<QString>& codes) {
    if (codes.isEmpty()) return 0;
    const qsizetype before = _list.size();
    _list.erase(std::remove_if(_list.begin(), _list.end(),
                               [&](const ChatMessagePtr& m) {
                                   if (!codes.contains(m->msgcode)) return false;
                                   indexRemove(m);
                                   return true;
                               }),
                _list.end());
    return static_cast<int>(before - _list.size());
}

int MessagePool::removeRoom(const QString& room) {
    QSet<const ChatMessage*> members;
    for (const ChatMessagePtr& m : _byRoom.value(room)) members.insert(m.get());
    const qsizetype before = _list.size();
    _list.erase(std::remove_if(_list.begin(), _list.end(),
                               [&](const ChatMessagePtr& m) {
                                   if (!members.contains(m.get()) && m->roomcode != room) return false;
                                   indexRemove(m);
                                   return true;
                               }),
                _list.end());
    return static_cast<int>(before - _list.size());
}

void MessagePool::rekey(const ChatMessagePtr& message, const QString& oldCode) {
    const auto found = _byCode.find(oldCode);
    if (found == _byCode.end() || *found != message) return;
    _byCode.erase(found);
    _byCode.insert(message->msgcode, message);
}

void MessagePool::clear() {
    _list.clear();
    _byCode.clear();
    _byRoom.clear();
    _indexedRoom.clear();
}

QList<ChatMessagePtr> MessagePool::roomMessages(const QString& room) const { return _byRoom.value(room); }

qint64 MessagePool::newestConfirmedCode(const QString& room) const {
    qint64 newest = 0;
    const auto it = _byRoom.constFind(room);
    if (it == _byRoom.cend()) return 0;
    for (const ChatMessagePtr& m : *it) {
        if (isTemporaryMessageCode(m->msgcode)) continue;
        newest = std::max(newest, msgCodeInt(*m));
    }
    return newest;
}

// ------------------------------------------------------------------ module state

std::vector<Json>& rowsChatmessages() {
    static std::vector<Json> rows;
    return rows;
}

namespace {

message_pool_detail::Recorder& recorder() {
    static message_pool_detail::Recorder r;
    return r;
}

using models_detail::provider;

// Chat contexts by room code (first context that is not deleted), built once per call.
QHash<QString, KorvChatDataPtr> chatContextsByRoom() {
    QHash<QString, KorvChatDataPtr> byRoom;
    for (const KorvChatDataPtr& cd : provider().getAllChatData()) {
        const RoomMainPtr& room = cd->heldRoomInfo();
        if (room && !room->isDeleted && !byRoom.contains(room->roomcode)) byRoom.insert(room->roomcode, cd);
    }
    return byRoom;
}

Json messageRow(const ChatMessage& m) {
    bool ok = false;
    const qint64 code = m.msgcode.toLongLong(&ok);
    const Json data = m.toJson();
    const auto type = data.find("type");
    return Json{{"msgcode", ok ? Json(code) : Json(m.msgcode.toStdString())},
                {"roomcode", m.roomcode.toStdString()},
                {"type", type != data.end() ? *type : Json("")},
                {"data", data.dump()}};
}

}  // namespace

void message_pool_detail::setRecorder(Recorder r) { recorder() = std::move(r); }

// ------------------------------------------------------------------ writing rows

QCoro::Task<bool> recordMessegeInPlace(QList<ChatMessagePtr>& messages, QString tag, bool isLoginTime) {
    if (provider().isSubWindow()) co_return false;
    if (auto& r = recorder()) co_return co_await r(messages, std::move(tag), isLoginTime);
    const LocalDataFence fence;
    const QSet<QString> pooled = provider().chatMessagePool().codes();
    const QString me = provider().loginUserInfo().userCode;

    KorvDatabaseHelper::Rows inserts;
    KorvDatabaseHelper::Rows updates;
    QList<QPair<QString, QString>> removals;  // code, room
    int temporary = 0;
    for (const ChatMessagePtr& m : std::as_const(messages)) {
        if (m->isBlocked && m->usercode != me) {
            removals.append({m->msgcode, m->roomcode});
            continue;
        }
        // The key column is an integer: a code the server has not given yet
        // cannot be stored, and would fail the rows written with it.
        bool numeric = false;
        m->msgcode.toLongLong(&numeric);
        if (!numeric) {
            ++temporary;
            continue;
        }
        (pooled.contains(m->msgcode) ? updates : inserts).push_back(messageRow(*m));
    }
    if (temporary > 0) {
        qaivDebugCHATMSG(QStringLiteral("recordMessege(") + tag + QStringLiteral(") 임시 코드 ") +
                         QString::number(temporary) + QStringLiteral("건은 저장하지 않음"));
    }

    KorvDatabaseHelper* db = provider().databaseHelper();
    if (!removals.isEmpty()) {
        QSet<QString> codes;
        for (const auto& [code, room] : removals) codes.insert(code);
        messages.erase(std::remove_if(messages.begin(), messages.end(),
                                      [&](const ChatMessagePtr& m) { return codes.contains(m->msgcode); }),
                       messages.end());
        provider().chatMessagePool().removeCodes(codes);
        const QHash<QString, KorvChatDataPtr> contexts = chatContextsByRoom();
        for (const auto& [code, room] : removals) {
            if (fence.stale()) co_return false;
            if (const KorvChatDataPtr cd = contexts.value(room)) {
                cd->messages.erase(std::remove_if(cd->messages.begin(), cd->messages.end(),
                                                  [&](const ChatMessagePtr& m) { return m->msgcode == code; }),
                                   cd->messages.end());
            }
            if (db) {
                bool ok = false;
                const qint64 numeric = code.toLongLong(&ok);
                const Json key = ok ? Json(numeric) : Json(code.toStdString());
                co_await db->deleteRecord(QStringLiteral("korv_messagepool"), QStringLiteral("msgcode"), key);
            }
        }
    }

    if (inserts.empty() && updates.empty()) co_return true;
    if (!db || fence.stale()) co_return false;
    KorvChunkOptions options;
    options.epoch = fence.epoch();
    options.isLoginTime = isLoginTime;
    options.message = korv_localization::getLocalizedLabel(QStringLiteral("chat_saving_messages"));
    bool result = true;
    if (!inserts.empty()) {
        result = co_await db->insertBatchInChunks(
            QStringLiteral("korv_messagepool"), QStringLiteral("msgcode"), std::move(inserts),
            QStringLiteral("ChatMessage.recordMessege.insert_rows(") + tag + QLatin1Char(')'), false, options);
    }
    if (!updates.empty()) {
        const bool ok = co_await db->insertBatchInChunks(
            QStringLiteral("korv_messagepool"), QStringLiteral("msgcode"), std::move(updates),
            QStringLiteral("ChatMessage.recordMessege.update_rows(") + tag + QLatin1Char(')'), true, options);
        if (!ok) result = false;
    }
    co_return result;
}

QCoro::Task<bool> recordMessege(QList<ChatMessagePtr> messages, QString tag, bool isLoginTime) {
    co_return co_await recordMessegeInPlace(messages, std::move(tag), isLoginTime);
}

// ------------------------------------------------------------------ loading

QList<ChatMessagePtr> parseChatMessages(const std::vector<Json>& rows) {
    QList<ChatMessagePtr> out;
    out.reserve(static_cast<qsizetype>(rows.size()));
    int skipped = 0;
    for (const Json& row : rows) {
        const auto data = row.find("data");
        if (data == row.end() || data->is_null()) continue;
        try {
            if (!data->is_string()) throw std::runtime_error("data is not text");
            const std::string& text = data->get_ref<const std::string&>();
            const Json map = Json::parse(text);
            if (!map.is_object()) throw std::runtime_error("data is not a JSON object");
            out << std::make_shared<ChatMessage>(ChatMessage::fromJson(map));
        } catch (const std::exception& e) {
            ++skipped;
            const auto code = row.find("msgcode");
            qaivDebugCHATMSG(QStringLiteral("parseChatMessages: 읽을 수 없는 행 건너뜀 msgcode=") +
                             (code != row.end() ? QString::fromStdString(code->dump()) : QStringLiteral("?")) +
                             QStringLiteral(": ") + QString::fromUtf8(e.what()));
        }
    }
    if (skipped > 0) {
        qaivDebugCHATMSG(QStringLiteral("parseChatMessages: ") + QString::number(skipped) +
                         QStringLiteral("행 건너뜀"));
    }
    return out;
}

QCoro::Task<QString> loadChatMessagesFromLocalDB(int gap) {
    MessagePool& pool = provider().chatMessagePool();
    const bool wasEmpty = pool.isEmpty();
    if (wasEmpty) {
        KorvDatabaseHelper* db = provider().databaseHelper();
        // No co_await inside ?: here: g++ 12 miscompiles it.
        std::vector<Json> rows;
        if (db) rows = co_await db->queryAllRows(QStringLiteral("korv_messagepool"), QStringLiteral("msgcode ASC"));
        rowsChatmessages() = std::move(rows);
    }
    if (wasEmpty && !rowsChatmessages().empty()) {
        QList<ChatMessagePtr> parsed = parseChatMessages(rowsChatmessages());
        std::stable_sort(parsed.begin(), parsed.end(),
                         [](const ChatMessagePtr& a, const ChatMessagePtr& b) { return msgCodeInt(*a) < msgCodeInt(*b); });
        if (pool.isEmpty()) {
            pool.replaceAll(std::move(parsed));
        } else {
            // Messages pooled while the table was read are the objects others
            // already hold: they stay, the stored rows fill in around them.
            pool.insertSorted(std::move(parsed));
        }
        co_await CHAT_EVENT_INTERFACE_PROVIDER::instance().applyChatEventsToMessagePool();
        _scheduleColdStartPiiBackfill();
    }
    QStringList codes;
    codes.reserve(pool.size());
    for (const ChatMessagePtr& m : pool.list()) codes << m->msgcode;
    co_return deriveSyncCursor(codes, gap);
}

// ------------------------------------------------------------------ transfer and lookups

void messagePoolTransfer(const QList<ChatMessagePtr>& messages, QSet<QString>& poolCodes) {
    if (messages.isEmpty()) return;
    MessagePool& pool = provider().chatMessagePool();
    const QHash<QString, KorvChatDataPtr> contexts = chatContextsByRoom();
    QHash<KorvChatData*, QSet<QString>> roomCodes;
    for (const ChatMessagePtr& m : messages) {
        if (!poolCodes.contains(m->msgcode)) {
            pool.append(m);
            poolCodes.insert(m->msgcode);
            const KorvChatDataPtr cd = contexts.value(m->roomcode);
            if (!cd) continue;
            auto codes = roomCodes.find(cd.get());
            if (codes == roomCodes.end()) {
                QSet<QString> held;
                for (const ChatMessagePtr& x : cd->messages) held.insert(x->msgcode);
                codes = roomCodes.insert(cd.get(), held);
            }
            if (!codes->contains(m->msgcode)) {
                cd->messages.append(m);
                codes->insert(m->msgcode);
            }
        } else if (const ChatMessagePtr pooled = pool.find(m->msgcode); pooled && pooled != m) {
            pooled->setData(*m);
        }
    }
}

QList<QList<ChatMessagePtr>> chatMessageGroupByRoomCode(const QList<ChatMessagePtr>& messages) {
    QList<QList<ChatMessagePtr>> groups;
    QHash<QString, qsizetype> index;
    for (const ChatMessagePtr& m : messages) {
        auto it = index.constFind(m->roomcode);
        if (it == index.cend()) {
            it = index.insert(m->roomcode, groups.size());
            groups.append(QList<ChatMessagePtr>{});
        }
        groups[*it].append(m);
    }
    return groups;
}

int unreadCountForChatMessage(const ChatMessage& message) {
    const KorvChatDataPtr cd = provider().getChatDataByRoomCode(message.roomcode, false);
    if (!cd) return 0;
    return cd->getRoomInfo()->unreadCountForMessage(message.msgcode, message.usercode);
}

QStringList unreadersForChatMessage(const ChatMessage& message) {
    const KorvChatDataPtr cd = provider().getChatDataByRoomCode(message.roomcode, false);
    if (!cd) return {};
    return cd->getRoomInfo()->unreadersForMessage(message.msgcode, message.usercode);
}

QCoro::Task<QList<korv::Json>> setChatArticle(QString roomcode, QString usercode, QString msgcode,
                                              QString articlecode, QString state) {
    auto client = HttpChatHelper::create();
    co_return co_await client->setChatArticle(roomcode, usercode, msgcode, articlecode, state);
}

QCoro::Task<void> onRoomLocalRowsRemoved(QString roomcode, QString joinDate) {
    const std::optional<ChatSyncScope> scope = co_await currentChatSyncScope();
    if (!scope) co_return;
    const bool changed = co_await joinBoundaryBook().noteBoundary(*scope, roomcode, joinDate);
    if (!changed) co_return;
    RoomHoleBook& book = roomHoleStore().bookFor(*scope);
    if (book.holeOf(roomcode)) {
        book.forgetLower(roomcode);
        co_await roomHoleStore().save(*scope, co_await currentLoginChatSyncScope());
    }
    co_await roomCompleteStore().unmark(*scope, roomcode);
}

KORV_INTERFACE_PROVIDER& models_detail::provider() { return KORV_INTERFACE_PROVIDER::instance(); }

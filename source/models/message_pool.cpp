#include "models/message_pool.h"

#include <algorithm>
#include <vector>

#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include "common/debug_log.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/chat_sync/message_sync_cursor.h"
#include "lib_data/chat_sync/room_paging.h"
#include "lib_data/http_helpers/http_chat_helper.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/sqlite/sqlite_database.h"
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

void MessagePool::indexAdd(const ChatMessagePtr& m) {
    _byCode.insert(m->msgcode, m);
    _byRoom[m->roomcode].append(m);
    _indexedRoom.insert(m.get(), m->roomcode);
    if (isTemporaryMessageCode(m->msgcode)) ++_temporary;
    noteCursorCode(m->msgcode, _cursorAdded);
}

void MessagePool::indexRemove(const ChatMessagePtr& m) {
    const auto found = _byCode.find(m->msgcode);
    if (found != _byCode.end() && *found == m) _byCode.erase(found);
    if (isTemporaryMessageCode(m->msgcode)) --_temporary;
    noteCursorCode(m->msgcode, _cursorRemoved);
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
    _indexedRoom.reserve(messages.size());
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
    insertSortedByCode(
        _list, std::move(fresh), [](const ChatMessage& m) { return isTemporaryMessageCode(m.msgcode); },
        _temporary > 0);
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
    _temporary += int(isTemporaryMessageCode(message->msgcode)) - int(isTemporaryMessageCode(oldCode));
    noteCursorCode(oldCode, _cursorRemoved);
    noteCursorCode(message->msgcode, _cursorAdded);
}

void MessagePool::clear() {
    _list.clear();
    _byCode.clear();
    _byRoom.clear();
    _indexedRoom.clear();
    _temporary = 0;
    _cursorCodes.clear();
    _cursorAdded.clear();
    _cursorRemoved.clear();
}

void MessagePool::swapIn(MessagePool& other) {
    _list.swap(other._list);
    _byCode.swap(other._byCode);
    _byRoom.swap(other._byRoom);
    _indexedRoom.swap(other._indexedRoom);
    std::swap(_temporary, other._temporary);
    _cursorCodes.swap(other._cursorCodes);
    _cursorAdded.swap(other._cursorAdded);
    _cursorRemoved.swap(other._cursorRemoved);
}

void MessagePool::noteCursorCode(const QString& code, std::vector<qint64>& into) {
    if (const std::optional<qint64> v = syncCursorCandidate(code)) into.push_back(*v);
}

const std::vector<qint64>& MessagePool::syncCursorCodes() const {
    if (!_cursorAdded.empty()) {
        std::sort(_cursorAdded.begin(), _cursorAdded.end());
        const auto middle = _cursorCodes.insert(_cursorCodes.end(), _cursorAdded.begin(), _cursorAdded.end());
        std::inplace_merge(_cursorCodes.begin(), middle, _cursorCodes.end());
        _cursorAdded.clear();
    }
    if (!_cursorRemoved.empty()) {
        // Every removed code was added before, so one pass takes each out once.
        std::sort(_cursorRemoved.begin(), _cursorRemoved.end());
        std::vector<qint64> kept;
        kept.reserve(_cursorCodes.size());
        std::set_difference(_cursorCodes.begin(), _cursorCodes.end(), _cursorRemoved.begin(), _cursorRemoved.end(),
                            std::back_inserter(kept));
        _cursorCodes.swap(kept);
        _cursorRemoved.clear();
    }
    return _cursorCodes;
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
    const Json data = m.toJson();
    const auto type = data.find("type");
    return Json{{"msgcode", KorvDatabaseHelper::storedKeyOf(m.msgcode)},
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
    const MessagePool& pool = provider().chatMessagePool();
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
        (pool.contains(m->msgcode) ? updates : inserts).push_back(messageRow(*m));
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
                const Json key = KorvDatabaseHelper::storedKeyOf(code);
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

namespace {

QString skippedRowLine(const QString& code, const char* what) {
    return QStringLiteral("parseChatMessages: 읽을 수 없는 행 건너뜀 msgcode=") + code + QStringLiteral(": ") +
           QString::fromUtf8(what);
}

void logSkippedRows(int skipped) {
    if (skipped > 0) {
        qaivDebugCHATMSG(QStringLiteral("parseChatMessages: ") + QString::number(skipped) +
                         QStringLiteral("행 건너뜀"));
    }
}

}  // namespace

// Reading and parsing 100,000 stored rows takes seconds of one thread, so the
// start-up load runs on the thread pool: a worker reads the rows on a
// connection of its own (WAL lets it read beside the UI thread's writes) and
// hands each chunk to a parser as it is read, and the pool's indexes are built
// there too. The UI thread only swaps the finished pool in.
namespace message_load_detail {

// One stored row with "data" not null: its key as JSON text (for log lines)
// and its "data" when that is text.
struct StoredText {
    std::string code;
    std::string data;
    bool dataIsText = true;
};
using StoredChunk = std::vector<StoredText>;
constexpr std::size_t kChunkRows = 2000;

struct ParsedChunk {
    QList<ChatMessagePtr> messages;
    QStringList skipped;  // log lines, written on the UI thread
};
using ParsedFuture = QFuture<std::shared_ptr<ParsedChunk>>;

// The load's own threads: all cores but one, which stays with the UI thread
// (with every core parsing, the UI thread waited for one for up to 150 ms).
QThreadPool& loadThreads() {
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
        return true;
    }();
    (void)sized;
    return pool;
}

struct ReadRows {
    QList<ParsedFuture> parsing;  // in table order
    qsizetype rows = 0;
    QString error;  // set when the file could not be read
};

std::shared_ptr<ParsedChunk> parseChunk(StoredChunk rows, MessageParseEnv env) {
    auto out = std::make_shared<ParsedChunk>();
    out->messages.reserve(static_cast<qsizetype>(rows.size()));
    for (StoredText& row : rows) {
        try {
            if (!row.dataIsText) throw std::runtime_error("data is not text");
            Json map = Json::parse(row.data);
            if (!map.is_object()) throw std::runtime_error("data is not a JSON object");
            out->messages << std::make_shared<ChatMessage>(ChatMessage::fromJson(std::move(map), env));
        } catch (const std::exception& e) {
            out->skipped << skippedRowLine(QString::fromStdString(row.code), e.what());
        }
    }
    return out;
}

// Collects rows into chunks, each parsed on the pool as soon as it is full.
struct Chunker {
    MessageParseEnv env;
    ReadRows out;
    StoredChunk chunk;

    void add(StoredText row) {
        chunk.push_back(std::move(row));
        if (chunk.size() == kChunkRows) flush();
    }
    void flush() {
        if (chunk.empty()) return;
        out.parsing << QtConcurrent::run(&loadThreads(), parseChunk, std::move(chunk), env);
        chunk = StoredChunk{};
        chunk.reserve(kChunkRows);
    }
};

ReadRows readOnWorker(const QString& path, const MessageParseEnv& env) {
    Chunker c{env, {}, {}};
    try {
        korv::sqlite::OpenOptions options;
        options.readOnly = true;
        options.create = false;
        korv::sqlite::Database db = korv::sqlite::Database::open(path, options);
        korv::sqlite::Statement stmt = db.prepare("SELECT msgcode, data FROM korv_messagepool ORDER BY msgcode ASC");
        while (stmt.step()) {
            ++c.out.rows;
            const korv::sqlite::ColumnType type = stmt.columnType(1);
            if (type == korv::sqlite::ColumnType::Null) continue;
            StoredText row;
            if (stmt.columnType(0) == korv::sqlite::ColumnType::Integer) {
                row.code = std::to_string(stmt.int64(0));
            } else {
                row.code = Json(std::string(stmt.textView(0))).dump();
            }
            row.dataIsText = type == korv::sqlite::ColumnType::Text;
            if (row.dataIsText) row.data = std::string(stmt.textView(1));
            c.add(std::move(row));
        }
        c.flush();
    } catch (const std::exception& e) {
        // Chunks already handed out finish on their own; nothing waits for them.
        c.out = ReadRows{};
        c.out.error = QString::fromUtf8(e.what());
    }
    return std::move(c.out);
}

// A row the UI thread's connection read, its text moved out; none when
// "data" is missing or null.
std::optional<StoredText> storedTextOf(Json& row) {
    const auto data = row.find("data");
    if (data == row.end() || data->is_null()) return std::nullopt;
    StoredText text;
    const auto code = row.find("msgcode");
    text.code = code != row.end() ? code->dump() : std::string("?");
    text.dataIsText = data->is_string();
    if (text.dataIsText) text.data = std::move(data->get_ref<std::string&>());
    return text;
}

// The same from rows the UI thread's connection read.
ReadRows fromRows(std::vector<Json> rows, const MessageParseEnv& env) {
    Chunker c{env, {}, {}};
    c.out.rows = static_cast<qsizetype>(rows.size());
    for (Json& row : rows) {
        if (std::optional<StoredText> text = storedTextOf(row)) c.add(std::move(*text));
    }
    c.flush();
    return std::move(c.out);
}

// Sorted by code (stable, so rows keep the table's order among equal codes)
// and indexed.
std::shared_ptr<MessagePool> buildPool(std::vector<std::shared_ptr<ParsedChunk>> parts) {
    std::vector<std::pair<qint64, ChatMessagePtr>> keyed;
    std::size_t total = 0;
    for (const auto& p : parts) total += static_cast<std::size_t>(p->messages.size());
    keyed.reserve(total);
    for (auto& p : parts) {
        for (ChatMessagePtr& m : p->messages) keyed.emplace_back(msgCodeInt(*m), std::move(m));
        p.reset();
    }
    const auto byCode = [](const auto& a, const auto& b) { return a.first < b.first; };
    // The table answers in key order, which is code order for numeric keys.
    if (!std::is_sorted(keyed.begin(), keyed.end(), byCode)) std::stable_sort(keyed.begin(), keyed.end(), byCode);
    QList<ChatMessagePtr> sorted;
    sorted.reserve(static_cast<qsizetype>(keyed.size()));
    for (auto& [code, m] : keyed) sorted << std::move(m);
    auto built = std::make_shared<MessagePool>();
    built->replaceAll(std::move(sorted));
    // Sorting 100,000 codes would stall the UI thread: the pool taken over
    // brings them sorted.
    built->syncCursorCodes();
    return built;
}

struct Loaded {
    std::shared_ptr<MessagePool> built;
    bool anyRows = false;
};

QCoro::Task<Loaded> loadStoredPool(KorvDatabaseHelper* db) {
    korv::sqlite::Database* connection = co_await db->database();
    if (!connection) co_return Loaded{};
    // The label table and the language are settled here, on the UI thread:
    // the parsers only read them.
    korv_localization::getLocalizedLabel(QStringLiteral("unknown_user"));
    const MessageParseEnv env = MessageParseEnv::current();
    ReadRows read;
    // Rows the UI thread's connection wrote in a transaction still open are
    // seen only by that connection.
    const QString path = db->databasePath();
    bool onWorker = !connection->inTransaction() && !path.isEmpty();
    if (onWorker) {
        read = co_await QtConcurrent::run(&loadThreads(), readOnWorker, path, env);
        if (!read.error.isEmpty()) {
            qaivDebugLOCALDB(QStringLiteral("loadChatMessagesFromLocalDB: 별도 연결로 읽기 실패, 기본 연결로 읽음: ") +
                             read.error);
            if (provider().databaseHelper() != db) co_return Loaded{};
            onWorker = false;
        }
    }
    if (!onWorker) {
        read = fromRows(co_await db->queryAllRows(QStringLiteral("korv_messagepool"), QStringLiteral("msgcode ASC")),
                        env);
    }
    if (read.rows == 0) co_return Loaded{};

    std::vector<std::shared_ptr<ParsedChunk>> parts;
    parts.reserve(static_cast<std::size_t>(read.parsing.size()));
    int skipped = 0;
    for (ParsedFuture& f : read.parsing) {
        std::shared_ptr<ParsedChunk> part = co_await f;
        for (const QString& line : std::as_const(part->skipped)) qaivDebugCHATMSG(line);
        skipped += static_cast<int>(part->skipped.size());
        parts.push_back(std::move(part));
    }
    read.parsing.clear();
    logSkippedRows(skipped);
    std::shared_ptr<MessagePool> built = co_await QtConcurrent::run(&loadThreads(), buildPool, std::move(parts));
    co_return Loaded{std::move(built), true};
}

}  // namespace message_load_detail

QList<ChatMessagePtr> parseChatMessages(std::vector<Json> rows) {
    namespace d = message_load_detail;
    d::StoredChunk chunk;
    chunk.reserve(rows.size());
    for (Json& row : rows) {
        if (std::optional<d::StoredText> text = d::storedTextOf(row)) chunk.push_back(std::move(*text));
    }
    const std::shared_ptr<d::ParsedChunk> parsed = d::parseChunk(std::move(chunk), MessageParseEnv::current());
    for (const QString& line : std::as_const(parsed->skipped)) qaivDebugCHATMSG(line);
    logSkippedRows(static_cast<int>(parsed->skipped.size()));
    return std::move(parsed->messages);
}

QCoro::Task<QString> loadChatMessagesFromLocalDB(int gap) {
    namespace d = message_load_detail;
    MessagePool& pool = provider().chatMessagePool();
    if (pool.isEmpty()) {
        // The rows are read and parsed while the UI runs on: a logout or a
        // database change meanwhile makes them another session's.
        const LocalDataFence fence;
        KorvDatabaseHelper* db = provider().databaseHelper();
        d::Loaded loaded;
        if (db) loaded = co_await d::loadStoredPool(db);
        if (loaded.anyRows && (fence.stale() || provider().databaseHelper() != db)) {
            qaivDebugCHATMSG(QStringLiteral("loadChatMessagesFromLocalDB: 읽는 사이 로컬 데이터가 바뀜 — 읽은 행을 버림"));
            loaded = d::Loaded{};
        }
        if (loaded.anyRows) {
            if (pool.isEmpty()) {
                pool.swapIn(*loaded.built);
            } else {
                // Messages pooled while the table was read are the objects others
                // already hold: they stay, the stored rows fill in around them.
                pool.insertSorted(loaded.built->list());
            }
            loaded.built.reset();
            co_await CHAT_EVENT_INTERFACE_PROVIDER::instance().applyChatEventsToMessagePool();
            _scheduleColdStartPiiBackfill();
        }
    }
    co_return syncCursorAtGap(pool.syncCursorCodes(), gap);
}

// ------------------------------------------------------------------ transfer and lookups

void messagePoolTransfer(const QList<ChatMessagePtr>& messages) {
    if (messages.isEmpty()) return;
    MessagePool& pool = provider().chatMessagePool();
    const QHash<QString, KorvChatDataPtr> contexts = chatContextsByRoom();
    QHash<KorvChatData*, QSet<QString>> roomCodes;
    for (const ChatMessagePtr& m : messages) {
        // Each added message is pooled at once, so the pool answers for it too.
        if (const ChatMessagePtr pooled = pool.find(m->msgcode)) {
            if (pooled != m) pooled->setData(*m);
            continue;
        }
        pool.append(m);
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

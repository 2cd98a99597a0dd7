#pragma once
// The message pool: every pooled ChatMessage of the signed-in user's rooms,
// one entry per message code, indexed by code and by room; and the functions
// of the message model that keep it and table "korv_messagepool" in step.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

class MessagePool {
public:
    // Pool order: ascending code after the start-up load, later additions at
    // the end or inserted by code, temporary entries first.
    const QList<ChatMessagePtr>& list() const { return _list; }
    qsizetype size() const { return _list.size(); }
    bool isEmpty() const { return _list.isEmpty(); }

    ChatMessagePtr find(const QString& code) const { return _byCode.value(code); }
    bool contains(const QString& code) const { return _byCode.contains(code); }

    // Adds a message whose code is not pooled yet (a pooled code is ignored).
    bool append(const ChatMessagePtr& message);
    // Replaces the whole pool (codes are kept once, the first wins).
    void replaceAll(QList<ChatMessagePtr> messages);
    // Adds new codes by code order, temporary entries moved to the front.
    void insertSorted(QList<ChatMessagePtr> additions);
    // Removes every entry of these codes; answers how many went.
    int removeCodes(const QSet<QString>& codes);
    int removeRoom(const QString& room);
    // A message whose code changed (a temporary code replaced by the server's).
    void rekey(const ChatMessagePtr& message, const QString& oldCode);
    void clear();
    // Exchanges the entries with the other pool's, at no cost per entry (a
    // pool built on a worker thread is taken over this way).
    void swapIn(MessagePool& other);
    // The codes the sync cursor is picked from (positive, not temporary),
    // ascending. Kept up to date with the entries: a call folds in only the
    // codes added and removed since the last one, so a sync never reads the
    // whole pool again.
    const std::vector<qint64>& syncCursorCodes() const;

    // The room's pooled messages (in the order they were pooled).
    QList<ChatMessagePtr> roomMessages(const QString& room) const;
    // Highest confirmed code of the room's pooled messages; 0 when none.
    qint64 newestConfirmedCode(const QString& room) const;
    bool hasConfirmedMessage(const QString& room) const { return newestConfirmedCode(room) > 0; }

private:
    void indexAdd(const ChatMessagePtr& m);
    void indexRemove(const ChatMessagePtr& m);
    static void noteCursorCode(const QString& code, std::vector<qint64>& into);

    QList<ChatMessagePtr> _list;
    QHash<QString, ChatMessagePtr> _byCode;
    QHash<QString, QList<ChatMessagePtr>> _byRoom;
    // The room each entry was indexed under (a message's room may be edited in place).
    QHash<const ChatMessage*, QString> _indexedRoom;
    // Entries with a temporary code (codes change only through rekey); while
    // there are none, a sorted insertion need not look at the whole list.
    qsizetype _temporary = 0;
    // syncCursorCodes() and the candidates of codes added and removed since;
    // one code per entry, so an entry's code going and coming back nets out.
    mutable std::vector<qint64> _cursorCodes;
    mutable std::vector<qint64> _cursorAdded;
    mutable std::vector<qint64> _cursorRemoved;
};

// Writes the messages' rows (upserts keyed on "msgcode"); true when every
// write succeeded, false in a sub-window. Messages of blocked senders (not the
// signed-in user) are removed from the list, the pool, their room and the
// table. Temporary codes are not stored (the key column is an integer).
QCoro::Task<bool> recordMessege(QList<ChatMessagePtr> messages, QString tag, bool isLoginTime = false);
// The same for a caller that needs the blocked messages taken out of its list.
QCoro::Task<bool> recordMessegeInPlace(QList<ChatMessagePtr>& messages, QString tag, bool isLoginTime = false);

// Fills an empty pool from the table, applies stored chat events, schedules
// the personal-data re-check; answers the sync cursor of the pool with gap.
// The rows are read and parsed on worker threads; a logout meanwhile drops them.
QCoro::Task<QString> loadChatMessagesFromLocalDB(int gap);
// Messages of stored rows. Rows without "data", with "data" not text or not a
// JSON object, or that do not parse are skipped and logged.
QList<ChatMessagePtr> parseChatMessages(std::vector<korv::Json> rows);
// Appends new codes to the pool and their room lists; copies fetched content
// into pooled entries of known codes. Costs in proportion to the messages.
void messagePoolTransfer(const QList<ChatMessagePtr>& messages);
// Groups by room, rooms in the order of their first message.
QList<QList<ChatMessagePtr>> chatMessageGroupByRoomCode(const QList<ChatMessagePtr>& messages);
int unreadCountForChatMessage(const ChatMessage& message);
QStringList unreadersForChatMessage(const ChatMessage& message);
// After a room's local rows older than the join date were removed: the hole
// reaches down to the start, and the room is no longer complete.
QCoro::Task<void> onRoomLocalRowsRemoved(QString roomcode, QString joinDate);

// Sets the room-notice state of one message ("Y" notice, "N" disabled, "D"
// deleted); the server's article rows, empty on failure or for user "0".
QCoro::Task<QList<korv::Json>> setChatArticle(QString roomcode, QString usercode, QString msgcode,
                                              QString articlecode, QString state);


namespace message_pool_detail {
// Tests of other records replace the writer behind recordMessege; an empty
// function restores the table writer.
using Recorder = std::function<QCoro::Task<bool>(QList<ChatMessagePtr>, QString, bool)>;
void setRecorder(Recorder recorder);
}  // namespace message_pool_detail

#pragma once
// Small helpers over a room's message list: the hole below a newest page,
// sorted insertion, the back-off after a failed older page, the visible
// message count, and the persisted set of rooms whose full history is stored.
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "models/chat_sync_scope.h"
#include "models/room_hole.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

// The message's code as an integer; 0 when it does not parse.
qint64 msgCodeInt(const ChatMessage& message);
qint64 msgCodeInt(const QString& code);
bool isTemporaryMessageCode(const QString& code);

// The lowest code of at least 1; 0 when there is none.
qint64 _minCode(const QStringList& codes);
// (known newest, lowest page code) when the server has older messages and the
// page starts above the known newest code (itself above 0).
std::optional<RoomHole> holeAfterNewestPage(bool hasOlder, const QStringList& pageCodes, qint64 knownNewest);

// Inserts the incoming messages each after the last entry of equal or lower
// code, then moves temporary entries to the front in their order. At most one
// pass over the target however many messages come in; a caller that knows the
// target holds no temporary entry (so is in code order) passes
// targetMayHoldTemporary false, and only the entries after the first
// insertion point are touched.
void insertSortedByCode(QList<ChatMessagePtr>& target, QList<ChatMessagePtr> incoming,
                        const std::function<bool(const ChatMessage&)>& isTemporary,
                        bool targetMayHoldTemporary = true);
// Index of the first message whose code is above 0 and below the code; -1 when none.
qsizetype firstIndexBelowCode(const QList<ChatMessagePtr>& messages, qint64 code);
bool olderLoadBackingOff(std::optional<korv::TimePoint> lastFailure, korv::TimePoint now);
bool holeMayContainDay(korv::TimePoint dayStart, korv::TimePoint holeStart = korv::TimePoint{},
                       std::optional<korv::TimePoint> holeEnd = std::nullopt);
using MessageTest = std::function<bool(const ChatMessage&)>;
// Distinct confirmed codes of messages none of the exclusion tests hold for.
int countVisibleRoomMessages(const QList<ChatMessagePtr>& messages, const MessageTest& deleted,
                             const MessageTest& privateToOther, const MessageTest& beforeVisibility);

inline const QString kRoomCompleteKey = QStringLiteral("chat_room_complete_v1");

class RoomCompleteStore {
public:
    explicit RoomCompleteStore(ChatSyncKeyValue& store) : _store(store) {}
    QCoro::Task<void> mark(ChatSyncScope scope, QString room);
    QCoro::Task<void> unmark(ChatSyncScope scope, QString room);
    bool isComplete(const ChatSyncScope& scope, const QString& room);
    QCoro::Task<void> clear();

private:
    void bind(const ChatSyncScope& scope);
    QCoro::Task<void> save();

    ChatSyncKeyValue& _store;
    QSet<QString> _rooms;
    std::optional<QString> _user;
    std::optional<QString> _db;
};

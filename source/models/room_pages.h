#pragma once
// Taking a room's page in (pool, room list, table), a newest page with its
// hole or complete mark, the fetch of the login tiered fill, and the
// continuation of the incremental message sync.
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

struct SavedRoomPage {
    int addedDriver = 0;
    int addedPool = 0;
    bool saved = false;
};

struct MergedRoomPage {
    int added = 0;
    bool saved = false;
};

// roomMessages is the room's chat-context list, or null without one.
QCoro::Task<SavedRoomPage> saveRoomPage(QString roomCode, QList<ChatMessagePtr> page,
                                        QList<ChatMessagePtr>* roomMessages, QString tag);
QCoro::Task<MergedRoomPage> mergeNewestRoomPage(QString roomCode, QList<ChatMessagePtr> page,
                                                QList<ChatMessagePtr>* roomMessages, std::optional<QString> groupCode,
                                                bool hasMore, QString tag);
bool roomKnownComplete(const QString& roomCode);

QCoro::Task<bool> _fetchNewestForTieredFill(QString roomCode, int count, std::function<bool()> stillValid);
// Rooms the tiered fill runs at once: 1 on a LOW line, else 2.
int tieredFillConcurrency();

// Continuations still allowed in the current chain (4, refilled by a pass
// that is not itself a continuation).
class SyncContinuationBudget {
public:
    bool take(bool isContinuation);
    void reset() { remaining = 4; }
    qint64 remaining = 4;
    bool pending = false;
};

inline const QString kSyncContinuationDescription = QStringLiteral("syncMessages 이어 받기");

void _scheduleSyncContinuation(QString userCode, bool isContinuation);
std::optional<korv::TimePoint> _findLatestUpdatedAt();
// Lets a pending all-rooms request go within 10 s of its last failure.
void chatSyncAllowImmediateInit();

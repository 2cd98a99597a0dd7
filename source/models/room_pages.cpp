#include "models/room_pages.h"

#include "common/debug_log.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/chat_sync/message_sync_cursor.h"
#include "lib_data/chat_sync/room_paging.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/chat_remote.h"
#include "models/chat_sync_scope.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "models/message_pool_sync.h"
#include "models/models_p.h"
#include "models/room_hole.h"
#include "platform/async.h"

namespace {
using models_detail::provider;
bool temporary(const ChatMessage& m) { return isTemporaryMessageCode(m.msgcode); }
}  // namespace

QCoro::Task<SavedRoomPage> saveRoomPage(QString roomCode, QList<ChatMessagePtr> page,
                                        QList<ChatMessagePtr>* roomMessages, QString tag) {
    if (page.isEmpty()) co_return SavedRoomPage{0, 0, true};
    const QString me = provider().loginUserInfo().userCode;
    co_await CHAT_EVENT_INTERFACE_PROVIDER::instance().applyChatEventsToRoomMessages(roomCode, page);

    // The code sets are taken after the wait: the pool may have grown meanwhile.
    MessagePool& pool = provider().chatMessagePool();
    QSet<QString> roomCodes;
    if (roomMessages) {
        for (const ChatMessagePtr& m : std::as_const(*roomMessages)) roomCodes.insert(m->msgcode);
    }
    QSet<QString> addedToPool;
    QList<ChatMessagePtr> poolAdds;
    QList<ChatMessagePtr> roomAdds;
    for (const ChatMessagePtr& m : std::as_const(page)) {
        if (m->isBlocked && m->usercode != me) continue;
        if (!pool.contains(m->msgcode) && !addedToPool.contains(m->msgcode)) {
            addedToPool.insert(m->msgcode);
            poolAdds << m;
        }
        if (roomMessages && !roomCodes.contains(m->msgcode)) {
            roomCodes.insert(m->msgcode);
            roomAdds << m;
        }
    }
    SavedRoomPage result;
    result.addedPool = static_cast<int>(poolAdds.size());
    result.addedDriver = static_cast<int>(roomAdds.size());
    pool.insertSorted(std::move(poolAdds));
    if (roomMessages) insertSortedByCode(*roomMessages, std::move(roomAdds), &temporary);
    result.saved = co_await recordMessege(page, tag);
    co_return result;
}

QCoro::Task<MergedRoomPage> mergeNewestRoomPage(QString roomCode, QList<ChatMessagePtr> page,
                                                QList<ChatMessagePtr>* roomMessages, std::optional<QString> groupCode,
                                                bool hasMore, QString tag) {
    const qint64 knownNewest = provider().chatMessagePool().newestConfirmedCode(roomCode);
    QStringList codes;
    for (const ChatMessagePtr& m : std::as_const(page)) codes << m->msgcode;
    const SavedRoomPage saved = co_await saveRoomPage(roomCode, page, roomMessages, tag);
    if (!saved.saved) co_return MergedRoomPage{saved.addedDriver, false};
    co_await noteRoomHoleAfterNewestPage(roomCode, groupCode, hasMore, codes, knownNewest, tag);
    if (!hasMore) {
        if (const std::optional<ChatSyncScope> scope = co_await currentChatSyncScope()) {
            co_await roomCompleteStore().mark(*scope, roomCode);
        }
    }
    co_return MergedRoomPage{saved.addedDriver, true};
}

bool roomKnownComplete(const QString& roomCode) {
    const std::optional<ChatSyncScope> scope = chatSyncScopeNow();
    return scope && roomCompleteStore().isComplete(*scope, roomCode);
}

int tieredFillConcurrency() { return ChatRemote::instance().lineIsLow() ? 1 : 2; }

QCoro::Task<bool> _fetchNewestForTieredFill(QString roomCode, int count, std::function<bool()> stillValid) {
    const QString me = provider().loginUserInfo().userCode;
    if (me.isEmpty() || me == QLatin1String("0")) co_return false;
    const bool hadLocal = provider().chatMessagePool().hasConfirmedMessage(roomCode);
    const int wanted = hadLocal ? count + 1 : count;
    const ChatSyncPage answer =
        co_await ChatRemote::instance().fetchOlderMessages(roomCode, me, QStringLiteral("999999999"), wanted, true, true);
    if (answer.failed()) co_return false;
    if (stillValid && !stillValid()) co_return false;
    QList<ChatMessagePtr> page;
    for (const ChatMessagePtr& m : answer.messages) {
        if (m->roomcode == roomCode) page << m;
    }
    const KorvChatDataPtr chat = provider().getChatDataByRoomCode(roomCode, false);
    std::optional<QString> group;
    if (chat) group = chat->getRoomInfo()->groupcode;
    auto* held = chat ? &chat->messages : nullptr;
    const MergedRoomPage merged =
        co_await mergeNewestRoomPage(roomCode, page, held, group, answer.hasMore, QStringLiteral("loginTieredFill"));
    if (!merged.saved) co_return false;
    if (chat) co_await CHAT_EVENT_INTERFACE_PROVIDER::instance().applyChatEventsToRoomMessages(roomCode, chat->messages);
    co_return true;
}

bool SyncContinuationBudget::take(bool isContinuation) {
    if (!isContinuation) remaining = 4;
    if (remaining < 1) return false;
    --remaining;
    return true;
}

namespace {
QCoro::Task<void> runContinuation(QString userCode, qint64 epoch) {
    co_await korv::sleepFor(korv::processContext(), std::chrono::milliseconds(16));
    SyncContinuationBudget& budget = syncContinuationBudget();
    budget.pending = false;
    try {
        if (!syncContinuationStillValid(epoch, userCode, localDataEpoch(), provider().loginUserInfo().userCode)) {
            qaivDebugCHATMSG(QStringLiteral("증분 동기화 이어 받기 취소 — 계정·로컬 데이터가 바뀜"));
            co_return;
        }
        PoolUpdateOptions options;
        options.description = kSyncContinuationDescription;
        co_await updateChatMessagePool(userCode, options);
    } catch (const std::exception& e) {
        budget.pending = false;
        qaivDebugCHATMSG(QStringLiteral("증분 동기화 이어 받기 실패(무해): ") + QString::fromUtf8(e.what()));
    }
}
}  // namespace

void _scheduleSyncContinuation(QString userCode, bool isContinuation) {
    SyncContinuationBudget& budget = syncContinuationBudget();
    if (budget.pending) return;
    if (!budget.take(isContinuation)) return;
    budget.pending = true;
    korv::runDetached(runContinuation(userCode, localDataEpoch()), "sync continuation");
}

std::optional<korv::TimePoint> _findLatestUpdatedAt() {
    std::optional<korv::TimePoint> latest;
    for (const ChatMessagePtr& m : provider().chatMessagePool().list()) {
        if (!latest || m->modifyDate > *latest) latest = m->modifyDate;
    }
    return latest;
}

void chatSyncAllowImmediateInit() { chatSyncCursorStore().allowImmediateAllRoomsInit(); }

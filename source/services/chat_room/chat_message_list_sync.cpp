// The room's deep sync, the light refresh after socket signals, the newest
// page once per session and the tail recovery up to the last-read mark.
#include <algorithm>

#include <QPointer>

#include "common/await_within.h"
#include "common/debug_log.h"
#include "common/korv_time_text.h"  // parseDateTime; was reached only through a neighbour in the unity batch
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/chat_sync/room_paging.h"
#include "lib_data/chat_sync/tiered_fill.h"
#include "lib_data/network_budget/network_budget.h"
#include "library_communication/sinks/media_viewer_sink.h"
#include "library_communication/sinks/provider_sink.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/chat_remote.h"
#include "models/chat_sync_scope.h"
#include "models/json_read.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "models/message_pool_sync.h"
#include "models/room_main.h"
#include "models/room_pages.h"
#include "models/verified_ranges.h"
#include "platform/net_errors.h"
#include "services/chat_room/chat_message_list_controller.h"

namespace jr = korv::json;
using namespace std::chrono_literals;
using namespace chat_room;

namespace chat_room_sync_detail {

// Room-first pages fetched and saved, by session key (user, epoch, room).
QSet<QString>& roomFirstDone() {
    static QSet<QString> keys;
    return keys;
}

QCoro::Task<korv::Unit> asUnitTask(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return korv::Unit{};
}

QString harmless(const QString& what) {
    return QStringLiteral("[CIF_V2] ") + what + korv::errorText(std::current_exception());
}

}  // namespace chat_room_sync_detail

using namespace chat_room_sync_detail;

QCoro::Task<void> ChatMessageListController::deepSyncOnReconnect() { co_await _deepSync(QStringLiteral("reconnect")); }
QCoro::Task<void> ChatMessageListController::refreshNow() { co_await _deepSync(QStringLiteral("pull-to-refresh")); }

QCoro::Task<void> ChatMessageListController::_deepSync(QString reason) {
    if (_disposed || _deepSyncing) co_return;
    _deepSyncing = true;
    const bool timer = reason == QLatin1String("timer");
    if (reason == QLatin1String("pull-to-refresh") || reason == QLatin1String("reconnect")) chatSyncAllowImmediateInit();
    if (!timer) {
        _deepSyncShown = true;
        _updateLoadingView();
    }
    std::exception_ptr error;
    try {
        co_await _deepSyncInner(reason);
    } catch (...) {
        error = std::current_exception();
    }
    _deepSyncing = false;
    if (!timer && !_disposed) {
        _deepSyncShown = false;
        _updateLoadingView();
        korv::runDetached(_watchPoolUpdateWhileEmpty(), "CIF_V2 watch pool");
    }
    if (error) std::rethrow_exception(error);
}

QCoro::Task<void> ChatMessageListController::_deepSyncInner(QString reason) {
    if (_disposed) co_return;
    const auto room = _room();
    const QString group = room->groupcode, code = room->roomcode, me = _myCode();
    if (group.isEmpty() || code.isEmpty() || code == QLatin1String("0") || me == QLatin1String("0") || me.isEmpty()) {
        co_await _refresh(false);
        co_return;
    }
    const bool timer = reason == QLatin1String("timer");
    if (!timer) {
        co_await _fetchRoomFirstIfNeeded();
        if (_disposed) co_return;
    }
    try {
        auto missingMessages = [](QString group, QString code, QString me, bool bypass,
                                  QString reason) -> QCoro::Task<korv::Unit> {
            const auto restored = co_await checkAndSyncMissingMessages(group, code, me, bypass);
            if (!restored.isEmpty()) {
                qaivDebugPrint(QStringLiteral("[CIF_V2] 누락 메시지 %1개 복구 — %2").arg(restored.size()).arg(reason));
            }
            co_return korv::Unit{};
        };
        auto missingEvents = [](QString group, QString code, QString me, QString reason) -> QCoro::Task<korv::Unit> {
            const auto events =
                co_await CHAT_EVENT_INTERFACE_PROVIDER::instance().checkAndSyncMissingChatEvents(group, code, me);
            if (!events.isEmpty()) {
                qaivDebugPrint(QStringLiteral("[CIF_V2] 누락 이벤트 %1개 복구 — %2").arg(events.size()).arg(reason));
            }
            co_return korv::Unit{};
        };
        auto eventDelta = [](QString reason) -> QCoro::Task<korv::Unit> {
            try {
                co_await CHAT_EVENT_INTERFACE_PROVIDER::instance().updateChatEventsFromServerThrottled(
                    reason == QLatin1String("pull-to-refresh"), reason);
            } catch (...) {
                qaivDebugPrint(harmless(QStringLiteral("이벤트 증분 fetch 실패(무해) — ")));
            }
            co_return korv::Unit{};
        };
        auto reactions = [](QString me, QString code) -> QCoro::Task<korv::Unit> {
            try {
                // The background lane: one after the other on a LOW line. The
                // task is made before the wait: g++ 12 destroys the defaulted
                // arguments of an awaited call twice.
                std::function<QCoro::Task<korv::Unit>(korv::TaskContext)> work = [me, code](korv::TaskContext) {
                    return asUnitTask(ProviderSink::instance().getEmotionAsList(me, code));
                };
                auto pending = NetworkBudget::instance().runBackground<korv::Unit>(QStringLiteral("roomEntry/emotion"), work);
                co_await std::move(pending);
            } catch (...) {
                qaivDebugPrint(harmless(QStringLiteral("공감 동기화 실패(무해) — ")));
            }
            co_return korv::Unit{};
        };
        auto messagesDone = korv::startDetached(missingMessages(group, code, me, !timer, reason));
        if (reason == QLatin1String("init") || reason == QLatin1String("reconnect")) {
            auto tracked = korv::Signal::create();
            messagesDone->onComplete([tracked](const auto&) { tracked->complete(korv::Unit{}); });
            _trackPastRecovery(tracked);
        }
        auto eventsDone = korv::startDetached(missingEvents(group, code, me, reason));
        auto deltaDone = korv::startDetached(eventDelta(reason));
        auto reactionsDone = korv::startDetached(reactions(me, code));
        std::exception_ptr first;
        // Named: g++ 12 destroys the temporaries of a braced list in a coroutine twice.
        const QList<std::shared_ptr<korv::Completer<korv::Unit>>> all{messagesDone, eventsDone, deltaDone, reactionsDone};
        for (const auto& done : all) {
            try {
                co_await _bound(done->wait());
            } catch (...) {
                if (!first) first = std::current_exception();
            }
        }
        if (first) std::rethrow_exception(first);
    } catch (...) {
        qaivDebugPrint(harmless(QStringLiteral("deep sync 누락복구 실패(무해): ")));
    }
    if (_disposed) co_return;
    co_await _recoverTailByLastRead();
    if (_disposed) co_return;
    co_await _refresh(false);
    if (_disposed) co_return;
    // The room-verification runtime is not built yet: it is told nothing here.
    if (reason == QLatin1String("init")) {
        korv::runDetached(_markRoomReadOnEntry(), "CIF_V2 entry read mark");
    } else if (reason == QLatin1String("reconnect") || reason == QLatin1String("pull-to-refresh")) {
        korv::runDetached(recomputeUnreadCounts(QStringLiteral("deepSync:") + reason), "CIF_V2 deep sync reads");
    }
}

// ---------------------------------------------------------------- refresh

QCoro::Task<void> ChatMessageListController::_refresh(bool autoTranslate) {
    if (_disposed) co_return;
    if (_refreshing) {
        _refreshPending = true;
        if (autoTranslate) _refreshPendingTranslate = true;
        co_return;
    }
    _refreshing = true;
    const qint64 before = _maxRenderedCode();
    try {
        PoolUpdateOptions options;
        options.description = QStringLiteral("CIF_V2._refresh");
        const auto updated =
            co_await korv::awaitWithin(this, updateChatMessagePool(_myCode(), std::move(options)), 45s);
        _refreshTimedOut = !updated.has_value();
        if (!updated) {
            qaivDebugTRANSLATE(QStringLiteral("메시지 갱신 대기 상한 초과 → 갱신 잠금 해제하고 진행: room=") + roomCode());
        }
        if (!_disposed) co_await _applyRoomEvents();
    } catch (...) {
        qaivDebugPrint(harmless(QStringLiteral("refresh 실패(무해): ")));
    }
    _refreshing = false;
    if (_disposed) co_return;
    const bool translate = autoTranslate || _refreshPendingTranslate;
    const bool pendingTranslate = _refreshPendingTranslate;
    _refreshPendingTranslate = false;
    try {
        _rebuildFromDriver();
        // Auto-translation of new messages waits for the translation service's
        // arming API; until then a refresh that asks for it only rebuilds.
        if (translate) _lastAutoTranslateCode = std::max(_lastAutoTranslateCode, _maxRenderedCode());
        _computeLastReadMarker();
        _detectNewIncoming(before);
    } catch (...) {
        qaivDebugPrint(harmless(QStringLiteral("refresh 후처리 실패(무해): ")));
    }
    if (_refreshPending && !_disposed) {
        _refreshPending = false;
        korv::runDetached(_refresh(pendingTranslate), "CIF_V2 refresh follow-up");
    }
}

void ChatMessageListController::_detectNewIncoming(qint64 before) {
    if (_disposed || _messages.isEmpty()) return;
    for (const auto& m : _messages) {
        const auto code = jr::parseInt(QStringView(m->msgcode));
        if (!code) continue;
        if (*code > before && m->usercode != _myCode()) _setTinyBubble(m);
        return;
    }
}

QCoro::Task<void> ChatMessageListController::_watchPoolUpdateWhileEmpty() {
    if (_disposed || _waitingForPool || !_messages.isEmpty()) co_return;
    auto running = chatMessagePoolUpdateInFlight();
    if (!running) co_return;
    _waitingForPool = true;
    _updateLoadingView();
    try {
        co_await korv::awaitWithin(this, running->wait(), 60s);
    } catch (...) {
        // A failed update counts as done: the list is rebuilt from what is held.
    }
    _waitingForPool = false;
    if (!_disposed) _rebuildFromDriver();
}

// ---------------------------------------------------------------- newest page

int ChatMessageListController::_visibleLocalCount() const {
    QList<ChatMessagePtr> all = _driver();
    all << KORV_INTERFACE_PROVIDER::instance().chatMessagePool().roomMessages(roomCode());
    const QString me = _myCode();
    const korv::TimePoint joinCut = _room()->joiningdate - 1s;
    return countVisibleRoomMessages(
        all, [](const ChatMessage& m) { return m.isDeleted; },
        [me](const ChatMessage& m) { return m.isBlocked && m.usercode != me; },
        [joinCut](const ChatMessage& m) {
            const auto t = korv::parseDateTime(QStringView(m.utctime));
            return t && *t < joinCut;
        });
}

QCoro::Task<void> ChatMessageListController::_fetchRoomFirstIfNeeded() {
    if (_roomFirstInFlight) {
        auto running = _roomFirstInFlight;
        co_await _bound(running->wait());
        co_return;
    }
    const QString key = sessionRoomKey(roomCode());
    if (roomFirstDone().contains(key) || roomKnownComplete(roomCode()) || _visibleLocalCount() >= 20) co_return;
    auto done = korv::Signal::create();
    _roomFirstInFlight = done;
    _trackPastRecovery(done);
    try {
        co_await _fetchRoomFirst(key);
    } catch (...) {
        // _fetchRoomFirst logs its own failures.
    }
    if (_roomFirstInFlight == done) _roomFirstInFlight.reset();
    done->complete(korv::Unit{});
}

QCoro::Task<void> ChatMessageListController::_fetchRoomFirst(QString key) {
    if (_disposed) co_return;
    const LocalDataFence fence;
    const QString room = roomCode();
    try {
        auto& pool = KORV_INTERFACE_PROVIDER::instance().chatMessagePool();
        const int pageSize = pool.hasConfirmedMessage(room) ? 21 : 20;
        const auto answer = co_await _fetchNewestPage(pageSize, fence);
        if (!answer) co_return;
        const QList<ChatMessagePtr>& page = answer->messages;
        const MergedRoomPage merged = co_await _bound(mergeNewestRoomPage(
            room, page, &_driver(), _room()->groupcode, answer->hasMore, QStringLiteral("CIF_V2.roomFirst")));
        if (fence.stale()) co_return;
        if (merged.saved) {
            roomFirstDone().insert(key);
            if (const auto scope = chatSyncScopeNow()) {
                try {
                    co_await _boundVoid(loginTieredFill().markDone(*scope, room));
                } catch (...) {
                    qaivDebugPrint(harmless(QStringLiteral("방 진입 첫 쪽 tiered fill 표시 실패(무해): ")));
                }
            }
        }
        if (_disposed || fence.stale()) co_return;
        if (!answer->hasMore) _hasMoreOlder = false;
        _schedulePiiCatchUp();
        if (merged.added > 0) {
            co_await _applyRoomEvents();
            MediaViewerSink::instance().roomArrived(_room()->groupcode, room, QString());
            if (!_disposed) {
                _rebuildFromDriver();
                _computeLastReadMarker();
            }
        }
        qaivDebugPrint(QStringLiteral("[CIF_V2] 방 진입 첫 쪽 %1건(새로 %2) hasMore=%3")
                           .arg(page.size())
                           .arg(merged.added)
                           .arg(answer->hasMore ? QStringLiteral("true") : QStringLiteral("false")));
    } catch (...) {
        qaivDebugPrint(harmless(QStringLiteral("방 진입 첫 쪽 실패(무해): ")));
        if (!_disposed) {
            _serverPageFailed = true;
            _updateLoadingView();
        }
    }
}

// The room's newest page (its messages only), asked below the largest code.
// None when the answer came after dispose or a flush, or failed: a failure
// is shown on the empty list and is never taken for an empty room.
QCoro::Task<std::optional<ChatSyncPage>> ChatMessageListController::_fetchNewestPage(int size, LocalDataFence fence) {
    const QString room = roomCode();
    ChatSyncPage answer = co_await _bound(
        ChatRemote::instance().fetchOlderMessages(room, _myCode(), newestPageBeforeCode(), size, false, false));
    if (_disposed || fence.stale()) co_return std::nullopt;
    _serverPageFailed = answer.failed();
    _updateLoadingView();
    if (answer.failed()) co_return std::nullopt;
    answer.messages.removeIf([&](const ChatMessagePtr& m) { return m->roomcode != room; });
    co_return answer;
}

// ---------------------------------------------------------------- tail recovery

QCoro::Task<void> ChatMessageListController::_recoverTailByLastRead() {
    if (_disposed) co_return;
    const LocalDataFence fence;
    const QString room = roomCode();
    const qint64 lastRead = jr::parseInt(QStringView(_room()->lastRead)).value_or(0);
    if (lastRead <= 0) co_return;
    const qint64 localNewest = KORV_INTERFACE_PROVIDER::instance().chatMessagePool().newestConfirmedCode(room);
    if (localNewest >= lastRead) co_return;
    try {
        const int pageSize = localNewest > 0 ? 51 : 50;
        const auto answer = co_await _fetchNewestPage(pageSize, fence);
        if (!answer || answer->messages.isEmpty()) co_return;
        const QList<ChatMessagePtr>& page = answer->messages;
        const MergedRoomPage merged = co_await _bound(mergeNewestRoomPage(
            room, page, &_driver(), _room()->groupcode, answer->hasMore, QStringLiteral("CIF_V2._recoverTailByLastRead")));
        if (_disposed || fence.stale()) co_return;
        _schedulePiiCatchUp();
        if (merged.added < 1) co_return;
        co_await _applyRoomEvents();
        if (_disposed) co_return;
        _rebuildFromDriver();
        _computeLastReadMarker();
        qaivDebugPrint(QStringLiteral("[CIF_V2] lastRead tail 복구 %1건 (lastRead:%2 > localNewest:%3)")
                           .arg(merged.added)
                           .arg(lastRead)
                           .arg(localNewest));
    } catch (...) {
        qaivDebugPrint(harmless(QStringLiteral("lastRead tail 복구 실패(무해): ")));
        if (!_disposed) {
            _serverPageFailed = true;
            _updateLoadingView();
        }
    }
}

void ChatMessageListController::_trackPastRecovery(const std::shared_ptr<korv::Signal>& done) {
    ++_pastRecoveries;
    _updateLoadingView();
    QPointer<ChatMessageListController> self(this);
    done->onComplete([self](const auto&) {
        if (!self) return;
        --self->_pastRecoveries;
        self->_updateLoadingView();
    });
}

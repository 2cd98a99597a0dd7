// Older pages, jumps and the local-database merge of the message list.
#include <algorithm>
#include <limits>

#include <QPointer>

#include "common/debug_log.h"
#include "common/korv_time_text.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/chat_sync/room_paging.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/chat_remote.h"
#include "models/json_read.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "models/room_hole.h"
#include "models/room_main.h"
#include "models/room_pages.h"
#include "models/verified_ranges.h"
#include "platform/net_errors.h"
#include "services/chat_room/chat_message_list_controller.h"

namespace jr = korv::json;
using namespace std::chrono_literals;
using namespace chat_room;

namespace chat_room_paging_detail {

constexpr qint64 kWholeHistoryWindow = qint64(1) << 30;

// Rooms whose whole history was loaded, and the loads running, by session key.
QSet<QString>& fullyLoadedRooms() {
    static QSet<QString> rooms;
    return rooms;
}
QHash<QString, std::shared_ptr<korv::Signal>>& inflightFullLoads() {
    static QHash<QString, std::shared_ptr<korv::Signal>> loads;
    return loads;
}

QStringList codesOfPage(const QList<ChatMessagePtr>& page) {
    QStringList out;
    for (const auto& m : page) out << m->msgcode;
    return out;
}

void sortByCode(QList<ChatMessagePtr>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const ChatMessagePtr& a, const ChatMessagePtr& b) { return codeOfMessage(*a) < codeOfMessage(*b); });
}

}  // namespace chat_room_paging_detail

using namespace chat_room_paging_detail;

bool ChatMessageListController::_roomHasHole() const { return roomHoleOf(roomCode()).has_value(); }

int ChatMessageListController::_indexOf(const QString& msgCode) const {
    const QString wanted = msgCode.trimmed();
    for (qsizetype i = 0; i < _messages.size(); ++i) {
        if (_messages[i]->msgcode.trimmed() == wanted) return static_cast<int>(i);
    }
    return -1;
}

bool ChatMessageListController::_driverHolds(const QString& msgCode) const {
    const QString wanted = msgCode.trimmed();
    return std::any_of(_driver().begin(), _driver().end(),
                       [&](const ChatMessagePtr& m) { return m->msgcode.trimmed() == wanted; });
}

void ChatMessageListController::_growUntilShown(const QString& msgCode) {
    if (_disposed || _indexOf(msgCode) >= 0 || _messages.size() >= _driver().size()) return;
    // One ordered pass over the whole room finds the row the message takes;
    // the window then grows in its steps of 100 to there in one rebuild (one
    // change for the screen), not one rebuild per step: a jump 40,000 rows
    // back would otherwise redraw the list 400 times.
    const QList<ChatMessagePtr> shown = _messages;
    const RebuildBasis basis = _basis;
    const qint64 start = _windowLimit;
    _windowLimit = std::numeric_limits<qint64>::max();
    _rebuildFull(_rebuildFilters());
    const qint64 row = _indexOf(msgCode);
    const qint64 total = _messages.size();
    const qint64 listed = _driver().size();
    _messages = shown;
    _basis = basis;
    qint64 limit = start;
    do {
        limit += 100;
        // A message the filters keep out is never shown: the window stops once it holds everything.
    } while (!(row >= 0 && limit > row) && std::min(limit, total) < listed && limit < total);
    _windowLimit = limit;
    _rebuildFromDriver();
}

QCoro::Task<void> ChatMessageListController::_applyRoomEvents() {
    co_await _boundVoid(
        CHAT_EVENT_INTERFACE_PROVIDER::instance().applyChatEventsToRoomMessages(roomCode(), _driver()));
}

std::optional<int> ChatMessageListController::holeBoundaryIndex() const {
    const auto hole = roomHoleOf(roomCode());
    if (!hole) return std::nullopt;
    const qsizetype i = firstIndexBelowCode(_messages, hole->upperCode);
    if (i < 0) return std::nullopt;
    return static_cast<int>(i);
}

// ---------------------------------------------------------------- older pages

QCoro::Task<bool> ChatMessageListController::loadOlder(bool bulk, bool awaitInFlight) {
    if (_disposed) co_return false;
    QPointer<ChatMessageListController> self(this);
    auto start = [self, bulk]() -> QCoro::Task<bool> {
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->_loadOlderFromServer(bulk);
    };
    if (_olderGate.busy()) co_return co_await _bound(_olderGate.run(awaitInFlight, start));
    if (_messages.size() >= _windowLimit) {
        _windowLimit += 100;
        _rebuildFromDriver();
        _computeLastReadMarker();
        co_return true;
    }
    if (!_hasMoreOlder && !_roomHasHole()) co_return false;
    if (!awaitInFlight && olderLoadBackingOff(_lastOlderFailureAt, korv::nowMicros())) co_return false;
    co_return co_await _bound(_olderGate.run(awaitInFlight, start));
}

QCoro::Task<bool> ChatMessageListController::_loadOlderFromServer(bool bulk) {
    const LocalDataFence fence;
    const QString room = roomCode();
    auto finish = [this](bool result) {
        _loadingOlder = false;
        _updateLoadingView();
        return result;
    };
    _loadingOlder = true;
    _updateLoadingView();
    try {
        auto& pool = KORV_INTERFACE_PROVIDER::instance().chatMessagePool();
        qint64 oldest = 0;
        for (const auto& m : pool.roomMessages(room)) {
            const qint64 c = codeOfMessage(*m);
            if (c > 0 && (oldest == 0 || c < oldest)) oldest = c;
        }
        if (oldest == 0) co_return finish(false);
        const auto hole = roomHoleOf(room);
        const qint64 before = hole ? hole->upperCode : oldest;
        ++_olderPageRequests;
        const bool large = bulk || (hole && _holePageStale);
        const int size = large && !ChatRemote::instance().lineIsLow() ? 200 : 50;
        const ChatSyncPage answer = co_await _bound(ChatRemote::instance().fetchOlderMessages(
            room, _myCode(), QString::number(before), size, false, false));
        if (_disposed || fence.stale()) co_return finish(false);
        if (answer.failed()) {
            _lastOlderFailureAt = korv::nowMicros();
            co_return finish(false);
        }
        _lastOlderFailureAt.reset();
        QList<ChatMessagePtr> page;
        for (const auto& m : answer.messages) {
            if (m->roomcode == room) page << m;
        }
        const SavedRoomPage saved =
            co_await _bound(saveRoomPage(room, page, &_driver(), QStringLiteral("CIF_V2.loadOlder")));
        if (_disposed || fence.stale()) co_return finish(false);
        if (!saved.saved) {
            _lastOlderFailureAt = korv::nowMicros();
            co_return finish(false);
        }
        if (hole) {
            co_await _bound(noteOlderPageForRoomHole(room, codesOfPage(page), answer.hasMore));
            if (_disposed || fence.stale()) co_return finish(false);
            _holePageStale = !page.isEmpty() && saved.addedPool == 0;
            if (_holePageStale && _roomHasHole()) {
                co_await _bound(verifyRoomHoleByCount(room, &_driver()));
                if (_disposed || fence.stale()) co_return finish(false);
            }
        }
        _hasMoreOlder = answer.hasMore || _roomHasHole();
        _lastOlderAdded = saved.addedDriver;
        if (saved.addedDriver > 0) _windowLimit += saved.addedDriver;
        const bool added = saved.addedPool >= 1 || saved.addedDriver > 0;
        if (added) {
            _schedulePiiCatchUp();
            if (bulk) {
                _bulkEventsPending = true;
            } else {
                co_await _applyRoomEvents();
                if (_disposed) co_return finish(true);
                const auto holeNow = roomHoleOf(room);
                const qsizetype below = holeNow ? firstIndexBelowCode(_messages, holeNow->upperCode) : -1;
                _rebuildFromDriver();
                _computeLastReadMarker();
                if (below >= 0 && saved.addedDriver > 0) _setHoleFill(HoleFill{saved.addedDriver, below});
            }
        }
        const bool result = added || (_roomHasHole() && _hasMoreOlder);
        co_return finish(result);
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] loadOlder 실패(무해): ") + korv::errorText(std::current_exception()));
        _lastOlderFailureAt = korv::nowMicros();
        co_return finish(false);
    }
}

QCoro::Task<void> ChatMessageListController::_finishBulkLoad() {
    if (!_bulkEventsPending || _disposed) co_return;
    _bulkEventsPending = false;
    co_await _applyRoomEvents();
    if (_disposed) co_return;
    _rebuildFromDriver();
    _computeLastReadMarker();
}

// ---------------------------------------------------------------- jumps

QCoro::Task<std::optional<int>> ChatMessageListController::ensureLoadedAndIndexOf(QString msgCode,
                                                                                  std::optional<int> maxServerPages) {
    if (_disposed) co_return std::nullopt;
    if (_roomFirstInFlight) {
        auto running = _roomFirstInFlight;
        co_await _bound(running->wait());
        if (_disposed) co_return std::nullopt;
    }
    if (const int i = _indexOf(msgCode); i >= 0) co_return i;
    if (_driverHolds(msgCode)) {
        _growUntilShown(msgCode);
        if (const int i = _indexOf(msgCode); i >= 0) co_return i;
    }
    if (co_await _mergeFromLocalDb(msgCode)) {
        if (_disposed) co_return std::nullopt;
        if (_driverHolds(msgCode)) _growUntilShown(msgCode);
        if (const int i = _indexOf(msgCode); i >= 0) co_return i;
    }
    if (_disposed) co_return std::nullopt;

    const int requestsAtStart = _olderPageRequests;
    const bool bulk = !maxServerPages.has_value();
    int retries = 0;
    while (true) {
        if (!_hasMoreOlder && !_roomHasHole()) break;
        if (maxServerPages && _olderPageRequests - requestsAtStart >= *maxServerPages) {
            qaivDebugPrint(QStringLiteral("[CIF_V2] 과거 쪽 상한(%1쪽) — %2 못 찾고 멈춤").arg(*maxServerPages).arg(msgCode));
            break;
        }
        const bool loaded = co_await loadOlder(bulk, true);
        if (_disposed) co_return std::nullopt;
        if (_driverHolds(msgCode)) break;
        if (loaded) continue;
        if (!_hasMoreOlder || retries >= 2) break;
        co_await _sleep(600ms);
        if (_disposed) co_return std::nullopt;
        ++retries;
    }
    co_await _finishBulkLoad();
    if (_disposed) co_return std::nullopt;
    if (_driverHolds(msgCode)) _growUntilShown(msgCode);
    if (const int i = _indexOf(msgCode); i >= 0) co_return i;

    qint64 newestDriver = 0;
    for (const auto& m : _driver()) newestDriver = std::max(newestDriver, codeOfMessage(*m));
    const qint64 target = jr::parseInt(QStringView(msgCode)).value_or(0);
    if (target > 0 && target > newestDriver) {
        try {
            co_await _refresh(false);
        } catch (...) {
            qaivDebugPrint(QStringLiteral("[CIF_V2] jump refresh 실패(무해): ") +
                           korv::errorText(std::current_exception()));
        }
        if (_disposed) co_return std::nullopt;
        if (_driverHolds(msgCode)) _growUntilShown(msgCode);
        if (const int i = _indexOf(msgCode); i >= 0) co_return i;
    }
    qaivDebugPrint(QStringLiteral("[CIF_V2][JUMP] 타깃 미확보 msgCode:%1 hasMoreOlder:%2 driver보유:%3 최신로드:%4 failRetries:%5")
                       .arg(msgCode, _hasMoreOlder ? QStringLiteral("true") : QStringLiteral("false"),
                            _driverHolds(msgCode) ? QStringLiteral("true") : QStringLiteral("false"))
                       .arg(newestDriver)
                       .arg(retries));
    co_return std::nullopt;
}

QCoro::Task<void> ChatMessageListController::preloadJumpTarget(QString msgCode) {
    if (_disposed) co_return;
    co_await _mergeFromLocalDb(msgCode);
}

// ---------------------------------------------------------------- local merge

QCoro::Task<bool> ChatMessageListController::_mergeFromLocalDb(QString msgCode) {
    while (_localMerge) {
        auto running = _localMerge;
        if (_localMergeTarget == msgCode) co_return co_await _bound(running->wait());
        co_await _bound(running->wait());
        if (_disposed) co_return false;
    }
    auto done = korv::startDetached(_mergeFromLocalDbInner(msgCode));
    if (!done->isCompleted()) {
        _localMerge = done;
        _localMergeTarget = msgCode;
        done->onComplete([this, done](const auto&) {
            if (_localMerge == done) {
                _localMerge.reset();
                _localMergeTarget.clear();
            }
        });
    }
    co_return co_await _bound(done->wait());
}

QCoro::Task<bool> ChatMessageListController::_mergeFromLocalDbInner(QString msgCode) {
    const LocalDataFence fence;
    try {
        const auto target = jr::parseInt(QStringView(msgCode));
        if (!target) co_return false;
        KorvDatabaseHelper* helper = KORV_INTERFACE_PROVIDER::instance().databaseHelper();
        if (!helper) co_return false;
        korv::sqlite::Database* db = co_await _bound(helper->safeDatabase());
        if (_disposed || fence.stale() || !db) co_return false;
        const QString room = roomCode();
        {
            korv::sqlite::Statement probe =
                db->prepare("SELECT 1 FROM korv_messagepool WHERE roomcode = ? AND msgcode = ? LIMIT 1");
            probe.bind(1, room);
            probe.bind(2, *target);
            if (!probe.step()) co_return false;
        }
        std::optional<qint64> nearestNewer;
        qint64 largest = 0;
        for (const auto& m : _driver()) {
            const qint64 c = codeOfMessage(*m);
            if (c <= 0) continue;
            if (!nearestNewer && c > *target) nearestNewer = c;
            largest = std::max(largest, c);
        }
        qint64 low = *target;
        qint64 high = *target;
        if (nearestNewer) {
            high = *nearestNewer;
        } else if (largest > 0 && largest < *target) {
            low = largest;
        }
        std::vector<korv::Json> rows;
        {
            korv::sqlite::Statement range =
                db->prepare("SELECT data FROM korv_messagepool WHERE roomcode = ? AND msgcode BETWEEN ? AND ?");
            range.bind(1, room);
            range.bind(2, low);
            range.bind(3, high);
            while (range.step()) {
                korv::Json row = korv::Json::object();
                row["data"] = range.text(0).toStdString();
                rows.push_back(std::move(row));
            }
        }
        if (rows.empty()) co_return false;

        QList<ChatMessagePtr> parsed;
        for (size_t start = 0; start < rows.size(); start += 300) {
            const size_t end = std::min(rows.size(), start + 300);
            std::vector<korv::Json> slice(std::make_move_iterator(rows.begin() + start),
                                          std::make_move_iterator(rows.begin() + end));
            parsed << parseChatMessages(std::move(slice));
            if (end < rows.size()) {
                co_await korv::yieldToEventLoop(this);
                if (_disposed || fence.stale()) co_return false;
            }
        }
        // Every write below happens without a wait: the epoch checked above still holds.
        if (_disposed || fence.stale()) co_return false;
        const auto roomInfo = _room();
        const korv::TimePoint joinCut = roomInfo->joiningdate - 1s;
        const QString me = _myCode();
        auto& pool = KORV_INTERFACE_PROVIDER::instance().chatMessagePool();
        QList<ChatMessagePtr> addedPool, addedDriver;
        QSet<QString> driverCodes;
        for (const auto& m : _driver()) driverCodes.insert(m->msgcode);
        bool anyKept = false;
        for (const auto& m : parsed) {
            if (m->insertDate < joinCut) continue;
            anyKept = true;
            if (m->isBlocked && m->usercode != me) continue;
            ChatMessagePtr use = pool.find(m->msgcode);
            if (!use) {
                use = m;
                addedPool << use;
            }
            if (!driverCodes.contains(use->msgcode)) {
                driverCodes.insert(use->msgcode);
                addedDriver << use;
            }
        }
        if (!anyKept) co_return false;
        if (!addedPool.isEmpty()) pool.insertSorted(addedPool);
        if (addedDriver.isEmpty()) co_return false;
        _driver() << addedDriver;
        sortByCode(_driver());
        _windowLimit += addedDriver.size();
        co_await _applyRoomEvents();
        if (_disposed) co_return true;
        _rebuildFromDriver();
        _computeLastReadMarker();
        qaivDebugPrint(QStringLiteral("[CIF_V2] 점프 로컬DB 병합: target=%1 +%2건 (서버 왕복 생략)")
                           .arg(msgCode)
                           .arg(addedDriver.size()));
        _schedulePiiCatchUp();
        co_return true;
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] _mergeFromLocalDb 실패(무해, 서버 경로 폴백): ") +
                       korv::errorText(std::current_exception()));
        co_return false;
    }
}

// ---------------------------------------------------------------- date and whole history

QCoro::Task<void> ChatMessageListController::loadOlderUntilDate(korv::TimePoint date) {
    for (int i = 0; i < 1000 && !_disposed; ++i) {
        const auto hole = roomHoleOf(roomCode());
        bool holeMayHoldDay = false;
        if (hole) {
            std::optional<korv::TimePoint> lower, upper;
            for (const auto& m : _driver()) {
                const qint64 c = codeOfMessage(*m);
                const auto t = korv::parseDateTime(QStringView(m->utctime));
                if (c == hole->lowerCode && t) lower = t;
                if (c == hole->upperCode && t) upper = t;
            }
            holeMayHoldDay = holeMayContainDay(date, lower.value_or(korv::TimePoint{}), upper.value_or(korv::nowMicros()));
        }
        bool olderNeeded = false;
        for (const auto& m : _driver()) {
            if (isTemporaryMessageCode(m->msgcode)) continue;
            const auto t = korv::parseDateTime(QStringView(m->utctime));
            olderNeeded = t && *t >= date && (_hasMoreOlder || hole.has_value());
            break;
        }
        if (!holeMayHoldDay && !olderNeeded) break;
        const bool loaded = co_await loadOlder(true, true);
        if (!loaded) break;
    }
    if (_disposed) co_return;
    co_await _finishBulkLoad();
    if (_windowLimit < kWholeHistoryWindow) {
        _windowLimit = kWholeHistoryWindow;
        _rebuildFromDriver();
    }
}

void ChatMessageListController::_releaseFullLoad() {
    if (!_ownFullLoad) return;
    if (inflightFullLoads().value(_ownFullLoadKey) == _ownFullLoad) inflightFullLoads().remove(_ownFullLoadKey);
    auto done = std::move(_ownFullLoad);
    done->complete(korv::Unit{});
}

std::shared_ptr<korv::Signal> ChatMessageListController::pendingFullLoad(const QString& roomCode) {
    return inflightFullLoads().value(sessionRoomKey(roomCode));
}

QCoro::Task<void> ChatMessageListController::loadAllForSearch() {
    if (_disposed) co_return;
    if (_windowLimit < kWholeHistoryWindow) {
        _windowLimit = kWholeHistoryWindow;
        _rebuildFromDriver();
    }
    // Keyed by user, local-data epoch and room: a new session loads again.
    const QString key = sessionRoomKey(roomCode());
    if (fullyLoadedRooms().contains(key)) {
        _hasMoreOlder = false;
        co_return;
    }
    if (auto running = inflightFullLoads().value(key)) {
        co_await _bound(running->wait());
        co_return;
    }
    auto done = korv::Signal::create();
    inflightFullLoads().insert(key, done);
    _ownFullLoadKey = key;
    _ownFullLoad = done;
    std::exception_ptr error;
    try {
        co_await _runFullLoad(key);
    } catch (...) {
        error = std::current_exception();
    }
    if (inflightFullLoads().value(key) == done) inflightFullLoads().remove(key);
    _ownFullLoad.reset();
    try {
        co_await _finishBulkLoad();
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] bulk events 실패(무해): ") + korv::errorText(std::current_exception()));
    }
    if (error) {
        done->fail(error);
        std::rethrow_exception(error);
    }
    done->complete(korv::Unit{});
}

QCoro::Task<void> ChatMessageListController::_runFullLoad(QString key) {
    while (!_disposed) {
        if (!_hasMoreOlder && !_roomHasHole()) break;
        const bool loaded = co_await loadOlder(true, true);
        if (!loaded) break;
    }
    if (!_disposed && !_hasMoreOlder && !_roomHasHole() && key == sessionRoomKey(roomCode())) {
        fullyLoadedRooms().insert(key);
    }
}

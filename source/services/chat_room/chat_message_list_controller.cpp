#include "services/chat_room/chat_message_list_controller.h"

#include <algorithm>
#include <limits>

#include <QDateTime>
#include <QPointer>

#include "common/debug_log.h"
#include "common/korv_time_text.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "library_communication/chat_screen_triggers.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/json_read.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "models/room_main.h"
#include "platform/net_errors.h"
#include "common/codes.h"

namespace jr = korv::json;
using namespace std::chrono_literals;

namespace chat_room_controller_detail {

ChatMessageListController*& currentListController() {
    static ChatMessageListController* current = nullptr;
    return current;
}

// "YYYY-MM-DDTHH:MM:SS", optionally a fraction, then "Z".
bool isCanonicalUtcText(const QString& t) {
    static constexpr char kShape[] = "0000-00-00T00:00:00";
    if (t.size() < 20 || !t.endsWith(QLatin1Char('Z'))) return false;
    for (int i = 0; i < 19; ++i) {
        if (kShape[i] == '0' ? !t[i].isDigit() : t[i] != QLatin1Char(kShape[i])) return false;
    }
    return t.size() == 20 || t[19] == QLatin1Char('.');
}

QString canonicalUtcSecond(korv::TimePoint t) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

}  // namespace chat_room_controller_detail

using namespace chat_room_controller_detail;

namespace chat_room {

QCoro::Task<bool> OlderLoadGate::run(bool awaitInFlight, Start start) {
    if (_inFlight) {
        if (!awaitInFlight) co_return false;
        auto running = _inFlight;
        co_return co_await running->wait();
    }
    auto done = korv::startDetached(start());
    if (!done->isCompleted()) {
        _inFlight = done;
        done->onComplete([this, done](const auto&) {
            if (_inFlight == done) _inFlight.reset();
        });
    }
    co_return co_await done->wait();
}

SettledFlag::SettledFlag(QObject* context, korv::Micros onDelay, korv::Micros offDelay,
                         std::function<void()> onCommit)
    : _context(context), _onDelay(onDelay), _offDelay(offDelay), _onCommit(std::move(onCommit)) {}

SettledFlag::~SettledFlag() {
    if (_timer) korv::Clock::instance().cancel(*_timer);
}

void SettledFlag::set(bool wanted) {
    if (wanted == _wanted) return;
    _wanted = wanted;
    if (_timer) {
        korv::Clock::instance().cancel(*_timer);
        _timer.reset();
    }
    if (_wanted == _committed) return;
    _timer = korv::Clock::instance().schedule(wanted ? _onDelay : _offDelay, _context, [this] {
        _timer.reset();
        if (_committed == _wanted) return;
        _committed = _wanted;
        if (_onCommit) _onCommit();
    });
}

QString sessionRoomKey(const QString& roomCode) {
    const QString user = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    return user + QLatin1Char('@') + QString::number(localDataEpoch()) + QLatin1Char('/') + roomCode;
}

QString newestPageBeforeCode() { return QString::number(std::numeric_limits<qint64>::max()); }

qint64 codeOfMessage(const ChatMessage& m) {
    if (isTemporaryCode(m.msgcode)) return 0;
    return jr::parseInt(QStringView(m.msgcode)).value_or(0);
}

qint64 sortKeyOf(const ChatMessage& m) {
    if (const auto code = jr::parseInt(QStringView(m.msgcode))) return *code;
    const auto t = korv::parseDateTime(QStringView(m.utctime));
    if (!t) return 0;
    return std::chrono::floor<std::chrono::milliseconds>(t->time_since_epoch()).count();
}

}  // namespace chat_room

using namespace chat_room;

ChatMessageListController::ChatMessageListController(std::shared_ptr<KorvChatData> chatData, bool isNew,
                                                     QObject* parent)
    : QObject(parent), _chatData(std::move(chatData)), _isNew(isNew) {}

ChatMessageListController::~ChatMessageListController() {
    if (!_disposed) dispose();
    // Waiters of a full load this controller can no longer finish are let go.
    _releaseFullLoad();
}

ChatMessageListController* ChatMessageListController::current() { return currentListController(); }

void ChatMessageListController::makeCurrent() {
    if (!_disposed) currentListController() = this;
}

std::shared_ptr<RoomMain> ChatMessageListController::_room() const { return _chatData->getRoomInfo(); }
QString ChatMessageListController::roomCode() const { return _room()->roomcode; }
QString ChatMessageListController::_myCode() const {
    return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
}
QList<ChatMessagePtr>& ChatMessageListController::_driver() const { return _chatData->messages; }

QCoro::Task<void> ChatMessageListController::_boundVoid(QCoro::Task<void> task) {
    auto wrapped = [](QCoro::Task<void> t) -> QCoro::Task<korv::Unit> {
        co_await std::move(t);
        co_return korv::Unit{};
    };
    co_await _bound<korv::Unit>(wrapped(std::move(task)));
}

QCoro::Task<void> ChatMessageListController::_sleep(korv::Micros delay) { co_await korv::sleepFor(this, delay); }

// ---------------------------------------------------------------- rebuild

bool chat_room::RebuildFilters::hidden(const ChatMessage& m) const { return m.isBlocked && m.usercode != me; }

bool chat_room::RebuildFilters::passesJoin(const ChatMessage& m) const {
    // Canonical UTC texts order as their seconds: most messages are decided
    // without reading the date (a room holds tens of thousands).
    if (isCanonicalUtcText(m.utctime)) {
        const int order = QStringView(m.utctime).first(19).compare(cutSecond);
        if (order != 0) return order > 0;
    }
    if (const auto t = korv::parseDateTime(QStringView(m.utctime))) return *t >= joinCut;
    // Without a readable time the message passes once the join time is past.
    if (now < joinCut) judgedByNow = true;
    return now >= joinCut;
}

RebuildFilters ChatMessageListController::_rebuildFilters() const {
    const auto room = _room();
    RebuildFilters f;
    f.me = _myCode();
    f.room = room->roomcode;
    f.joinCut = room->joiningdate - 1s;
    f.now = korv::nowMicros();
    f.cutSecond = canonicalUtcSecond(f.joinCut);
    return f;
}

void ChatMessageListController::_rebuildFromDriver() {
    if (_disposed) return;
    const RebuildFilters filters = _rebuildFilters();
    if (!_rebuildAppended(filters)) _rebuildFull(filters);
    _recomputeSearchMatches();
    _updateLoadingView();
    Q_EMIT changed();
}

void ChatMessageListController::_rebuildFull(const RebuildFilters& filters) {
    RebuildBasis basis;
    const QString& me = filters.me;
    const QString& code = filters.room;
    const auto hidden = [&](const ChatMessage& m) { return filters.hidden(m); };
    const auto passesJoin = [&](const ChatMessage& m) { return filters.passesJoin(m); };

    QList<ChatMessagePtr> candidates;
    QSet<QString>& codes = basis.codes;
    const QList<ChatMessagePtr>& driver = _driver();
    candidates.reserve(driver.size() + _optimistic.size());
    codes.reserve(driver.size());
    basis.driver.reserve(static_cast<std::size_t>(driver.size()));
    for (const auto& m : driver) {
        basis.driver.push_back(m.get());
        if (hidden(*m) || !passesJoin(*m)) continue;
        candidates << m;
        codes.insert(m->msgcode);
    }
    auto& pool = KORV_INTERFACE_PROVIDER::instance().chatMessagePool();
    auto takeFromPool = [&](const QList<ChatMessagePtr>& list) {
        for (const auto& m : list) {
            if (codes.contains(m->msgcode) || hidden(*m) || !passesJoin(*m)) continue;
            candidates << m;
            codes.insert(m->msgcode);
        }
    };
    const QList<ChatMessagePtr> pooled = pool.roomMessages(code);
    basis.pooled.reserve(static_cast<std::size_t>(pooled.size()));
    for (const auto& m : pooled) basis.pooled.push_back(m.get());
    takeFromPool(pooled);

    if (_isNew) {
        QList<ChatMessagePtr> own;
        for (const QString& empty : {QString(), QStringLiteral("0")}) {
            for (const auto& m : pool.roomMessages(empty)) {
                if (m->usercode == me) own << m;
            }
        }
        takeFromPool(own);
    }

    QSet<QString> replaced;
    for (const auto& m : candidates) {
        if (m->optimisticTempCode && !m->optimisticTempCode->isEmpty()) replaced.insert(*m->optimisticTempCode);
    }
    for (const auto& m : _optimistic) {
        if (replaced.contains(m->msgcode) || codes.contains(m->msgcode)) continue;
        candidates << m;
        codes.insert(m->msgcode);
    }

    QHash<QString, qint64>& replies = basis.replies;
    for (const auto& m : driver) {
        if (!m->parent.isEmpty() && m->parent != QLatin1String("0")) ++replies[m->parent];
    }
    if (!replies.isEmpty()) {
        for (const auto& m : candidates) {
            const qint64 count = replies.value(m->msgcode, 0);
            if (count > 0 && count != m->replyCount.value_or(0)) m->replyCount = count;
        }
    }

    // Only the window is put in order: the rest is partitioned off, so a room
    // of tens of thousands costs one pass, not a full sort, per rebuild.
    std::vector<std::pair<qint64, ChatMessagePtr>> keyed;
    keyed.reserve(candidates.size());
    for (const auto& m : candidates) {
        const auto number = jr::parseInt(QStringView(m->msgcode));
        if (!number) basis.hasTemporary = true;
        keyed.emplace_back(number ? *number : sortKeyOf(*m), m);
    }
    const auto newerFirst = [](const std::pair<qint64, ChatMessagePtr>& a, const std::pair<qint64, ChatMessagePtr>& b) {
        if (a.first != b.first) return a.first > b.first;
        return a.second->msgcode > b.second->msgcode;
    };
    const qint64 total = static_cast<qint64>(keyed.size());
    if (!_messages.isEmpty() && total > _windowLimit) {
        const ChatMessagePtr& oldest = _messages.last();
        const auto it = std::find_if(keyed.begin(), keyed.end(),
                                     [&](const auto& e) { return e.second->msgcode == oldest->msgcode; });
        if (it != keyed.end()) {
            const auto position = std::count_if(keyed.begin(), keyed.end(), [&](const auto& e) { return newerFirst(e, *it); });
            if (position >= _windowLimit) _windowLimit = position + 1;
        }
    }
    const qsizetype n = static_cast<qsizetype>(std::min(_windowLimit, total));
    if (n < total) std::nth_element(keyed.begin(), keyed.begin() + n, keyed.end(), newerFirst);
    std::sort(keyed.begin(), keyed.begin() + n, newerFirst);
    QList<ChatMessagePtr> next;
    next.reserve(n);
    basis.window.reserve(static_cast<std::size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        next << keyed[i].second;
        basis.window.push_back({keyed[i].first, keyed[i].second->msgcode});
    }
    _messages = std::move(next);

    basis.valid = true;
    basis.judgedByNow = filters.judgedByNow;
    basis.me = me;
    basis.room = code;
    basis.joinCut = filters.joinCut;
    basis.windowLimit = _windowLimit;
    _basis = std::move(basis);
}

// ---------------------------------------------------------------- appended rows

// The common rebuild: messages appended at the newest end of an open room,
// merged into the shown window from what the last rebuild was made of. A room
// of tens of thousands then costs a pass over its lists' entries by identity,
// not one that reads every message. Anything else (an entry removed or
// inserted in the middle, a shown message changed in place, optimistic
// bubbles, a new row older than the window, a reply to a row not shown) takes
// the full pass, which stays the reference.
namespace chat_room_appended_detail {

// How many entries `now` holds after the `before` entries, or none when it
// does not start with exactly those objects.
std::optional<qsizetype> grownBy(const QList<ChatMessagePtr>& now, const std::vector<const ChatMessage*>& before) {
    const auto held = static_cast<qsizetype>(before.size());
    if (now.size() < held) return std::nullopt;
    for (qsizetype i = 0; i < held; ++i) {
        if (now[i].get() != before[static_cast<std::size_t>(i)]) return std::nullopt;
    }
    return now.size() - held;
}

bool hasRow(const std::vector<RebuildBasis::Row>& rows, const QString& code) {
    return std::any_of(rows.begin(), rows.end(), [&](const RebuildBasis::Row& r) { return r.code == code; });
}

}  // namespace chat_room_appended_detail

using namespace chat_room_appended_detail;

bool chat_room::RebuildBasis::Row::newerThan(const Row& o) const {
    if (key != o.key) return key > o.key;
    return code > o.code;
}

bool ChatMessageListController::_rebuildAppended(const RebuildFilters& filters) {
    RebuildBasis& basis = _basis;
    // An empty window means nothing was listed (the window is never cut to nothing).
    if (!basis.valid || basis.judgedByNow || basis.hasTemporary || _isNew || !_optimistic.isEmpty() ||
        _windowLimit < 1 || basis.window.size() != static_cast<std::size_t>(_messages.size()) ||
        (_messages.isEmpty() && !basis.codes.isEmpty()) ||
        basis.windowLimit != _windowLimit || basis.me != filters.me || basis.room != filters.room ||
        basis.joinCut != filters.joinCut) {
        return false;
    }
    const QList<ChatMessagePtr>& driver = _driver();
    const QList<ChatMessagePtr> pooled =
        KORV_INTERFACE_PROVIDER::instance().chatMessagePool().roomMessages(filters.room);
    const auto driverAdded = grownBy(driver, basis.driver);
    const auto poolAdded = grownBy(pooled, basis.pooled);
    if (!driverAdded || !poolAdded || *driverAdded + *poolAdded == 0) return false;

    // The shown rows still order and filter as the last rebuild found them.
    for (qsizetype i = 0; i < _messages.size(); ++i) {
        const ChatMessage& m = *_messages[i];
        const RebuildBasis::Row& row = basis.window[static_cast<std::size_t>(i)];
        if (m.msgcode != row.code || sortKeyOf(m) != row.key || filters.hidden(m) || !filters.passesJoin(m)) {
            return false;
        }
    }

    std::vector<RebuildBasis::Row> added;
    QList<ChatMessagePtr> addedMessages;
    QHash<QString, qint64> newReplies;
    const RebuildBasis::Row* oldest = basis.window.empty() ? nullptr : &basis.window.back();
    const auto listed = [&](const QString& code) { return basis.codes.contains(code) || hasRow(added, code); };
    const auto take = [&](const ChatMessagePtr& m) {
        const auto code = jr::parseInt(QStringView(m->msgcode));
        if (!code) return false;
        RebuildBasis::Row row{*code, m->msgcode};
        if (oldest && !row.newerThan(*oldest)) return false;
        added.push_back(std::move(row));
        addedMessages << m;
        return true;
    };
    for (qsizetype i = driver.size() - *driverAdded; i < driver.size(); ++i) {
        const ChatMessagePtr& m = driver[i];
        if (!m->parent.isEmpty() && m->parent != QLatin1String("0")) ++newReplies[m->parent];
        if (filters.hidden(*m) || !filters.passesJoin(*m)) continue;
        // A code listed already would change which copy is shown.
        if (listed(m->msgcode) || !take(m)) return false;
    }
    for (qsizetype i = pooled.size() - *poolAdded; i < pooled.size(); ++i) {
        const ChatMessagePtr& m = pooled[i];
        if (listed(m->msgcode) || filters.hidden(*m) || !filters.passesJoin(*m)) continue;
        if (!take(m)) return false;
    }
    for (auto it = newReplies.cbegin(); it != newReplies.cend(); ++it) {
        if (listed(it.key()) && !hasRow(basis.window, it.key()) && !hasRow(added, it.key())) return false;
    }

    // Committed from here on.
    for (auto it = newReplies.cbegin(); it != newReplies.cend(); ++it) basis.replies[it.key()] += it.value();
    const auto applyReplies = [&](const ChatMessagePtr& m) {
        const qint64 count = basis.replies.value(m->msgcode, 0);
        if (count > 0 && count != m->replyCount.value_or(0)) m->replyCount = count;
    };
    for (const ChatMessagePtr& m : std::as_const(_messages)) {
        if (newReplies.contains(m->msgcode)) applyReplies(m);
    }
    for (const ChatMessagePtr& m : std::as_const(addedMessages)) applyReplies(m);

    std::vector<qsizetype> order(added.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<qsizetype>(i);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return added[static_cast<std::size_t>(a)].newerThan(added[static_cast<std::size_t>(b)]);
    });
    QList<ChatMessagePtr> next;
    std::vector<RebuildBasis::Row> window;
    next.reserve(_messages.size() + addedMessages.size());
    window.reserve(static_cast<std::size_t>(next.capacity()));
    std::size_t a = 0, w = 0;
    while (a < order.size() || w < basis.window.size()) {
        const bool fromAdded = w == basis.window.size() ||
                               (a < order.size() && added[static_cast<std::size_t>(order[a])].newerThan(basis.window[w]));
        if (fromAdded) {
            next << addedMessages[order[a]];
            window.push_back(added[static_cast<std::size_t>(order[a])]);
            ++a;
        } else {
            next << _messages[static_cast<qsizetype>(w)];
            window.push_back(basis.window[w]);
            ++w;
        }
    }
    if (oldest) {
        // As in the full pass, every shown row stays when newer ones arrive.
        _windowLimit = std::max<qint64>(_windowLimit, next.size());
    } else if (next.size() > _windowLimit) {
        // The first rows of an empty window: the newest up to its limit.
        next.resize(_windowLimit);
        window.resize(static_cast<std::size_t>(_windowLimit));
    }
    _messages = std::move(next);

    for (qsizetype i = driver.size() - *driverAdded; i < driver.size(); ++i) basis.driver.push_back(driver[i].get());
    for (qsizetype i = pooled.size() - *poolAdded; i < pooled.size(); ++i) basis.pooled.push_back(pooled[i].get());
    for (const RebuildBasis::Row& r : added) basis.codes.insert(r.code);
    basis.window = std::move(window);
    basis.windowLimit = _windowLimit;
    basis.judgedByNow = filters.judgedByNow;
    return true;
}

void ChatMessageListController::syncFromDriver() {
    _rebuildFromDriver();
    _computeLastReadMarker();
}

void ChatMessageListController::addOptimistic(const ChatMessagePtr& message) {
    if (_disposed || !message) return;
    _optimistic << message;
    _rebuildFromDriver();
}

void ChatMessageListController::removeOptimistic(const QString& tempCode) {
    if (_disposed) return;
    _optimistic.removeIf([&](const ChatMessagePtr& m) { return m->msgcode == tempCode; });
    _rebuildFromDriver();
}

void ChatMessageListController::toggleBundleExpanded(const QString& key) {
    if (_disposed || key.isEmpty()) return;
    if (!_expandedBundles.remove(key)) _expandedBundles.insert(key);
    Q_EMIT changed();
}

void ChatMessageListController::clearTinyBubble() { _setTinyBubble(nullptr); }

void ChatMessageListController::_setTinyBubble(ChatMessagePtr message) {
    if (_disposed || _tinyBubble == message) return;
    _tinyBubble = std::move(message);
    Q_EMIT tinyBubbleChanged();
}

void ChatMessageListController::_setHoleFill(std::optional<HoleFill> fill) {
    if (_disposed || _holeFill == fill) return;
    _holeFill = fill;
    Q_EMIT holeFillChanged();
}

qint64 ChatMessageListController::_maxRenderedCode() const {
    for (const auto& m : _messages) {
        if (const auto code = jr::parseInt(QStringView(m->msgcode))) return *code;
    }
    return 0;
}

void ChatMessageListController::_updateLoadingView() {
    if (_disposed) return;
    if (!_pastFetchFlag) {
        _pastFetchFlag = std::make_unique<SettledFlag>(this, 250ms, 300ms, [this] { _updateLoadingView(); });
    }
    _pastFetchFlag->set(_loadingOlder || _pastRecoveries >= 1);
    LoadingView next;
    if (!_messages.isEmpty()) {
        next.topIndicator = _pastFetchFlag->value();
    } else if (_deepSyncShown || _loadingOlder || _waitingForPool) {
        next.entryIndicator = true;
    } else {
        next.loadFailed = _serverPageFailed || _refreshTimedOut;
    }
    if (next == _loadingView) return;
    _loadingView = next;
    Q_EMIT loadingViewChanged();
}

// ---------------------------------------------------------------- start and stop

void ChatMessageListController::init() {
    if (_disposed) return;
    _expandedBundles.clear();
    const auto room = _room();
    _entryLastRead = room->lastRead;
    _entryUnreadCount = _chatData->getUnReadCount(QStringLiteral("CIF_V2 entry snapshot"));
    _rebuildFromDriver();
    korv::runDetached(_watchPoolUpdateWhileEmpty(), "CIF_V2 watch pool");

    QPointer<ChatMessageListController> self(this);
    auto dropPreJoin = [](QPointer<ChatMessageListController> self,
                          std::shared_ptr<KorvChatData> chat) -> QCoro::Task<void> {
        try {
            co_await chat->removeMessagesBeforeJoin();
            if (self && !self->_disposed) self->_rebuildFromDriver();
        } catch (...) {
            qaivDebugPrint(QStringLiteral("[CIF_V2] removeMessagesBeforeJoin 실패(무해): ") +
                           korv::errorText(std::current_exception()));
        }
    };
    korv::runDetached(dropPreJoin(self, _chatData), "CIF_V2 removeMessagesBeforeJoin");
    _computeLastReadMarker();

    _listenToSocket();
    if (!_disposed) currentListController() = this;
    korv::runDetached(recomputeUnreadCounts(QStringLiteral("entry-immediate")), "CIF_V2 entry read");
    korv::runDetached(_deepSync(QStringLiteral("init")), "CIF_V2 deep sync");

    // Re-armed after each tick; a tick that finds a deep sync running is skipped by it.
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [this, tick] {
        if (_disposed) return;
        korv::runDetached(_deepSync(QStringLiteral("timer")), "CIF_V2 deep sync timer");
        _periodicTimer = korv::Clock::instance().schedule(15s, this, *tick);
    };
    _periodicTimer = korv::Clock::instance().schedule(15s, this, *tick);
}

void ChatMessageListController::dispose() {
    if (_disposed) return;
    _flushReadOnLeave();
    auto& clock = korv::Clock::instance();
    if (_piiCatchUpTimer) clock.cancel(*_piiCatchUpTimer);
    _piiCatchUpTimer.reset();
    _disposed = true;
    if (currentListController() == this) currentListController() = nullptr;
    if (_periodicTimer) clock.cancel(*_periodicTimer);
    _periodicTimer.reset();
    _optimistic.clear();
    disconnect(_socketConnection);
    disconnect(_ownReadConnection);
    _triggers.reset();
    _pastFetchFlag.reset();
}

// ---------------------------------------------------------------- socket

bool ChatMessageListController::_appVisibleForRead() const {
    return KORV_SOCKETSERVICE_PROVIDER::instance().strAppLifecycleState() == QLatin1String("resumed");
}

bool ChatMessageListController::_roomMatches(const QString& room) const {
    const QString code = roomCode();
    return room == code || room == QLatin1String("inactive_") + code;
}

void ChatMessageListController::_listenToSocket() {
    if (_triggers) return;
    _triggers = ChatScreenTriggers::instance().subscribe();
    _socketConnection = connect(&ChatScreenTriggers::instance(), &ChatScreenTriggers::pending, this,
                                &ChatMessageListController::_onSocket);
    // The user's own read mark reported from another device reaches the room on top.
    _ownReadConnection = connect(&KORV_INTERFACE_PROVIDER::instance(), &KORV_INTERFACE_PROVIDER::ownReadArrived, this,
                                 [this](const QString& room, qint64 chatNumber) {
                                     if (current() == this && room == roomCode()) removeSelfFromUnreadersUpTo(chatNumber);
                                 });
}

void ChatMessageListController::_onSocket() {
    if (_disposed || !_triggers) return;
    for (const ChatScreenTrigger& t : _triggers->takeAll()) {
        if (_disposed) return;
        _handleTrigger(t.trigger, t.triggerRoomCode, t.frameRoomCode);
    }
}

void ChatMessageListController::_handleTrigger(const QString& trigger, const QString& triggerRoom,
                                               const QString& frameRoom) {
    if (_disposed || trigger.isEmpty()) return;
    static const QSet<QString> arrivals{QStringLiteral("INCOMMING"), QStringLiteral("USER_ENTERING"),
                                        QStringLiteral("MEMBER_INCOMMING")};
    static const QSet<QString> refreshers{
        QStringLiteral("NEW_CHAT_ROOM"),        QStringLiteral("NEW_MESSAGE"),       QStringLiteral("NEW_MY_MESSAGE"),
        QStringLiteral("NEW_MESSAGE_ALREDYREAD"), QStringLiteral("MESSAGE_EDITED"), QStringLiteral("MESSAGE_DELETED"),
        QStringLiteral("MESSAGE_PROTECTED"),    QStringLiteral("MESSAGE_REANALYZE_RESULT"),
        QStringLiteral("MENTION_READ"),         QStringLiteral("MENTION_NOTIFICATION")};
    QPointer<ChatMessageListController> self(this);

    if (trigger == QLatin1String("MEMBER_READ_UPDATED")) {
        if (currentListController() == this) syncFromDriver();
        return;
    }
    if (arrivals.contains(trigger)) {
        if (!_roomMatches(frameRoom)) return;
        auto run = [](QPointer<ChatMessageListController> self, QString trigger) -> QCoro::Task<void> {
            co_await self->_refresh(false);
            if (!self || self->_disposed) co_return;
            co_await self->recomputeUnreadCounts(QStringLiteral("socket:") + trigger, !self->_appVisibleForRead());
        };
        korv::runDetached(run(self, trigger), "CIF_V2 member arrival");
        return;
    }
    if (!refreshers.contains(trigger)) return;
    const bool newMessage =
        trigger == QLatin1String("NEW_MESSAGE") || trigger == QLatin1String("NEW_MESSAGE_ALREDYREAD");
    if (newMessage) {
        const QString signalRoom = triggerRoom.isEmpty() ? frameRoom : triggerRoom;
        const bool matches = _roomMatches(signalRoom);
        if (matches && _appVisibleForRead()) {
            auto run = [](QPointer<ChatMessageListController> self, QString trigger) -> QCoro::Task<void> {
                co_await self->_refresh(true);
                if (!self || self->_disposed) co_return;
                self->_room()->applyOptimisticReads({self->_myCode()}, QString::number(self->_maxRenderedCode()));
                co_await self->recomputeUnreadCounts(QStringLiteral("socket:") + trigger +
                                                     QStringLiteral("(read-advance)"));
            };
            korv::runDetached(run(self, trigger), "CIF_V2 new message");
            return;
        }
        const QString state = KORV_SOCKETSERVICE_PROVIDER::instance().strAppLifecycleState();
        const QString key = signalRoom + QLatin1Char('|') + state;
        if (key != _translateSkipKey) {
            _translateSkipKey = key;
            qaivDebugTRANSLATE(matches ? QStringLiteral("자동 번역 호출 생략(앱이 전경이 아님: %1) room=%2").arg(state, roomCode())
                                       : QStringLiteral("자동 번역 호출 생략(방코드 불일치: 수신=%1, 화면=%2)")
                                             .arg(signalRoom, roomCode()));
        }
    }
    korv::runDetached(_refresh(false), "CIF_V2 refresh");
}

// The cached schedule query with its sync coverage, the cleanup frame, the
// server writes, and purge and reconcile of schedules outside the membership.
#include <algorithm>

#include <QSet>

#include "common/debug_log.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "models/korv_schedule_sync.h"
#include "models/group_main.h"
#include "models/json_read.h"
#include "models/room_structure.h"
#include "platform/preference_store.h"

namespace schedule_sync_detail {

const QString kCoverageKey = QStringLiteral("schedule_sync_coverage_v1");

QString jsonText(const korv::Json& j) { return QString::fromStdString(j.dump()); }

QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Owner rule of a cleanup: "GROUP" by parent against the group, "CHAT" by
// origin and "ROOM" by parent against the rooms.
bool matchesPurge(const KorvSchedule& s, const std::optional<qint64>& group, const QSet<qint64>& rooms) {
    const QString type = s.parentType();
    if (type == QLatin1String("GROUP")) return group && s.parentCode() == group;
    if (type == QLatin1String("CHAT")) return s.originCode() && rooms.contains(*s.originCode());
    if (type == QLatin1String("ROOM")) return s.parentCode() && rooms.contains(*s.parentCode());
    return false;
}

bool isStale(const KorvSchedule& s, const QSet<qint64>& groups, const QSet<qint64>& rooms) {
    const QString type = s.parentType();
    if (type == QLatin1String("CHAT") && !rooms.isEmpty()) return s.originCode() && !rooms.contains(*s.originCode());
    if (type == QLatin1String("ROOM") && !rooms.isEmpty()) return s.parentCode() && !rooms.contains(*s.parentCode());
    if (type == QLatin1String("GROUP") && !groups.isEmpty()) return s.parentCode() && !groups.contains(*s.parentCode());
    return false;
}

QCoro::Task<korv::Unit> removeCoverage(std::shared_ptr<korv::Completer<korv::Unit>> previous, std::function<bool()> isCurrent) {
    if (previous) {
        try {
            co_await previous->wait();
        } catch (const std::exception& e) {
            qaivDebugSCHEDULE(QStringLiteral("[schedule-sync] earlier coverage step failed: ") + QString::fromUtf8(e.what()));
        }
    }
    korv::PreferenceStore* prefs = KORV_INTERFACE_PROVIDER::instance().preferenceStore();
    if (!isCurrent() || !prefs) co_return korv::Unit{};
    try {
        prefs->remove(kCoverageKey);
        co_await prefs->persist();
    } catch (const std::exception& e) {
        qaivDebugSCHEDULE(QStringLiteral("[schedule-sync] persisted coverage removal failed"));
    }
    co_return korv::Unit{};
}

// A chain step that completes when the step did, whatever its outcome.
QCoro::Task<korv::Unit> settled(std::shared_ptr<korv::Completer<bool>> step) {
    try {
        co_await step->wait();
    } catch (const std::exception& e) {
        qaivDebugSCHEDULE(QStringLiteral("[schedule-sync] coverage step failed: ") + QString::fromUtf8(e.what()));
    }
    co_return korv::Unit{};
}

}  // namespace schedule_sync_detail

namespace ssd = schedule_sync_detail;

QString SCHEDULE_INTERFACE_PROVIDER::_scheduleMembership() const {
    QStringList rooms;
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const RoomMainStructure& structure = session.roomStructure();
    for (const auto& list : {structure.personal, structure.public_}) {
        for (const RoomMainPtr& room : list) {
            if (room && !rooms.contains(room->roomcode)) rooms << room->roomcode;
        }
    }
    QStringList groups;
    for (const auto& group : KORV_GROUP_PROVIDER::instance().userGroups()) {
        if (group && !groups.contains(group->groupCode)) groups << group->groupCode;
    }
    rooms.sort();
    groups.sort();
    korv::Json roomList = korv::Json::array();
    for (const QString& r : std::as_const(rooms)) roomList.push_back(r.toStdString());
    korv::Json groupList = korv::Json::array();
    for (const QString& g : std::as_const(groups)) groupList.push_back(g.toStdString());
    return ssd::jsonText(korv::Json::array({roomList, groupList}));
}

std::shared_ptr<korv::Completer<korv::Unit>> SCHEDULE_INTERFACE_PROVIDER::appendToCoverageChain(QCoro::Task<korv::Unit> step) {
    auto tail = korv::startDetached(std::move(step));
    _coverageChain = tail;
    return tail;
}

// ---------------------------------------------------------------- cached query

QCoro::Task<QList<KorvSchedule>> SCHEDULE_INTERFACE_PROVIDER::getChatSchedules2(QString userCode) {
    const QString key = ssd::jsonText(korv::Json::array({"membership", userCode.toStdString()}));
    ScheduleFetch fetch = [this, userCode](korv::TimePoint since) -> QCoro::Task<ScheduleReadResult> {
        if (membershipFetch) return membershipFetch(since, userCode);
        return [](korv::TimePoint from, QString user) -> QCoro::Task<ScheduleReadResult> {
            HttpScheduleHelper helper;
            co_return co_await helper.fetchChatSchedules2(from, user);
        }(since, userCode);
    };
    co_return co_await _readScheduleQuery(std::move(fetch), key);
}

QCoro::Task<QList<KorvSchedule>> SCHEDULE_INTERFACE_PROVIDER::getSchedules(std::optional<qint64> originCode) {
    const korv::Json origin = originCode ? korv::Json(*originCode) : korv::Json(nullptr);
    const QString key = ssd::jsonText(korv::Json::array({"scoped", nullptr, "CHAT", nullptr, origin}));
    ScheduleFetch fetch = [this, originCode](korv::TimePoint since) -> QCoro::Task<ScheduleReadResult> {
        if (scopedFetch) return scopedFetch(originCode, since);
        return [](std::optional<qint64> code, korv::TimePoint from) -> QCoro::Task<ScheduleReadResult> {
            HttpScheduleHelper helper;
            co_return co_await helper.fetchSchedules(code, from);
        }(originCode, since);
    };
    co_return co_await _readScheduleQuery(std::move(fetch), key);
}

QCoro::Task<QList<KorvSchedule>> SCHEDULE_INTERFACE_PROVIDER::_readScheduleQuery(ScheduleFetch fetch, QString queryKey) {
    _ensureScheduleSession();
    const QString user = _sessionUser;
    const qint64 epoch = _sessionEpoch;
    const qint64 generation = _sessionGeneration;
    if (!_isScheduleSessionCurrent(user, epoch) || _invalidationDepth > 0) co_return QList<KorvSchedule>{};
    co_await initSchedulePoolFromLocalDB();
    if (!_isScheduleSessionCurrent(user, epoch) || _sessionGeneration != generation) co_return QList<KorvSchedule>{};

    const QString membership = _scheduleMembership();
    if (_lastMembership != membership) {
        ++_coverageGeneration;
        const bool first = !_lastMembership.has_value();
        _lastMembership = membership;
        _coverage.clear();
        if (first && _coverageRestoreAllowed) {
            std::optional<QString> stored;
            if (korv::PreferenceStore* prefs = preferences()) stored = prefs->getString(ssd::kCoverageKey);
            _coverage.restore(stored, user, _localCacheValid, _localWitness, membership);
        }
    }
    const qint64 coverageGeneration = _coverageGeneration;
    std::function<bool()> isCurrent = [this, user, epoch, generation, coverageGeneration, membership] {
        return _invalidationDepth == 0 && _sessionGeneration == generation &&
               _coverageGeneration == coverageGeneration && _isScheduleSessionCurrent(user, epoch) &&
               _lastMembership == membership && _scheduleMembership() == membership;
    };
    const QString flightKey = ssd::jsonText(korv::Json::array(
        {user.toStdString(), epoch, coverageGeneration, membership.toStdString(), queryKey.toStdString()}));
    if (auto running = _inFlightQueries.value(flightKey)) co_return co_await running->wait(this);

    auto query = korv::startDetached(synchronizeQuery(queryKey, std::move(fetch), isCurrent, user, membership));
    // A query that finished at once has nothing to share.
    if (!query->isCompleted()) _inFlightQueries.insert(flightKey, query);
    std::exception_ptr failure;
    QList<KorvSchedule> result;
    try {
        result = co_await query->wait(this);
    } catch (...) {
        failure = std::current_exception();
    }
    if (_inFlightQueries.value(flightKey) == query) _inFlightQueries.remove(flightKey);
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

QCoro::Task<QList<KorvSchedule>> SCHEDULE_INTERFACE_PROVIDER::synchronizeQuery(QString key, ScheduleFetch fetch,
                                                                                std::function<bool()> isCurrent,
                                                                                QString userCode, QString membership) {
    ScheduleQuerySync<KorvSchedule> q;
    q.coverage = &_coverage;
    q.queryKey = key;
    q.fetch = std::move(fetch);
    q.isCurrent = isCurrent;
    q.storeRecords = [this, isCurrent](QList<KorvSchedule> records) {
        return recordKorvSchedule(std::move(records), true, isCurrent);
    };
    q.publishRecords = [this](const QList<KorvSchedule>& records) { updateOrAdd(_newerScheduleRecords(records)); };
    q.persistCoverage = [this, isCurrent, userCode, membership]() -> QCoro::Task<bool> {
        auto persist = korv::startDetached(persistCoverage(_coverageChain, isCurrent, userCode, membership));
        _coverageChain = korv::startDetached(ssd::settled(persist));
        co_return co_await persist->wait(this);
    };
    q.timestampOf = [](const KorvSchedule& s) { return s.updatedAt(); };
    co_return co_await synchronizeScheduleQuery(std::move(q));
}

QCoro::Task<bool> SCHEDULE_INTERFACE_PROVIDER::persistCoverage(std::shared_ptr<korv::Completer<korv::Unit>> previous,
                                                               std::function<bool()> isCurrent, QString userCode,
                                                               QString membership) {
    if (previous) {
        try {
            co_await previous->wait();
        } catch (const std::exception& e) {
            qaivDebugSCHEDULE(QStringLiteral("[schedule-sync] earlier coverage step failed: ") + QString::fromUtf8(e.what()));
        }
    }
    korv::PreferenceStore* prefs = preferences();
    if (!isCurrent() || !prefs) co_return false;
    prefs->setString(ssd::kCoverageKey, _coverage.encode(userCode, _scheduleCacheWitness(_pool), membership));
    co_await prefs->persist();
    co_return isCurrent();
}

// ---------------------------------------------------------------- invalidation

std::shared_ptr<korv::Completer<korv::Unit>> SCHEDULE_INTERFACE_PROVIDER::_invalidateScheduleCoverage() {
    ++_coverageGeneration;
    _coverage.clear();
    _inFlightQueries.clear();
    _coverageRestoreAllowed = false;
    _localCacheValid = false;
    _localWitness.clear();
    _inFlightLoad.reset();
    const QString user = _sessionUser;
    const qint64 epoch = _sessionEpoch;
    std::function<bool()> isCurrent = [this, user, epoch] { return _isScheduleSessionCurrent(user, epoch); };
    return appendToCoverageChain(ssd::removeCoverage(_coverageChain, isCurrent));
}

QCoro::Task<int> SCHEDULE_INTERFACE_PROVIDER::_withScheduleCacheInvalidation(CleanupAction action) {
    _ensureScheduleSession();
    const QString user = _sessionUser;
    const qint64 epoch = _sessionEpoch;
    const qint64 generation = _sessionGeneration;
    const QList<KorvSchedule> pending = _pendingWriteBatch;
    ++_invalidationDepth;
    std::function<bool()> isCurrent = [this, user, epoch, generation] {
        return _sessionGeneration == generation && _isScheduleSessionCurrent(user, epoch);
    };
    int result = 0;
    std::exception_ptr failure;
    try {
        auto invalidated = _invalidateScheduleCoverage();
        co_await invalidated->wait(this);
        if (auto writes = _writeChain) co_await writes->wait(this);
        if (isCurrent()) result = co_await action(isCurrent, pending);
    } catch (...) {
        failure = std::current_exception();
    }
    --_invalidationDepth;
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

// ---------------------------------------------------------------- server writes

QCoro::Task<QList<KorvSchedule>> SCHEDULE_INTERFACE_PROVIDER::applyServerAnswer(std::optional<korv::Json> answer,
                                                                                 const char* what) {
    if (!answer) co_return QList<KorvSchedule>{};
    QList<KorvSchedule> records;
    const korv::Json* result = korv::json::member(*answer, "result");
    if (result && result->is_string() && result->get_ref<const std::string&>() == "ok") {
        const korv::Json* list = korv::json::member(*answer, "schedules");
        if (!list || !list->is_array()) {
            throw korv::RecordParseError(std::string(what) + ": \"schedules\" is not a list");
        }
        for (const korv::Json& e : *list) records << KorvSchedule::fromJson(e);
    }
    updateOrAdd(records);
    korv::runDetached(
        [](SCHEDULE_INTERFACE_PROVIDER* self, QList<KorvSchedule> list) -> QCoro::Task<void> {
            co_await self->recordKorvSchedule(std::move(list));
        }(this, records),
        "recordKorvSchedule");
    co_return records;
}

QCoro::Task<QList<KorvSchedule>> SCHEDULE_INTERFACE_PROVIDER::setSchedules(std::optional<qint64> originCode,
                                                                           qint64 parentCode, QString parentType,
                                                                           QList<KorvSchedule> schedules,
                                                                           QString userCode) {
    HttpScheduleHelper helper;
    std::optional<korv::Json> answer =
        co_await helper.setSchedules(originCode, parentCode, parentType, std::move(schedules), userCode);
    co_return co_await applyServerAnswer(std::move(answer), "setSchedules");
}

QCoro::Task<QList<KorvSchedule>> SCHEDULE_INTERFACE_PROVIDER::updateSchedule(qint64 scheduleId, KorvSchedule schedule) {
    HttpScheduleHelper helper;
    std::optional<korv::Json> answer = co_await helper.updateSchedule(scheduleId, std::move(schedule));
    co_return co_await applyServerAnswer(std::move(answer), "updateSchedule");
}

// ---------------------------------------------------------------- purge and reconcile

QList<KorvSchedule> SCHEDULE_INTERFACE_PROVIDER::_scheduleCleanupCandidates(const QList<KorvSchedule>& extra) const {
    QList<KorvSchedule> withId;
    QHash<qint64, int> position;
    QList<KorvSchedule> withoutId;
    for (const auto* list : {&_localRecords, &extra, &_pool}) {
        for (const KorvSchedule& s : *list) {
            const auto id = s.id();
            if (!id) {
                if (!withoutId.contains(s)) withoutId << s;
                continue;
            }
            // The last one seen wins, at the place the id was first seen.
            if (const auto at = position.constFind(*id); at != position.constEnd()) {
                withId[*at] = s;
            } else {
                position.insert(*id, int(withId.size()));
                withId << s;
            }
        }
    }
    return withId + withoutId;
}

QCoro::Task<int> SCHEDULE_INTERFACE_PROVIDER::removeSchedules(std::function<bool()> isCurrent,
                                                              QList<KorvSchedule> matching,
                                                              std::function<bool(const KorvSchedule&)> rule,
                                                              const char* deleteFailureLine) {
    QList<qint64> removedIds;
    // -1: the frame went stale; the caller gives 0 and logs nothing.
    for (const KorvSchedule& candidate : std::as_const(matching)) {
        if (!isCurrent()) co_return -1;
        co_await rescheduleNotificationForSchedule();
        if (!isCurrent()) co_return -1;
        const auto id = candidate.id();
        if (!id) continue;
        co_await deletePersonal(*id, isCurrent, false);
        removedIds << *id;
    }
    if (!isCurrent()) co_return -1;
    _pool.removeIf([&](const KorvSchedule& s) {
        // Matched by id where there is one; schedules without one by content.
        return std::any_of(matching.begin(), matching.end(), [&](const KorvSchedule& m) {
            return s.id() ? s.id() == m.id() : (!m.id() && s == m);
        });
    });
    _localRecords.removeIf(rule);
    if (!removedIds.isEmpty()) {
        if (KorvDatabaseHelper* helper = database()) {
            try {
                korv::sqlite::Database* db = co_await helper->safeDatabase();
                if (db && isCurrent()) {
                    QString sql = QStringLiteral("DELETE FROM korv_schedulepool WHERE code IN (");
                    for (int i = 0; i < removedIds.size(); ++i) sql += (i ? QStringLiteral(", ?") : QStringLiteral("?"));
                    sql += QLatin1Char(')');
                    korv::sqlite::Statement stmt = db->prepare(sql);
                    for (int i = 0; i < removedIds.size(); ++i) stmt.bindInt64(i + 1, removedIds[i]);
                    stmt.run();
                }
            } catch (...) {
                qaivDebugSCHEDULE(QString::fromUtf8(deleteFailureLine) + ssd::errorText(std::current_exception()));
            }
        }
    }
    co_return int(removedIds.size());
}

QCoro::Task<void> SCHEDULE_INTERFACE_PROVIDER::purgeSchedules(std::optional<QString> groupCode, QStringList roomCodes) {
    std::optional<qint64> group;
    if (groupCode) group = korv::json::parseInt(QStringView(*groupCode));
    QSet<qint64> rooms;
    for (const QString& r : std::as_const(roomCodes)) {
        if (auto n = korv::json::parseInt(QStringView(r))) rooms.insert(*n);
    }
    if (!group && rooms.isEmpty()) co_return;
    const QString groupText = groupCode.value_or(QStringLiteral("null"));
    CleanupAction action = [this, group, rooms, groupText](std::function<bool()> isCurrent,
                                                           QList<KorvSchedule> pending) -> QCoro::Task<int> {
        std::function<bool(const KorvSchedule&)> rule = [group, rooms](const KorvSchedule& s) {
            return ssd::matchesPurge(s, group, rooms);
        };
        QList<KorvSchedule> matching;
        for (const KorvSchedule& s : _scheduleCleanupCandidates(pending)) {
            if (rule(s)) matching << s;
        }
        if (matching.isEmpty()) co_return 0;
        const int removed = co_await removeSchedules(isCurrent, matching, rule, "[SCHEDULE] purge DB 삭제 실패: ");
        if (removed < 0) co_return 0;
        qaivDebugSCHEDULE(QStringLiteral("[SCHEDULE] purgeSchedules group=") + groupText + QStringLiteral(" rooms=") +
                          QString::number(rooms.size()) + QStringLiteral(" removed=") + QString::number(matching.size()));
        if (isCurrent()) emit changed();
        co_return removed;
    };
    co_await _withScheduleCacheInvalidation(std::move(action));
}

QCoro::Task<int> SCHEDULE_INTERFACE_PROVIDER::reconcileSchedules(QSet<qint64> groupCodes, QSet<qint64> roomCodes) {
    _ensureScheduleSession();
    if (roomCodes.isEmpty() && groupCodes.isEmpty()) {
        qaivDebugSCHEDULE(QStringLiteral("[SCHEDULE] reconcileSchedules 스킵: 멤버십 비어있음(rooms=0, groups=0)"));
        co_return 0;
    }
    std::function<bool(const KorvSchedule&)> rule = [groupCodes, roomCodes](const KorvSchedule& s) {
        return ssd::isStale(s, groupCodes, roomCodes);
    };
    QList<KorvSchedule> stale;
    for (const KorvSchedule& s : _scheduleCleanupCandidates(_pendingWriteBatch)) {
        if (rule(s)) stale << s;
    }
    if (stale.isEmpty()) co_return 0;
    CleanupAction action = [this, stale, rule, groupCodes, roomCodes](std::function<bool()> isCurrent,
                                                                      QList<KorvSchedule>) -> QCoro::Task<int> {
        const int removed = co_await removeSchedules(isCurrent, stale, rule, "[SCHEDULE] reconcile DB 삭제 실패: ");
        if (removed < 0) co_return 0;
        qaivDebugSCHEDULE(QStringLiteral("[SCHEDULE] reconcileSchedules myRooms=") + QString::number(roomCodes.size()) +
                          QStringLiteral(" myGroups=") + QString::number(groupCodes.size()) +
                          QStringLiteral(" removed=") + QString::number(removed));
        if (isCurrent()) emit changed();
        co_return removed;
    };
    co_return co_await _withScheduleCacheInvalidation(std::move(action));
}

// The schedule pool: session, load from SQLite, serialised writes, merge,
// the cache witness, logout; and the lookups screens read.
#include "library_statusManager/schedule_interface_provider.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QDateTime>

#include "common/debug_log.h"
#include "common/korv_time_text.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/json_read.h"
#include "platform/preference_store.h"

namespace schedule_pool_detail {

std::shared_ptr<korv::Completer<korv::Unit>> completedStep() {
    auto done = korv::Completer<korv::Unit>::create();
    done->complete(korv::Unit{});
    return done;
}

// Waits for an earlier step of a chain; its failure is not this step's.
QCoro::Task<void> afterPrevious(std::shared_ptr<korv::Completer<korv::Unit>> previous) {
    if (!previous) co_return;
    try {
        co_await previous->wait();
    } catch (const std::exception& e) {
        qaivDebugSCHEDULE(QStringLiteral("[schedule-sync] earlier chain step failed: ") + QString::fromUtf8(e.what()));
    }
}

template <class T>
QCoro::Task<korv::Unit> swallowed(std::shared_ptr<korv::Completer<T>> body) {
    try {
        co_await body->wait();
    } catch (const std::exception& e) {
        qaivDebugSCHEDULE(QStringLiteral("[schedule-sync] chain step failed: ") + QString::fromUtf8(e.what()));
    }
    co_return korv::Unit{};
}

std::optional<qint64> codeOf(const QString& text) { return korv::json::parseInt(QStringView(text)); }

QDate localDate(korv::TimePoint t) {
    using namespace std::chrono;
    return QDateTime::fromMSecsSinceEpoch(duration_cast<milliseconds>(t.time_since_epoch()).count()).date();
}

// Same owner: "CHAT" by origin, "ROOM" by parent.
bool belongsToRoom(const KorvSchedule& s, const std::optional<qint64>& room) {
    const QString type = s.parentType();
    if (type == QLatin1String("CHAT")) return s.originCode() == room;
    if (type == QLatin1String("ROOM")) return s.parentCode() == room;
    return false;
}

}  // namespace schedule_pool_detail

namespace spd = schedule_pool_detail;

SCHEDULE_INTERFACE_PROVIDER& SCHEDULE_INTERFACE_PROVIDER::instance() {
    static auto* provider = new SCHEDULE_INTERFACE_PROVIDER();
    return *provider;
}

korv::PreferenceStore* SCHEDULE_INTERFACE_PROVIDER::preferences() const {
    return KORV_INTERFACE_PROVIDER::instance().preferenceStore();
}

KorvDatabaseHelper* SCHEDULE_INTERFACE_PROVIDER::database() const {
    return KORV_INTERFACE_PROVIDER::instance().databaseHelper();
}

// ---------------------------------------------------------------- session

bool SCHEDULE_INTERFACE_PROVIDER::_isScheduleSessionCurrent(const QString& userCode, qint64 epoch) const {
    const auto& session = KORV_INTERFACE_PROVIDER::instance();
    if (session.isFlushingLocalData() || userCode.isEmpty() || userCode == QLatin1String("0")) return false;
    return userCode == session.loginUserInfo().userCode && epoch == localDataEpoch();
}

void SCHEDULE_INTERFACE_PROVIDER::resetSessionCaches() {
    _localRecords.clear();
    _inFlightLoad.reset();
    _poolLoaded = false;
    _localCacheValid = false;
    _localWitness.clear();
    _lastMembership.reset();
    _coverageRestoreAllowed = true;
    _coverage.clear();
    _inFlightQueries.clear();
}

void SCHEDULE_INTERFACE_PROVIDER::_ensureScheduleSession() {
    const QString user = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    const qint64 epoch = localDataEpoch();
    if (user == _sessionUser && epoch == _sessionEpoch) return;
    ++_sessionGeneration;
    // Schedules merged before the first session stay.
    if (_sessionEpoch != -1) _pool.clear();
    _sessionUser = user;
    _sessionEpoch = epoch;
    resetSessionCaches();
}

void SCHEDULE_INTERFACE_PROVIDER::clearAllSchedulesMemory() {
    ++_sessionGeneration;
    const bool held = !_pool.isEmpty();
    _pool.clear();
    resetSessionCaches();
    _sessionUser.clear();
    _sessionEpoch = -1;
    if (held) emit changed();
}

// ---------------------------------------------------------------- load

QCoro::Task<void> SCHEDULE_INTERFACE_PROVIDER::initSchedulePoolFromLocalDB() {
    _ensureScheduleSession();
    const QString user = _sessionUser;
    const qint64 epoch = _sessionEpoch;
    const qint64 generation = _sessionGeneration;
    const qint64 coverageGeneration = _coverageGeneration;
    std::function<bool()> isCurrent = [this, user, epoch, generation, coverageGeneration] {
        return _invalidationDepth == 0 && _sessionGeneration == generation &&
               _coverageGeneration == coverageGeneration && _isScheduleSessionCurrent(user, epoch);
    };
    if (_poolLoaded || !isCurrent()) co_return;
    if (_inFlightLoad) {
        auto running = _inFlightLoad;
        co_await running->wait(this);
        co_return;
    }
    auto load = korv::startDetached(loadBody(isCurrent));
    _inFlightLoad = load;
    std::exception_ptr failure;
    try {
        co_await load->wait(this);
    } catch (...) {
        failure = std::current_exception();
    }
    if (_inFlightLoad == load) _inFlightLoad.reset();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<korv::Unit> SCHEDULE_INTERFACE_PROVIDER::loadBody(std::function<bool()> isCurrent) {
    try {
        KorvDatabaseHelper::Rows rows;
        if (KorvDatabaseHelper* db = database()) {
            rows = co_await db->queryAllRows(QStringLiteral("korv_schedulepool"), QStringLiteral("code ASC"));
        }
        if (isCurrent()) {
            QList<KorvSchedule> parsed;
            for (const korv::Json& row : rows) {
                const korv::Json* data = korv::json::member(row, "data");
                if (!data || !data->is_string()) throw korv::RecordParseError("Invalid schedule cache");
                const korv::Json decoded = korv::Json::parse(data->get_ref<const std::string&>(), nullptr, false);
                if (!decoded.is_object()) throw korv::RecordParseError("Invalid schedule cache record");
                parsed << KorvSchedule::fromJson(decoded);
            }
            _localWitness = _scheduleCacheWitness(parsed);
            _localRecords = parsed;
            for (const KorvSchedule& record : _newerScheduleRecords(parsed)) {
                auto held = std::find_if(_pool.begin(), _pool.end(),
                                         [&](const KorvSchedule& s) { return s.id() && s.id() == record.id(); });
                if (held != _pool.end()) {
                    *held = record;
                } else {
                    _pool << record;
                }
            }
            _localCacheValid = true;
        }
    } catch (const std::exception& e) {
        if (isCurrent()) {
            _localCacheValid = false;
            qaivDebugSCHEDULE(QStringLiteral("[schedule-sync] local cache unavailable; replay from bootstrap"));
        }
    }
    if (isCurrent()) _poolLoaded = true;
    co_return korv::Unit{};
}

QList<KorvSchedule> SCHEDULE_INTERFACE_PROVIDER::_newerScheduleRecords(const QList<KorvSchedule>& records) const {
    QList<KorvSchedule> out;
    for (const KorvSchedule& record : records) {
        const auto id = record.id();
        // Records without an id are never matched to one another.
        const auto held = id ? std::find_if(_pool.begin(), _pool.end(), [&](const KorvSchedule& s) { return s.id() == id; })
                             : _pool.end();
        if (held == _pool.end() || scheduleRecordMayReplace(held->updatedAt(), record.updatedAt())) out << record;
    }
    return out;
}

QString SCHEDULE_INTERFACE_PROVIDER::_scheduleCacheWitness(const QList<KorvSchedule>& records) {
    QList<KorvSchedule> withId;
    for (const KorvSchedule& s : records) {
        if (s.id()) withId << s;
    }
    std::stable_sort(withId.begin(), withId.end(), [](const KorvSchedule& a, const KorvSchedule& b) { return *a.id() < *b.id(); });
    const auto codeJson = [](const std::optional<qint64>& v) { return v ? korv::Json(*v) : korv::Json(nullptr); };
    korv::Json list = korv::Json::array();
    for (const KorvSchedule& s : withId) {
        const auto updated = s.updatedAt();
        list.push_back(korv::Json::array({*s.id(), s.parentType().toStdString(), codeJson(s.parentCode()),
                                          codeJson(s.originCode()),
                                          updated ? korv::Json(korv::formatIsoDateTime(*updated, true).toStdString())
                                                  : korv::Json(nullptr),
                                          s.isDeleted()}));
    }
    return QString::fromLatin1(QCryptographicHash::hash(QByteArray::fromStdString(list.dump()), QCryptographicHash::Sha256).toHex());
}

// ---------------------------------------------------------------- write

QCoro::Task<bool> SCHEDULE_INTERFACE_PROVIDER::recordKorvSchedule(QList<KorvSchedule> records, bool keepNewer,
                                                                  std::function<bool()> mayWrite) {
    const QString user = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    const qint64 epoch = localDataEpoch();
    auto previous = _writeChain;
    auto body = korv::startDetached(writeBody(previous, std::move(records), keepNewer, std::move(mayWrite), user, epoch));
    _writeChain = korv::startDetached(spd::swallowed(body));
    co_return co_await body->wait(this);
}

QCoro::Task<bool> SCHEDULE_INTERFACE_PROVIDER::writeBody(std::shared_ptr<korv::Completer<korv::Unit>> previous,
                                                         QList<KorvSchedule> records, bool keepNewer,
                                                         std::function<bool()> mayWrite, QString userCode,
                                                         qint64 epoch) {
    co_await spd::afterPrevious(previous);
    if (_invalidationDepth > 0 || !_isScheduleSessionCurrent(userCode, epoch)) co_return false;
    if (mayWrite && !mayWrite()) co_return false;
    const QList<KorvSchedule> selected = keepNewer ? _newerScheduleRecords(records) : records;
    if (selected.isEmpty()) co_return true;
    KorvDatabaseHelper* db = database();
    if (!db) co_return false;
    KorvDatabaseHelper::Rows rows;
    for (const KorvSchedule& s : selected) {
        // A row is keyed by the schedule's id: one without cannot be stored.
        if (!s.id()) continue;
        rows.push_back(korv::Json{{"code", *s.id()}, {"data", s.toJson().dump()}});
    }
    if (rows.empty()) co_return true;
    _pendingWriteBatch = selected;
    const qint64 serial = ++_pendingBatchSerial;
    bool ok = false;
    std::exception_ptr failure;
    try {
        ok = co_await db->upsertBatchRawSQL(QStringLiteral("recordKorvSchedule.upsertBatchRawSQL(null)"), std::move(rows),
                                            QStringLiteral("korv_schedulepool"), QStringLiteral("code"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (_pendingBatchSerial == serial) _pendingWriteBatch.clear();
    if (failure) std::rethrow_exception(failure);
    co_return ok;
}

// ---------------------------------------------------------------- merge

void SCHEDULE_INTERFACE_PROVIDER::updateOrAdd(const QList<KorvSchedule>& incoming) {
    QList<qint64> deletedIds;
    for (const KorvSchedule& record : incoming) {
        const auto id = record.id();
        auto held = _pool.end();
        if (id) {
            held = std::find_if(_pool.begin(), _pool.end(), [&](const KorvSchedule& s) { return s.id() == id; });
        } else {
            // Schedules without an id are told apart by their whole content:
            // the same record again is not added twice, two different ones
            // never fold into one entry.
            held = std::find(_pool.begin(), _pool.end(), record);
        }
        if (held == _pool.end()) {
            _pool << record;
        } else {
            held->takeOver(record);
        }
        if (record.isDeleted() && id) deletedIds << *id;
    }
    for (qint64 id : std::as_const(deletedIds)) {
        korv::runDetached(deletePersonal(id), "schedule deletePersonal");
    }
    emit changed();
}

// ---------------------------------------------------------------- lookups

QList<KorvSchedule> SCHEDULE_INTERFACE_PROVIDER::get_ChatSchedules(const QString& roomCode,
                                                                   const QString& msgCode) const {
    const auto room = spd::codeOf(roomCode);
    const auto msg = spd::codeOf(msgCode);
    QList<KorvSchedule> out;
    for (const KorvSchedule& s : _pool) {
        if (s.isDeleted() || s.parentType() != QLatin1String("CHAT")) continue;
        if (s.originCode() == room && s.parentCode() == msg) out << s;
    }
    return out;
}

QList<KorvSchedule> SCHEDULE_INTERFACE_PROVIDER::get_ChatSchedulesWithCache(const QString& roomCode,
                                                                            const QString& msgCode) const {
    QList<KorvSchedule> out = get_ChatSchedules(roomCode, msgCode);
    const QString text = getKorvPreferString(QStringLiteral("chat_TempKorvSchedule"), roomCode, msgCode);
    QList<KorvSchedule> temporary;
    if (!text.isEmpty()) {
        const korv::Json decoded = korv::Json::parse(text.toStdString(), nullptr, false);
        try {
            if (!decoded.is_array()) throw korv::RecordParseError("temporary schedules: not a list");
            for (const korv::Json& e : decoded) temporary << KorvSchedule::fromJson(e);
        } catch (const std::exception& e) {
            // All or nothing: a half-read list would show a partial set.
            temporary.clear();
            qaivDebugSCHEDULE(QStringLiteral("[SCHEDULE] chat_TempKorvSchedule unreadable: ") + QString::fromUtf8(e.what()));
        }
    }
    for (const KorvSchedule& t : std::as_const(temporary)) {
        const bool matched = std::any_of(out.begin(), out.end(), [&](const KorvSchedule& s) {
            if (t.id()) return s.id() == t.id();
            return s.title() == t.title() && s.parentCode() == t.parentCode();
        });
        if (!matched) out << t;
    }
    out.removeIf([](const KorvSchedule& s) { return s.isDeleted(); });
    return out;
}

QList<KorvSchedule> SCHEDULE_INTERFACE_PROVIDER::get_Room_ChatSchedules(const QString& roomCode) const {
    const auto room = spd::codeOf(roomCode);
    QList<KorvSchedule> out;
    for (const KorvSchedule& s : _pool) {
        if (!s.isDeleted() && spd::belongsToRoom(s, room)) out << s;
    }
    return out;
}

namespace schedule_pool_detail {

// By start, earliest first; equal starts keep pool order.
QList<KorvSchedule> sortedByStart(QList<KorvSchedule> list) {
    std::stable_sort(list.begin(), list.end(), [](const KorvSchedule& a, const KorvSchedule& b) {
        return a.start() < b.start();
    });
    return list;
}

// Whether a candidate is major within `days` calendar days after today.
bool isMajor(const KorvSchedule& s, korv::TimePoint now, int days, bool withTerminatedToday) {
    const QDate today = localDate(now);
    const QDate limit = today.addDays(days + 1);
    if (s._checkIsTodaySchedule(now)) return true;
    if (withTerminatedToday && s._checkIsTodayTerminatedSchedule(now)) return true;
    if (s._checkIsUpcomingSchedule(now)) {
        const QDate d = localDate(s.start());
        if (d > today && d < limit) return true;
    }
    const auto end = s.end();
    return end && s._isOngoingOnToday(now) && localDate(*end) < limit;
}

}  // namespace schedule_pool_detail

QList<KorvSchedule> SCHEDULE_INTERFACE_PROVIDER::get_ChatMajorSchedules() const {
    const korv::TimePoint now = korv::nowMicros();
    QList<KorvSchedule> out;
    for (const KorvSchedule& s : _pool) {
        if (s.isDeleted() || s.parentType() != QLatin1String("CHAT")) continue;
        if (spd::isMajor(s, now, 5, true)) out << s;
    }
    return spd::sortedByStart(std::move(out));
}

QList<KorvSchedule> SCHEDULE_INTERFACE_PROVIDER::get_Room_ChatMajorSchedules(const QString& roomCode) const {
    const korv::TimePoint now = korv::nowMicros();
    QList<KorvSchedule> out;
    for (const KorvSchedule& s : get_Room_ChatSchedules(roomCode)) {
        if (spd::isMajor(s, now, 2, false)) out << s;
    }
    return spd::sortedByStart(std::move(out));
}

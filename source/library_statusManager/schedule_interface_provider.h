#pragma once
// The schedules the signed-in user can see (found in chat messages, of rooms
// and of groups), held in memory, stored in korv_schedulepool and brought up
// to date through a cached, coverage-tracked query; and the user's personal
// reminder settings per schedule (korv_schedule_personal).
//
// Everything is bound to a session: one signed-in user and one local-data
// epoch. Work that waited compares the session, its generations and the
// invalidation depth again and drops its result when any changed. All of it
// runs on the UI thread.
//
// Lookups for screens (they read the pool at the call, never wait, never
// touch the server or the database, never notify; each returns a new list):
//   get_ChatSchedules(room, msg)          live "CHAT" schedules of one message
//   get_ChatSchedulesWithCache(room, msg) the same plus the message's
//                                         not-yet-registered schedules kept in
//                                         the preference "chat_TempKorvSchedule"
//   get_Room_ChatSchedules(room)          live "CHAT" and "ROOM" schedules of a room
//   get_ChatMajorSchedules()              "CHAT" schedules of today and the next 5 days
//   get_Room_ChatMajorSchedules(room)     a room's schedules of today and the next 2 days
// Room and message codes are texts compared as integers; a text that is not
// a number only matches schedules without that code.
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "lib_data/http_helpers/http_schedule_helper.h"
#include "models/korv_schedule.h"
#include "models/korv_schedule_coverage.h"
#include "platform/async.h"

class KorvDatabaseHelper;
namespace korv {
class PreferenceStore;
}

// A user's reminder settings for one schedule. No screen of this program
// offers the reminder choices yet, and no reminder is planned from them.
class SchedulePersonal {
public:
    explicit SchedulePersonal(qint64 scheduleId = 0) : scheduleId(scheduleId) {}

    std::optional<qint64> id;  // row id, assigned by SQLite
    qint64 scheduleId;
    bool reminderEnabled = true;
    QList<int> reminderOffsets;  // minutes before the start
    QString memo;
    QDateTime createdAt = QDateTime::currentDateTime();
    QDateTime updatedAt = QDateTime::currentDateTime();

    SchedulePersonal copyWith(std::optional<bool> reminderEnabled, std::optional<QList<int>> reminderOffsets) const;
    // The row form (without the row id).
    korv::Json toMap() const;
    // Throws korv::RecordParseError when "id" or "schedule_id" is not an integer.
    static SchedulePersonal fromMap(const korv::Json& row);
    // Minutes → label in the current language, in ascending order.
    static std::map<int, QString> reminderOptions();
    static QString getOffsetLabel(int minutes);
};

class SCHEDULE_INTERFACE_PROVIDER : public QObject {
    Q_OBJECT
public:
    static SCHEDULE_INTERFACE_PROVIDER& instance();

    // The session's schedules; features and screens read it directly.
    QList<KorvSchedule>& schedulePool() { return _pool; }

    // ---- pool, session, load, write, merge
    // Loads korv_schedulepool into the pool once per session; concurrent
    // callers share one load.
    QCoro::Task<void> initSchedulePoolFromLocalDB();
    // Merges records into the pool (one entry per id; records without an id
    // are never folded together) and notifies, also for an empty list.
    void updateOrAdd(const QList<KorvSchedule>& incoming);
    // Stores records, serialised after every earlier write. False with no
    // session, during a cleanup, when mayWrite answers false or the write failed.
    QCoro::Task<bool> recordKorvSchedule(QList<KorvSchedule> records, bool keepNewer = false,
                                         std::function<bool()> mayWrite = {});
    // Logout: ends the session, empties the pool and the caches.
    void clearAllSchedulesMemory();
    void _ensureScheduleSession();
    bool _isScheduleSessionCurrent(const QString& userCode, qint64 epoch) const;
    QList<KorvSchedule> _newerScheduleRecords(const QList<KorvSchedule>& records) const;
    static QString _scheduleCacheWitness(const QList<KorvSchedule>& records);

    bool poolLoaded() const { return _poolLoaded; }
    bool localCacheValid() const { return _localCacheValid; }
    const QString& localWitness() const { return _localWitness; }
    const ScheduleSyncCoverage& syncCoverage() const { return _coverage; }
    int invalidationDepth() const { return _invalidationDepth; }

    // ---- cached queries
    using ScheduleFetch = std::function<QCoro::Task<ScheduleReadResult>(korv::TimePoint since)>;
    // Every schedule visible to the user that changed since the coverage.
    QCoro::Task<QList<KorvSchedule>> getChatSchedules2(QString userCode);
    // The chat schedules of one room that changed since the coverage.
    QCoro::Task<QList<KorvSchedule>> getSchedules(std::optional<qint64> originCode);
    QCoro::Task<QList<KorvSchedule>> _readScheduleQuery(ScheduleFetch fetch, QString queryKey);
    QString _scheduleMembership() const;
    using CleanupAction = std::function<QCoro::Task<int>(std::function<bool()> isCurrent, QList<KorvSchedule> pending)>;
    QCoro::Task<int> _withScheduleCacheInvalidation(CleanupAction action);
    std::shared_ptr<korv::Completer<korv::Unit>> _invalidateScheduleCoverage();

    // ---- lookups (see the header comment)
    QList<KorvSchedule> get_ChatSchedules(const QString& roomCode, const QString& msgCode) const;
    QList<KorvSchedule> get_ChatSchedulesWithCache(const QString& roomCode, const QString& msgCode) const;
    QList<KorvSchedule> get_Room_ChatSchedules(const QString& roomCode) const;
    QList<KorvSchedule> get_ChatMajorSchedules() const;
    QList<KorvSchedule> get_Room_ChatMajorSchedules(const QString& roomCode) const;

    // ---- server writes, purge, reconcile
    QCoro::Task<QList<KorvSchedule>> setSchedules(std::optional<qint64> originCode, qint64 parentCode,
                                                  QString parentType, QList<KorvSchedule> schedules, QString userCode);
    QCoro::Task<QList<KorvSchedule>> updateSchedule(qint64 scheduleId, KorvSchedule schedule);
    // Drops the schedules of a group ("GROUP") or of rooms ("CHAT" by origin,
    // "ROOM" by parent) the user left; codes that are not numbers are ignored.
    QCoro::Task<void> purgeSchedules(std::optional<QString> groupCode = std::nullopt, QStringList roomCodes = {});
    // Removes the schedules of rooms and groups outside the user's membership;
    // answers how many ids were removed.
    QCoro::Task<int> reconcileSchedules(QSet<qint64> groupCodes, QSet<qint64> roomCodes);
    QList<KorvSchedule> _scheduleCleanupCandidates(const QList<KorvSchedule>& extra) const;

    // ---- personal settings
    QCoro::Task<void> loadAllPersonalSettings();
    std::optional<SchedulePersonal> getPersonal(qint64 scheduleId) const;
    QCoro::Task<void> savePersonal(SchedulePersonal record);
    QCoro::Task<void> deletePersonal(qint64 scheduleId, std::function<bool()> mayDelete = {}, bool notify = true);
    QCoro::Task<void> toggleReminder(qint64 scheduleId, bool enabled);
    QCoro::Task<void> setReminderOffsets(qint64 scheduleId, QList<int> offsets);
    // No reminder is planned from the settings: completes at once.
    QCoro::Task<void> rescheduleNotificationForSchedule();
    // Logout: the settings of the account that left go with it.
    void clearPersonalSettingsMemory() { _personal.clear(); }
    const QHash<qint64, SchedulePersonal>& personalSettings() const { return _personal; }

    // The server reads; tests replace them (empty: the REST client).
    std::function<QCoro::Task<ScheduleReadResult>(korv::TimePoint since, QString userCode)> membershipFetch;
    std::function<QCoro::Task<ScheduleReadResult>(std::optional<qint64> originCode, korv::TimePoint since)> scopedFetch;

Q_SIGNALS:
    void changed();

private:
    SCHEDULE_INTERFACE_PROVIDER() = default;
    QCoro::Task<korv::Unit> loadBody(std::function<bool()> isCurrent);
    QCoro::Task<bool> writeBody(std::shared_ptr<korv::Completer<korv::Unit>> previous, QList<KorvSchedule> records,
                                bool keepNewer, std::function<bool()> mayWrite, QString userCode, qint64 epoch);
    QCoro::Task<QList<KorvSchedule>> synchronizeQuery(QString key, ScheduleFetch fetch, std::function<bool()> isCurrent,
                                                      QString userCode, QString membership);
    QCoro::Task<bool> persistCoverage(std::shared_ptr<korv::Completer<korv::Unit>> previous,
                                      std::function<bool()> isCurrent, QString userCode, QString membership);
    QCoro::Task<QList<KorvSchedule>> applyServerAnswer(std::optional<korv::Json> answer, const char* what);
    QCoro::Task<int> removeSchedules(std::function<bool()> isCurrent, QList<KorvSchedule> matching,
                                     std::function<bool(const KorvSchedule&)> rule, const char* deleteFailureLine);
    std::shared_ptr<korv::Completer<korv::Unit>> appendToCoverageChain(QCoro::Task<korv::Unit> step);
    void resetSessionCaches();
    korv::PreferenceStore* preferences() const;
    KorvDatabaseHelper* database() const;

    QList<KorvSchedule> _pool;
    QString _sessionUser;
    qint64 _sessionEpoch = -1;
    qint64 _sessionGeneration = 0;
    std::shared_ptr<korv::Completer<korv::Unit>> _inFlightLoad;
    bool _poolLoaded = false;
    bool _localCacheValid = false;
    QString _localWitness;
    QList<KorvSchedule> _localRecords;
    QList<KorvSchedule> _pendingWriteBatch;
    qint64 _pendingBatchSerial = 0;
    std::shared_ptr<korv::Completer<korv::Unit>> _writeChain;
    int _invalidationDepth = 0;
    ScheduleSyncCoverage _coverage;
    QHash<QString, std::shared_ptr<korv::Completer<QList<KorvSchedule>>>> _inFlightQueries;
    qint64 _coverageGeneration = 0;
    std::optional<QString> _lastMembership;
    bool _coverageRestoreAllowed = true;
    std::shared_ptr<korv::Completer<korv::Unit>> _coverageChain;
    QHash<qint64, SchedulePersonal> _personal;
};

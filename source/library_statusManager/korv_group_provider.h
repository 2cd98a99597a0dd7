#pragma once
// The signed-in user's groups, the current group, the interest groups and the
// user pool: one member record per pair of group code and user code over all
// the user's groups, mirrored row by row in korv_userpool. Members come in by
// bulk runs (one at a time, one pending request), split into full and
// incremental fetches and paced on a LOW line.
#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"

class User;
class GroupMain;
class KorvDatabaseHelper;

class KORV_GROUP_PROVIDER : public QObject {
    Q_OBJECT
public:
    static KORV_GROUP_PROVIDER& instance();

    // ---- callbacks into the session state (installed at start-up)
    // The user's own record outside any group (group "0").
    std::function<std::shared_ptr<User>()> getBaseUser;
    // The signed-in user.
    std::function<std::shared_ptr<User>()> getLoginUser;
    // Keys group code + "/" + user code of the members a bulk run received.
    std::function<void(const QSet<QString>&)> onBulkSyncDone;
    // One member's record was refreshed from the server.
    std::function<void(const QString& groupCode, const QString& userCode)> onUserInfoUpdated;
    // Codes of the held rooms whose member lists hold the user.
    std::function<std::optional<QStringList>(const QString& userCode)> calcUserRoomCodes;
    // The signed-in user was removed from the group.
    std::function<void(const QString& groupCode, const QString& groupName)> onSelfRemovedFromGroup;
    std::function<void()> onGroupDataChanged;
    // Closes the windows bound to a group the user leaves for another one
    // (started, not awaited).
    std::function<void(const QString& oldGroupCode)> invalidateGroupWindows;
    // The database of the pool and interest tables; the session's helper
    // when none is set (nullptr in a sub-window: table work does nothing).
    KorvDatabaseHelper* dbHelper() const;
    void setDbHelper(KorvDatabaseHelper* helper) { _dbHelper = helper; }

    // ---- groups, current group, interest groups
    QList<std::shared_ptr<GroupMain>>& userGroups() { return _userGroups; }
    void setUserGroups(QList<std::shared_ptr<GroupMain>> groups);
    // The record with that code as a one-element list, or an empty list.
    QList<std::shared_ptr<GroupMain>> getUserGroup(const QString& groupCode) const;

    // The current group, first replaced by the user's record of the same
    // code when there is one (the record itself, not a copy).
    std::shared_ptr<GroupMain> fnCurrentGroupInfo();
    // Switches the current group: the windows bound to the group left are
    // closed, and the user's record of the new group takes its data (and is
    // stored). Listeners are not notified.
    void setCurrentGroup(std::shared_ptr<GroupMain> group);

    QList<std::shared_ptr<GroupMain>>& interestGroups() { return _interestGroups; }
    // The server's interest groups followed by the locally stored virtual
    // schools the server did not list.
    QCoro::Task<void> loadInterestGroups(QString userCode);
    // Every stored interest group, newest first; a row that does not parse
    // fails the whole read.
    QCoro::Task<void> loadInterestGroupsFromLocal();
    void addInterestGroup(std::shared_ptr<GroupMain> group);
    void removeInterestGroup(const QString& groupCode);
    bool isInterestGroup(const QString& groupCode) const;

    // The group held before any is chosen and after a flush (code "0").
    static std::shared_ptr<GroupMain> defaultGroup(const char* imageCode = "");
    // Forgets the user's groups, pool, interest groups and fully loaded
    // marks (logout); fetch state, callbacks and tables stay.
    void flushGroupData();
    // The logout flush's name for flushGroupData.
    void clear() { flushGroupData(); }
    // Tests: flushGroupData plus every fetch flag, queue and mark.
    void resetForTesting();

    // ---- user pool
    // Member records of all loaded groups, one per (group, user).
    QList<std::shared_ptr<User>>& userPool() { return _userPool; }
    void setUserPool(QList<std::shared_ptr<User>> pool);
    // Appends a record, keeping the key index in step.
    void appendToPool(std::shared_ptr<User> user);

    // Merges the user's groups as received and, with withMembers, fills the
    // pool from the table and the server.
    QCoro::Task<void> set_UserGroups_And_Update_UserPool(QList<std::shared_ptr<GroupMain>> groups, bool withMembers,
                                                          bool forceRemove = false, bool initUserPool = false);
    // Replaces the pool with the rows of korv_userpool (newest first); the
    // newest "modifyDate", or empty text for an empty table (pool untouched).
    QCoro::Task<QString> readUserPoolFromDB(QList<std::shared_ptr<GroupMain>> groups);
    // Writes the user's row (key group code + "/" + user code). Other users'
    // e-mail is blanked in the given record itself first. Not awaited.
    void recordToUserPool(User& user);
    void recordToUserPool(const User& user);
    // The pool's record, else what the server returns (appended).
    QCoro::Task<QList<std::shared_ptr<User>>> checkAndSetupUserPool(QString groupCode, QString userCode);
    // The record of that user in that group, never null: retired users only
    // with withretired; "1" gives the assistant; an unknown pair gives a
    // placeholder marked deleted and starts a lookup of its table row.
    std::shared_ptr<User> PickUserFromPool(const QString& groupCode, const QString& userCode,
                                           bool withretired = false);
    std::shared_ptr<User> PickTeacherFromPool_By_GradeAnClassNumber(const QString& groupCode, const QString& grade,
                                                                   const QString& userClass) const;
    // Refreshes one member from the server; answers what the server returned.
    QCoro::Task<QList<std::shared_ptr<User>>> runTime_TargetUserInformationUpdate(QString groupCode, QString userCode);
    // The words member search matches against.
    QString genSearchingTable(const GroupMain* group, User& user) const;
    // The assistant member of a group (user code "1", type "0").
    static std::shared_ptr<User> assistantMember(const QString& groupCode);

    // ---- bulk member fetch
    struct BulkOptions {
        QString desc;
        bool forceFullFetch = false;
        std::optional<QString> groupCode;
        QString modifyDate;
    };
    // One run at a time: a call during a run takes the pending slot and
    // answers 0. Answers the number of distinct members received.
    QCoro::Task<int> getGroupMemberListBulk(BulkOptions options);
    // Completes when the group's complete member list was received this run.
    QCoro::Task<void> ensureGroupMembersLoaded(QString groupCode, bool force = false);
    bool isGroupFullyLoaded(const QString& groupCode) const { return _fullyLoadedGroups.contains(groupCode); }
    std::shared_ptr<User> getMostRecentlyUpdatedMemberForBulk(const std::optional<QString>& groupCode) const;
    // Once per process: groups with fewer members here than the server counts
    // are fetched in full.
    QCoro::Task<void> reconcileGroupMemberCounts();
    // Merges received members into the pool and the groups' member lists;
    // answers the number kept. fullyFetched: groups to mark fully loaded.
    int mergeReceivedMembers(const QList<User>& users, const std::optional<QString>& groupCode,
                             const QStringList& fullyFetched);

    bool isBulkUpdating() const { return _isBulkUpdating; }
    const QStringList& deferredFullFetchQueue() const { return _deferredFullFetchQueue; }
    int rearmCount() const { return _rearmCount; }

Q_SIGNALS:
    void changed();

private:
    KORV_GROUP_PROVIDER();

    struct BulkRun;
    QCoro::Task<int> _executeGroupMemberListBulk(QString desc, bool force, std::optional<QString> groupCode,
                                                 QString modifyDate);
    QCoro::Task<QList<User>> _splitRun(BulkRun& run);
    void _scheduleDeferredFullFetch(const QStringList& groupCodes);
    void _scheduleBulkRearm(const QStringList& groupCodes);
    QCoro::Task<void> _deferredRunner();
    QCoro::Task<void> _rearmTask();
    void _tryRecoverUserFromLocalDB(const QString& groupCode, const QString& userCode);
    QCoro::Task<void> _recoverUser(QString groupCode, QString userCode);
    void _appendRelations(QString& text, User& user) const;
    void _writeUserRows(const QList<std::shared_ptr<User>>& users);
    QStringList missingSelfGroups();
    QStringList userGroupCodes() const;
    void groupDataChanged();

    // The pool's first records by key group code + "/" + user code (all of a
    // key, in pool order). Rebuilt when the list changed behind our back.
    const QList<std::shared_ptr<User>>* poolEntries(const QString& groupCode, const QString& userCode);
    void rebuildPoolIndex();

    KorvDatabaseHelper* _dbHelper = nullptr;
    bool _isBulkUpdating = false;
    bool _bulkPending = false;
    std::optional<QString> _pendingGroupCode;
    QString _pendingDesc;
    bool _pendingForceFullFetch = false;
    QStringList _deferredFullFetchQueue;
    bool _deferredRunnerActive = false;
    bool _rearmScheduled = false;
    int _rearmCount = 0;
    QList<std::shared_ptr<GroupMain>> _userGroups;
    QList<std::shared_ptr<GroupMain>> _interestGroups;
    QList<std::shared_ptr<User>> _userPool;
    std::shared_ptr<GroupMain> _currentGroup;
    QSet<QString> _fullyLoadedGroups;
    bool _reconcileDone = false;
    QSet<QString> _recoveringUserKeys;
    // Members the local table did not hold, by key, with when that was found
    // and under which local-data epoch: each send completes its room's
    // members, and a missing one is not looked up on every pick.
    QHash<QString, korv::TimePoint> _missingUserKeys;
    qint64 _missingUserEpoch = -1;

    QHash<QString, QList<std::shared_ptr<User>>> _poolIndex;
    qsizetype _indexedSize = -1;
    const void* _indexedData = nullptr;
};

// The process-wide group provider.
inline KORV_GROUP_PROVIDER& KORV_GROUP_INSTANCE() { return KORV_GROUP_PROVIDER::instance(); }

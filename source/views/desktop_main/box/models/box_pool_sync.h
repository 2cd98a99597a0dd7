#pragma once
// The box pool sync: brings the signed-in user's box pools up to date for one
// group or for all groups. Concurrent requests with one run key share one
// run; each run carries its sync session and failure tally in its task
// context, so a logout (a new local-data epoch) in the middle of a run makes
// its next write refuse and the run end with an empty, incomplete result.
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "lib_data/box_sync/box_fetch.h"
#include "lib_data/box_sync/box_group_cursors.h"
#include "lib_data/box_sync/box_plan_executor.h"
#include "platform/async.h"
#include "platform/task_context.h"
#include "views/desktop_main/box/models/box_main.h"

class HttpBoxHelper;

struct BoxPoolSyncResult {
    QList<BoxMain> boxes;
    bool complete = false;
};

struct BoxPoolSyncOptions {
    QString description;
    bool isLoginTime = false;
    bool showProgressLabels = true;
    bool backgroundAllScope = false;
    bool explicitGroupFull = false;
    // Never joins the run in flight: waits for it, then runs (or joins a later one).
    bool afterCurrentRun = false;
};

struct BoxIntoPoolResult {
    std::optional<BoxMain> box;
    bool gone = false;
};

class BoxPoolSync {
public:
    static BoxPoolSync& instance();

    // The session is the current login user's and epoch's.
    QCoro::Task<QList<BoxMain>> updateBoxPool(QString groupCode, QString userCode, BoxPoolSyncOptions options = {});
    QCoro::Task<BoxPoolSyncResult> updateBoxPoolWithResult(QString groupCode, QString userCode,
                                                           korv::box_sync::BoxSyncSession session,
                                                           BoxPoolSyncOptions options);
    QCoro::Task<QList<BoxMain>> updateBoxPoolForBoxList(QString groupCode, QString userCode, QString description,
                                                        bool forceGroupFull = false);
    QCoro::Task<BoxIntoPoolResult> fetchBoxIntoPool(QString boxCode, QString groupCode, QString ownerCode);
    // Completes when every run of the user and epoch has ended; none when none runs.
    korv::SignalPtr boxPoolRunsInFlight(const QString& userCode, qint64 epoch) const;

    // The user's own responses (kind m) of the group, from the confirmed cursor.
    QCoro::Task<void> syncMyBoxResponses(QString groupCode, QString userCode, korv::TaskContext context);
    // Fetches the responses of each box (at most 5 at once) into the pool; a
    // replaceAll request also drops pooled responses the server no longer has.
    struct ResponseSyncRequest {
        BoxPtr box;
        bool replaceAll = false;
        QString reason;
    };
    QCoro::Task<void> dispatchBoxResponseSyncs(QList<ResponseSyncRequest> requests, korv::TaskContext context);
    // The answers of the user's own message boxes that hold none in memory,
    // unless fetched within maxAge, in batches of five.
    QCoro::Task<void> fillSentBoxResponses(korv::TaskContext context, korv::Micros maxAge = std::chrono::seconds(600));
    // The box's responses were fetched within maxAge.
    bool isResponseFresh(const QString& boxcode, korv::Micros maxAge) const;

    // The pool may lack boxes: cursors not bound to the user, or a group of
    // the user without a finished full read of each kind.
    bool boxPoolMayNeedRepair(const QString& userCode) const;
    // Once the line has stayed out of LOW for 60 s after a failed full read,
    // a background all-groups pass repairs the pool. Installed once.
    void watchLineRecovery();

    // Login: a full box sync is owed for this user and database until an
    // all-groups run completes.
    QCoro::Task<void> markFullBoxSyncOwed(QString userCode);
    korv::box_sync::FullBoxSyncOwed& fullSyncOwed() { return *_owed; }
    korv::box_sync::BoxGroupCursors& cursors() { return *_cursors; }
    korv::box_sync::VerifiedEmptyBoxes& verifiedEmptyBoxes() { return *_verifiedEmpty; }
    korv::box_sync::BoxCursorRearmPolicy& rearmPolicy() { return _rearm; }
    korv::box_sync::FullFetchRetryNote& retryNote() { return _retryNote; }
    // Logout: cursors, retry note and rearm counts forgotten; the pools emptied.
    void resetForLogout();

    // Tests point the sync at their own client and groups and network.
    std::function<std::unique_ptr<HttpBoxHelper>()> helperFactory;
    std::function<QStringList()> userGroupCodes;
    std::function<bool()> networkUsable;
    std::function<QCoro::Task<std::optional<QString>>()> localDbId;

private:
    BoxPoolSync();
    QCoro::Task<BoxPoolSyncResult> runBody(QString groupCode, QString userCode, korv::box_sync::BoxSyncSession session,
                                           BoxPoolSyncOptions options, bool full);
    QCoro::Task<QList<BoxMain>> perGroupPass(QString groupCode, QString userCode, QString dbId,
                                             BoxPoolSyncOptions options, korv::TaskContext context);
    QCoro::Task<QList<BoxMain>> singleSessionPass(QString groupCode, QString userCode, BoxPoolSyncOptions options,
                                                  bool full, korv::TaskContext context);
    QCoro::Task<korv::box_sync::BoxSyncCallResult> runCall(korv::box_sync::BoxSyncCall call, QString userCode,
                                                           std::shared_ptr<QList<BoxMain>> collected, bool skipAnswers,
                                                           korv::TaskContext context);
    QCoro::Task<void> applyFetchedBoxes(QList<BoxMain> boxes, bool skipAnswers, korv::TaskContext context);
    QCoro::Task<void> applyReceivedRows(QList<BoxUserResponse> rows, korv::TaskContext context);
    void afterPerGroupPass(const korv::box_sync::PerGroupBoxSyncPlan& plan,
                           const korv::box_sync::PerGroupBoxSyncOutcome& outcome, const QString& userCode);
    void scheduleRearm(const QString& userCode, korv::Micros delay);
    // After a complete read of the user's answers in the group: own message
    // boxes with answers, or proved to have none, count as read at `at`.
    void markOwnBoxesRead(const QString& groupCode, const QString& userCode, korv::TimePoint at);
    // Ties the answer-read state (read marks, boxes proved empty) to the local
    // database: another database's state is dropped. False without a readable id.
    QCoro::Task<bool> bindResponseSyncToLocalDb();
    std::unique_ptr<HttpBoxHelper> helper() const;

    struct Run {
        std::shared_ptr<korv::Completer<BoxPoolSyncResult>> flight;
        bool full = false;
    };
    QCoro::Task<void> syncOne(ResponseSyncRequest request, korv::TaskContext context);
    std::map<QString, Run> _runs;
    QHash<QString, korv::TimePoint> _responsesFetchedAt;
    std::unique_ptr<korv::box_sync::BoxGroupCursors> _cursors;
    std::unique_ptr<korv::box_sync::FullBoxSyncOwed> _owed;
    std::unique_ptr<korv::box_sync::VerifiedEmptyBoxes> _verifiedEmpty;
    std::unique_ptr<korv::box_sync::PrefsOwedMarkerStore> _responseSyncDb;
    std::optional<QString> _responseSyncBoundDb;
    korv::box_sync::BoxCursorRearmPolicy _rearm;
    korv::box_sync::FullFetchRetryNote _retryNote;
    bool _rearmScheduled = false;
    bool _lineWatchInstalled = false;
    std::optional<korv::TimerId> _lineRecoveryTimer;
    bool _cursorsUnsavedLogged = false;
};

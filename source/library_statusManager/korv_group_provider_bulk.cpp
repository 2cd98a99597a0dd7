// Bulk member fetch: one run at a time with one pending request, the split of
// the groups into full and incremental fetches (cursor and boundary set per
// group), pacing on a LOW line, deferred full fetches, re-runs after failed
// batches, the merge into the pool and the member-count reconciliation.
#include <algorithm>
#include <utility>

#include "common/debug_log.h"
#include "common/korv_clock.h"
#include "common/korv_time_text.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/network_budget/group_member_sync_plan.h"
#include "lib_data/network_budget/network_budget.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/group_main.h"
#include "models/user.h"
#include "platform/async.h"

namespace group_bulk_detail {

constexpr int kBulkBoundaryCap = 200;
constexpr int kBulkRearmLimit = 3;
constexpr int kBulkRearmWaits = 20;
constexpr int kBulkDeferredWaits = 10;

const QString kBulkLaneFull = QStringLiteral("groupMembers/full");
const QString kBulkLaneIncremental = QStringLiteral("groupMembers/incremental");
const QString kBulkLaneDeferred = QStringLiteral("groupMembers/deferred");

using BulkUserList = QList<std::shared_ptr<User>>;
using BulkAnswer = korv::rest::Result<QList<User>>;

QString bulkMyCode() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode; }

std::optional<korv::TimePoint> memberChangeTime(const User& u) { return korv::parseDateTime(QStringView(u.userModifyTime)); }

bool isPersonCode(const QString& code) { return code != QLatin1String("0") && code != QLatin1String("1"); }

qint64 bulkMsSince(korv::SteadyPoint start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(korv::steadyNow() - start).count();
}

QString bulkListText(const QStringList& codes) { return QLatin1Char('[') + codes.join(QStringLiteral(", ")) + QLatin1Char(']'); }

// The pool's records by group code, in pool order (one pass).
QHash<QString, BulkUserList> poolByGroup(const BulkUserList& pool) {
    QHash<QString, BulkUserList> out;
    for (const auto& u : pool) {
        if (u) out[u->groupCode] << u;
    }
    return out;
}

int countLocalMembers(const BulkUserList& entries) {
    int n = 0;
    for (const auto& u : entries) {
        if (isPersonCode(u->userCode) && !u->isDeleted) ++n;
    }
    return n;
}

// One bulk request; the client lives as long as the request.
QCoro::Task<BulkAnswer> askMemberBulk(QStringList groups, QString desc, QList<QPair<QString, QString>> cursors = {},
                                QList<QPair<QString, QStringList>> seen = {}) {
    auto client = HttpHelper::create();
    co_return co_await client->getGroupUsersBulkDetailed(groups, desc, std::nullopt, cursors, seen);
}

// One bulk request as background work of the budget; a failed or thrown
// request marks the run failed and answers nobody.
QCoro::Task<QList<User>> sendMemberBulk(bool* failed, QString lane, QStringList groups, QString desc,
                                        QList<QPair<QString, QString>> cursors,
                                        QList<QPair<QString, QStringList>> seen) {
    std::function<QCoro::Task<BulkAnswer>(korv::TaskContext)> request =
        [groups, desc, cursors, seen](korv::TaskContext) { return askMemberBulk(groups, desc, cursors, seen); };
    try {
        auto pending = NetworkBudget::instance().runBackground<BulkAnswer>(lane, request);
        const BulkAnswer answer = co_await std::move(pending);
        if (!answer.ok()) *failed = true;
        co_return answer.value;
    } catch (const std::exception& e) {
        *failed = true;
        qaivDebugBUDGET(QStringLiteral("벌크 회원 요청 전송 실패(") + lane + QStringLiteral("): ") +
                        QString::fromUtf8(e.what()));
    }
    co_return QList<User>{};
}

}  // namespace group_bulk_detail

using namespace group_bulk_detail;

struct KORV_GROUP_PROVIDER::BulkRun {
    QString desc;
    QList<QPair<QString, QString>> cursors;
    QHash<QString, QStringList> boundary;
    QStringList fullyFetched;
    bool failed = false;
};

// ---- one request at a time

QCoro::Task<int> KORV_GROUP_PROVIDER::getGroupMemberListBulk(BulkOptions options) {
    if (_isBulkUpdating) {
        _bulkPending = true;
        _pendingGroupCode = options.groupCode;
        _pendingDesc = options.desc;
        _pendingForceFullFetch = options.forceFullFetch;
        qaivDebugPrint(QStringLiteral("[BULK] ⛔ 중복 호출 감지 — pending 등록 (") + options.desc +
                       QStringLiteral("), 현재 실행 중인 작업 완료 후 재실행 예정"));
        co_return 0;
    }
    _isBulkUpdating = true;
    qaivDebugPrint(QStringLiteral("[BULK] ▶ 시작 (") + options.desc + QStringLiteral(") groupCode=") +
                   options.groupCode.value_or(QStringLiteral("null")));
    const korv::SteadyPoint started = korv::steadyNow();
    int total = 0;
    std::exception_ptr failure;
    try {
        auto first = _executeGroupMemberListBulk(options.desc, options.forceFullFetch, options.groupCode,
                                                 options.modifyDate);
        const int n = co_await std::move(first);
        qaivDebugPrint(QStringLiteral("[BULK] ✅ 완료 (") + options.desc + QStringLiteral(") — ") + QString::number(n) +
                       QStringLiteral("명 업데이트, ") + QString::number(bulkMsSince(started)) + QStringLiteral("ms"));
        total = n;
        if (_bulkPending) {
            _bulkPending = false;
            const std::optional<QString> group = std::exchange(_pendingGroupCode, std::nullopt);
            const QString desc = std::exchange(_pendingDesc, QString());
            const bool force = std::exchange(_pendingForceFullFetch, false);
            qaivDebugPrint(QStringLiteral("[BULK] 🔄 pending 요청 실행 (") + desc + QStringLiteral(", force=") +
                           (force ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')'));
            auto second = _executeGroupMemberListBulk(desc, force, group, QString());
            const int m = co_await std::move(second);
            qaivDebugPrint(QStringLiteral("[BULK] ✅ pending 완료 (") + desc + QStringLiteral(") — ") +
                           QString::number(m) + QStringLiteral("명 업데이트, 총 ") + QString::number(bulkMsSince(started)) +
                           QStringLiteral("ms"));
            total += m;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    _isBulkUpdating = false;
    qaivDebugPrint(QStringLiteral("[BULK] 🏁 종료 — _isBulkUpdating=false (") + QString::number(bulkMsSince(started)) +
                   QStringLiteral("ms)"));
    if (failure) std::rethrow_exception(failure);
    co_return total;
}

// ---- one run

QCoro::Task<int> KORV_GROUP_PROVIDER::_executeGroupMemberListBulk(QString desc, bool force,
                                                                  std::optional<QString> groupCode,
                                                                  QString modifyDate) {
    const LocalDataFence fence;
    BulkRun run{.desc = desc};
    QList<User> users;
    if (force || groupCode) {
        QString cursor = modifyDate;
        if (!force) {
            const auto newest = getMostRecentlyUpdatedMemberForBulk(groupCode);
            cursor = newest ? newest->userModifyTime : QString();
        }
        const QStringList groups = groupCode ? QStringList{*groupCode} : userGroupCodes();
        auto client = HttpHelper::create();
        std::optional<QString> since;
        if (!cursor.isEmpty()) since = cursor;
        const QString sentDesc = QStringLiteral("getGroupMemberListBulk(") + desc + QLatin1Char(')');
        auto pending = client->getGroupUsersBulk(groups, sentDesc, since);
        users = co_await std::move(pending);
    } else {
        auto pending = _splitRun(run);
        users = co_await std::move(pending);
    }
    // The answer belongs to an account that has left since.
    if (fence.stale()) {
        qaivDebugPrint(QStringLiteral("[BULK] local data flushed during the fetch, answer dropped (") + desc +
                       QLatin1Char(')'));
        co_return 0;
    }
    const int kept = mergeReceivedMembers(users, groupCode, run.fullyFetched);

    if (!force) {
        const QStringList candidates = groupCode ? QStringList{*groupCode} : userGroupCodes();
        const auto grouped = poolByGroup(_userPool);
        QStringList empty;
        for (const QString& code : std::as_const(candidates)) {
            bool hasMember = false;
            for (const auto& u : grouped.value(code)) {
                if (u->userCode != QLatin1String("1") && !u->isDeleted) {
                    hasMember = true;
                    break;
                }
            }
            if (!hasMember && !_deferredFullFetchQueue.contains(code)) empty << code;
        }
        if (!empty.isEmpty()) {
            qaivDebugPrint(QStringLiteral("[BULK] ⚠️ 멤버 0인 그룹 감지 → 전체 조회 시작: ") + bulkListText(empty));
            for (const QString& code : std::as_const(empty)) {
                const QString repairDesc = QStringLiteral("emptyGroup_fullFetch(") + code + QLatin1Char(')');
                auto repair = _executeGroupMemberListBulk(repairDesc, true, code, QString());
                co_await std::move(repair);
                if (fence.stale()) co_return kept;
            }
        }
    }
    co_return kept;
}

QCoro::Task<QList<User>> KORV_GROUP_PROVIDER::_splitRun(BulkRun& run) {
    const QString me = bulkMyCode();
    const auto grouped = poolByGroup(_userPool);
    QStringList fullGroups;
    QStringList incrementalGroups;
    for (const auto& g : std::as_const(_userGroups)) {
        if (!g) continue;
        const BulkUserList entries = grouped.value(g->groupCode);
        int others = 0;
        std::optional<korv::TimePoint> newest;
        QString cursor;
        for (const auto& u : entries) {
            if (isPersonCode(u->userCode) && u->userCode != me) ++others;
            const auto t = memberChangeTime(*u);
            if (t && (!newest || *t > *newest)) {
                newest = t;
                cursor = u->userModifyTime;
            }
        }
        if (!newest || others == 0) {
            fullGroups << g->groupCode;
            continue;
        }
        QStringList boundary;
        for (const auto& u : entries) {
            if (!isPersonCode(u->userCode)) continue;
            if (const auto t = memberChangeTime(*u); t && *t == *newest) boundary << u->userCode;
        }
        incrementalGroups << g->groupCode;
        run.cursors.append({g->groupCode, cursor});
        if (!boundary.isEmpty() && boundary.size() <= kBulkBoundaryCap) run.boundary.insert(g->groupCode, boundary);
    }
    qaivDebugPrint(QStringLiteral("[BULK] 커서 분리 — 풀페치 ") + QString::number(fullGroups.size()) +
                   QStringLiteral("그룹 ") + bulkListText(fullGroups) + QStringLiteral(", 증분 ") +
                   QString::number(incrementalGroups.size()) + QStringLiteral("그룹 (그룹별 커서+경계집합 ") +
                   QString::number(run.boundary.size()) + QLatin1Char(')'));

    NetworkBudget& budget = NetworkBudget::instance();
    const bool low = budget.isLow();
    if (low && !budget.osNetworkUp) {
        qaivDebugBUDGET(QStringLiteral("좁은 회선 + 연결 없음 — 벌크 회원 동기화 시작하지 않음 (") +
                        QString::number(_userGroups.size()) + QStringLiteral("그룹, 한산해지면 재시도)"));
        _scheduleBulkRearm(fullGroups + incrementalGroups);
        _rearmCount = 0;
        co_return QList<User>{};
    }
    const GroupMemberSyncPlan plan = planGroupMemberSync(fullGroups, incrementalGroups, low);
    if (plan.hasDeferred()) {
        qaivDebugBUDGET(QStringLiteral("좁은 회선 — 풀 페치 ") + QString::number(plan.deferredFullFetch.size()) +
                        QStringLiteral("그룹 미룸, 증분 ") + QString::number(incrementalGroups.size()) +
                        QStringLiteral("그룹을 ") + QString::number(plan.incrementalBatches.size()) +
                        QStringLiteral("묶음으로 분할"));
    }

    // Every value an await uses is a named local: g++ 12 destroys some
    // temporaries of an await expression twice.
    std::function<QCoro::Task<QList<User>>(QStringList, bool)> fetch =
        [&run](QStringList groups, bool full) -> QCoro::Task<QList<User>> {
        if (full) {
            const QString desc = QStringLiteral("getGroupMemberListBulk(") + run.desc + QStringLiteral("/full-new-groups)");
            auto pending = sendMemberBulk(&run.failed, kBulkLaneFull, groups, desc, {}, {});
            QList<User> got = co_await std::move(pending);
            if (!run.failed) run.fullyFetched += groups;
            co_return got;
        }
        QList<QPair<QString, QString>> cursors;
        QList<QPair<QString, QStringList>> seen;
        for (const auto& [code, cursor] : std::as_const(run.cursors)) {
            if (!groups.contains(code)) continue;
            cursors.append({code, cursor});
            if (auto it = run.boundary.constFind(code); it != run.boundary.cend()) seen.append({code, *it});
        }
        const QString desc = QStringLiteral("getGroupMemberListBulk(") + run.desc + QStringLiteral("/incremental)");
        auto pending = sendMemberBulk(&run.failed, kBulkLaneIncremental, groups, desc, cursors, seen);
        QList<User> got = co_await std::move(pending);
        co_return got;
    };
    std::function<bool()> stop = [&run] { return run.failed; };
    std::function<void(QStringList)> rearm = [this](QStringList rest) { _scheduleBulkRearm(rest); };
    std::function<void(QStringList)> defer = [this](QStringList deferred) { _scheduleDeferredFullFetch(deferred); };
    run.failed = false;
    auto planned = executeGroupMemberSyncPlan<User>(plan, fetch, stop, rearm, defer);
    QList<User> users = co_await std::move(planned);
    if (!run.failed) _rearmCount = 0;
    co_return users;
}

// ---- the merge

int KORV_GROUP_PROVIDER::mergeReceivedMembers(const QList<User>& users, const std::optional<QString>& groupCode,
                                              const QStringList& fullyFetched) {
    // One record per (group, user): the first received, unless a later copy
    // is strictly newer (both times readable).
    QList<User> kept;
    QHash<QString, qsizetype> slot;
    slot.reserve(users.size());
    for (const User& u : users) {
        const QString key = u.groupCode + QLatin1Char('_') + u.userCode;
        auto it = slot.constFind(key);
        if (it == slot.cend()) {
            slot.insert(key, kept.size());
            kept << u;
            continue;
        }
        const auto later = memberChangeTime(u);
        const auto held = memberChangeTime(kept[*it]);
        if (later && held && *later > *held) kept[*it] = u;
    }

    QHash<QString, GroupMain*> groupsByCode;
    for (const auto& g : std::as_const(_userGroups)) {
        if (g && !groupsByCode.contains(g->groupCode)) groupsByCode.insert(g->groupCode, g.get());
    }
    BulkUserList toWrite;
    toWrite.reserve(kept.size());
    const QString me = bulkMyCode();
    for (const User& received : std::as_const(kept)) {
        if (received.userCode == QLatin1String("0")) continue;
        auto user = std::make_shared<User>(received);
        // The row is written with other members' e-mail blanked, in memory too.
        if (user->userCode != me) user->email.clear();
        toWrite << user;
        if (GroupMain* g = groupsByCode.value(user->groupCode)) user->searching_table = genSearchingTable(g, *user);
        if (const auto* held = poolEntries(user->groupCode, user->userCode)) {
            held->first()->setUserData(*user);
        } else {
            appendToPool(user);
        }
    }

    auto grouped = poolByGroup(_userPool);
    for (const auto& g : std::as_const(_userGroups)) {
        if (g) g->groupMembers = grouped.value(g->groupCode);
    }
    if (groupCode) {
        if (!kept.isEmpty()) _fullyLoadedGroups.insert(*groupCode);
    } else {
        for (const QString& code : fullyFetched) _fullyLoadedGroups.insert(code);
    }
    for (const auto& g : std::as_const(_userGroups)) {
        if (!g) continue;
        const bool hasAssistant = std::any_of(g->groupMembers.cbegin(), g->groupMembers.cend(),
                                              [](const auto& u) { return u->userCode == QLatin1String("1"); });
        if (hasAssistant) continue;
        auto assistant = assistantMember(g->groupCode);
        g->groupMembers << assistant;
        appendToPool(assistant);
        toWrite << assistant;
    }
    _writeUserRows(toWrite);
    if (!users.isEmpty() && onBulkSyncDone) {
        QSet<QString> keys;
        keys.reserve(users.size());
        for (const User& u : users) keys.insert(u.groupCode + QLatin1Char('/') + u.userCode);
        onBulkSyncDone(keys);
    }
    if (!kept.isEmpty()) {
        groupDataChanged();
        Q_EMIT changed();
    }
    return static_cast<int>(kept.size());
}

// ---- ensuring one group, cursors

QCoro::Task<void> KORV_GROUP_PROVIDER::ensureGroupMembersLoaded(QString groupCode, bool force) {
    if (!force && _fullyLoadedGroups.contains(groupCode)) co_return;
    qaivDebugPrint(QStringLiteral("[MEMBER_ENSURE] 그룹 ") + groupCode + QStringLiteral(" 전체 조회 미완료 → 전체 조회 실행"));
    const BulkOptions options{.desc = QStringLiteral("ensureGroupMembersLoaded(") + groupCode + QLatin1Char(')'),
                              .forceFullFetch = true,
                              .groupCode = groupCode};
    auto pending = getGroupMemberListBulk(options);
    co_await std::move(pending);
}

std::shared_ptr<User> KORV_GROUP_PROVIDER::getMostRecentlyUpdatedMemberForBulk(
    const std::optional<QString>& groupCode) const {
    std::shared_ptr<User> best;
    std::optional<korv::TimePoint> bestTime;
    for (const auto& u : _userPool) {
        if (groupCode ? u->groupCode != *groupCode : u->groupCode == QLatin1String("0")) continue;
        const auto t = memberChangeTime(*u);
        // Unreadable times sort after every readable one.
        if (!best || (t && (!bestTime || *t > *bestTime))) {
            best = u;
            bestTime = t;
        }
    }
    return best;
}

// ---- deferred full fetches

void KORV_GROUP_PROVIDER::_scheduleDeferredFullFetch(const QStringList& groupCodes) {
    for (const QString& code : groupCodes) {
        if (!_deferredFullFetchQueue.contains(code)) _deferredFullFetchQueue << code;
    }
    if (_deferredRunnerActive) return;
    _deferredRunnerActive = true;
    korv::runDetached(_deferredRunner(), "deferred member full fetch");
}

QCoro::Task<void> KORV_GROUP_PROVIDER::_deferredRunner() {
    int waits = 0;
    try {
        while (!_deferredFullFetchQueue.isEmpty()) {
            co_await NetworkBudget::instance().awaitQuietLine();
            if (_isBulkUpdating && waits < kBulkDeferredWaits) {
                ++waits;
                qaivDebugBUDGET(QStringLiteral("미룬 풀 페치 대기 — 다른 벌크 진행 중, 다음 한산까지 보류(") +
                                QString::number(waits) + QStringLiteral("/10)"));
                co_await korv::sleepFor(this, std::chrono::milliseconds(2000));
                continue;
            }
            if (_deferredFullFetchQueue.isEmpty()) break;
            const QString code = _deferredFullFetchQueue.takeFirst();
            qaivDebugBUDGET(QStringLiteral("미룬 풀 페치 실행 — group=") + code + QStringLiteral(" (남은 ") +
                            QString::number(_deferredFullFetchQueue.size()) + QStringLiteral("그룹)"));
            const BulkOptions options{.desc = QStringLiteral("deferred_fullFetch(") + code + QLatin1Char(')'),
                                      .forceFullFetch = true,
                                      .groupCode = code};
            std::function<QCoro::Task<int>(korv::TaskContext)> work = [this, options](korv::TaskContext) {
                return getGroupMemberListBulk(options);
            };
            auto pending = NetworkBudget::instance().runBackground<int>(kBulkLaneDeferred, work);
            co_await std::move(pending);
            waits = 0;
        }
    } catch (const std::exception& e) {
        qaivDebugBUDGET(QStringLiteral("미룬 풀 페치 중단(무해): ") + QString::fromUtf8(e.what()));
    }
    _deferredRunnerActive = false;
}

// ---- re-runs after a failed batch

void KORV_GROUP_PROVIDER::_scheduleBulkRearm(const QStringList& groupCodes) {
    if (_rearmScheduled) return;
    if (_rearmCount >= kBulkRearmLimit) {
        qaivDebugBUDGET(QStringLiteral("묶음 실패 — 재예약 상한 도달, 이번 실행에서는 더 걸지 않음 (남은 ") +
                        QString::number(groupCodes.size()) + QStringLiteral("그룹)"));
        return;
    }
    ++_rearmCount;
    _rearmScheduled = true;
    qaivDebugBUDGET(QStringLiteral("묶음 실패(408/503) — 남은 ") + QString::number(groupCodes.size()) +
                    QStringLiteral("그룹은 이번 회차 중단, 한산해지면 재시도(") + QString::number(_rearmCount) +
                    QStringLiteral("/3)"));
    korv::runDetached(_rearmTask(), "bulk member re-run");
}

QCoro::Task<void> KORV_GROUP_PROVIDER::_rearmTask() {
    try {
        co_await NetworkBudget::instance().awaitQuietLine();
        for (int i = 0; i < kBulkRearmWaits && _isBulkUpdating; ++i) {
            co_await korv::sleepFor(this, std::chrono::milliseconds(500));
        }
        const BulkOptions options{.desc = QStringLiteral("rearm_after_chunk_failure")};
        auto pending = getGroupMemberListBulk(options);
        co_await std::move(pending);
    } catch (const std::exception& e) {
        qaivDebugBUDGET(QStringLiteral("묶음 재시도 중단(무해): ") + QString::fromUtf8(e.what()));
    }
    _rearmScheduled = false;
}

// ---- member-count reconciliation

QCoro::Task<void> KORV_GROUP_PROVIDER::reconcileGroupMemberCounts() {
    if (_reconcileDone) co_return;
    _reconcileDone = true;
    if (_userGroups.isEmpty()) co_return;
    const QStringList asked = userGroupCodes();
    const LocalDataFence fence;
    auto client = HttpHelper::create();
    const QMap<QString, qint64> server = co_await client->getGroupMemberSummary(asked);
    if (fence.stale()) co_return;
    if (server.isEmpty()) {
        _reconcileDone = false;
        co_return;
    }
    QStringList short_;
    {
        const auto grouped = poolByGroup(_userPool);
        for (const QString& code : std::as_const(asked)) {
            if (auto it = server.constFind(code); it != server.cend() && *it > countLocalMembers(grouped.value(code))) {
                short_ << code;
            }
        }
    }
    if (short_.isEmpty()) {
        qaivDebugPrint(QStringLiteral("[BULK] 리컨실 — 전 그룹 멤버 수 일치(") + QString::number(asked.size()) +
                       QStringLiteral("그룹)"));
        co_return;
    }
    qaivDebugPrint(QStringLiteral("[BULK] 리컨실 — 누락 감지 ") + bulkListText(short_) + QStringLiteral(" → 풀 페치 복구"));
    for (const QString& code : std::as_const(short_)) {
        const BulkOptions options{.desc = QStringLiteral("reconcile-recovery"), .forceFullFetch = true, .groupCode = code};
        auto pending = getGroupMemberListBulk(options);
        co_await std::move(pending);
        if (fence.stale()) co_return;
    }
    const auto grouped = poolByGroup(_userPool);
    for (const QString& code : std::as_const(short_)) {
        const int local = countLocalMembers(grouped.value(code));
        const qint64 expected = server.value(code);
        if (local < expected) {
            qaivDebugPrint(QStringLiteral("[BULK] ⚠ 리컨실 의미 불일치 의심 — group=") + code + QStringLiteral(" 풀페치 후에도 local=") +
                           QString::number(local) + QStringLiteral(" < server=") + QString::number(expected) +
                           QStringLiteral(" (집계 기준 점검 필요)"));
        }
    }
    groupDataChanged();
}

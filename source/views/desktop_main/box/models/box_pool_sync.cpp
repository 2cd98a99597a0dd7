#include "views/desktop_main/box/models/box_pool_sync.h"

#include <algorithm>
#include <exception>

#include <QSet>

#include "common/debug_log.h"
#include "lib_data/box_sync/box_sync_session.h"
#include "lib_data/http_helpers/http_box_helper.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/korv_sqlite_schema.h"
#include "lib_data/network_budget/network_budget.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/group_main.h"
#include "models/json_read.h"
#include "views/desktop_main/box/models/box_pools.h"

namespace bs = korv::box_sync;
using bs::BoxCursorKind;

namespace box_pool_sync_detail {

bool allScope(const QString& group) { return group.isEmpty() || group == QLatin1String("0"); }

QString loginUserCode() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode; }
QString loginGroupCode() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().groupCode; }

bool isStale(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const bs::StaleBoxSyncError&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString errorText(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

template <class Row>
std::optional<korv::TimePoint> newestOf(const QList<Row>& rows) {
    std::optional<korv::TimePoint> out;
    for (const Row& r : rows) {
        if (!out || r.moditydate > *out) out = r.moditydate;
    }
    return out;
}

bs::BoxFetchTallyPtr tallyOf(const korv::TaskContext& context) {
    return context.get<bs::BoxFetchTallyPtr>(bs::kBoxFetchTallyKey).value_or(nullptr);
}

// A route's own tally entry for a read that failed for lack of network: such
// a read is waited for, not counted as a failure.
void retractFailure(const korv::TaskContext& context, qsizetype mark, const QString& name) {
    auto tally = tallyOf(context);
    if (!tally) return;
    for (qsizetype i = tally->failures.size() - 1; i >= mark; --i) {
        if (tally->failures[i] == name) {
            tally->failures.removeAt(i);
            return;
        }
    }
}

// The end of the last queued my-boxes response step; none when idle.
korv::SignalPtr& myBoxResponseTail() {
    static korv::SignalPtr tail;
    return tail;
}

}  // namespace box_pool_sync_detail

using namespace box_pool_sync_detail;

BoxPoolSync& BoxPoolSync::instance() {
    static BoxPoolSync sync;
    return sync;
}

BoxPoolSync::BoxPoolSync()
    : _cursors(std::make_unique<bs::BoxGroupCursors>(bs::PrefsOwedMarkerStore(
          QStringLiteral("box_group_cursors_v1"), [] { return KORV_INTERFACE_PROVIDER::instance().preferenceStore(); }))) {
    auto prefs = [] { return KORV_INTERFACE_PROVIDER::instance().preferenceStore(); };
    _owed = std::make_unique<bs::FullBoxSyncOwed>(bs::PrefsOwedMarkerStore(QStringLiteral("box_full_sync_owed_v1"), prefs),
                                                  bs::PrefsOwedMarkerStore(QStringLiteral("box_full_sync_seen_v1"), prefs));
    _verifiedEmpty = std::make_unique<bs::VerifiedEmptyBoxes>(
        bs::PrefsOwedMarkerStore(QStringLiteral("box_resp_verified_empty"), prefs));
    _responseSyncDb = std::make_unique<bs::PrefsOwedMarkerStore>(QStringLiteral("box_sync_local_db_id"), prefs);
    helperFactory = [] { return std::make_unique<HttpBoxHelper>(); };
    userGroupCodes = [] {
        QStringList codes;
        for (const auto& g : KORV_GROUP_PROVIDER::instance().userGroups()) {
            if (g) codes << g->groupCode;
        }
        return codes;
    };
    networkUsable = [] { return NetworkBudget::instance().osNetworkUp; };
    localDbId = []() -> QCoro::Task<std::optional<QString>> {
        KorvDatabaseHelper* db = KORV_INTERFACE_PROVIDER::instance().databaseHelper();
        if (!db) co_return std::nullopt;
        co_return co_await db->localDbInstanceId();
    };
}

std::unique_ptr<HttpBoxHelper> BoxPoolSync::helper() const { return helperFactory(); }

void BoxPoolSync::resetForLogout() {
    _cursors->clear();
    _owed->clear();
    _verifiedEmpty->clear();
    _responseSyncBoundDb.reset();
    _responsesFetchedAt.clear();
    _retryNote.noteSuccess();
    _rearm.reset();
    BoxPools::instance().clear();
}

// ---------------------------------------------------------------------------
// Runs

QCoro::Task<QList<BoxMain>> BoxPoolSync::updateBoxPool(QString groupCode, QString userCode, BoxPoolSyncOptions options) {
    const bs::BoxSyncSession session{loginUserCode(), bs::localDataEpoch()};
    const BoxPoolSyncResult r = co_await updateBoxPoolWithResult(groupCode, userCode, session, options);
    co_return r.boxes;
}

QCoro::Task<BoxPoolSyncResult> BoxPoolSync::updateBoxPoolWithResult(QString groupCode, QString userCode,
                                                                    bs::BoxSyncSession session,
                                                                    BoxPoolSyncOptions options) {
    if (!allScope(groupCode) && !korv::json::parseInt(QStringView(groupCode))) {
        qaivDebugBOX(QStringLiteral("⚠️ updateBoxPool 비정상 groupCode 차단: \"") + groupCode + u'"');
        co_return BoxPoolSyncResult{};
    }
    auto current = [&] {
        return userCode == session.userCode &&
               model_box_main::boxFetchResultMayApplyNow(session, QStringLiteral("updateBoxPoolWithResult"));
    };
    if (!current()) co_return BoxPoolSyncResult{};
    const QString key = boxPoolSingleFlightKey(false, session.epoch, groupCode, userCode);
    if (options.afterCurrentRun) {
        auto it = _runs.find(key);
        if (it != _runs.end() && !it->second.flight->isCompleted()) {
            auto flight = it->second.flight;
            try {
                co_await flight->wait();
            } catch (...) {
                qaivDebugBOX(QStringLiteral("updateBoxPool 앞선 실행 실패(기다림만): ") + errorText(std::current_exception()));
            }
            if (!current()) co_return BoxPoolSyncResult{};
        }
    }
    const bool full = options.explicitGroupFull && !allScope(groupCode);
    while (true) {
        auto it = _runs.find(key);
        if (it == _runs.end()) break;
        auto flight = it->second.flight;
        if (!full || it->second.full) {
            qaivDebugBOX(QStringLiteral("⏳ updateBoxPool 대기 중... groupCode: ") + groupCode +
                         QStringLiteral(", description: ") + options.description);
            co_return co_await flight->wait();
        }
        qaivDebugBOX(QStringLiteral("⏳ updateBoxPool 전체 조회 요청 — 진행 중인 커서 조회가 끝난 뒤 전체 조회 여부를 다시 판단 (description: ") +
                     options.description + u')');
        try {
            co_await flight->wait();
        } catch (...) {
            qaivDebugBOX(QStringLiteral("updateBoxPool 앞선 실행 실패(기다림만): ") + errorText(std::current_exception()));
        }
    }
    auto flight = korv::Completer<BoxPoolSyncResult>::create();
    _runs[key] = Run{flight, full};
    auto running = korv::startDetached(runBody(groupCode, userCode, session, options, full));
    running->onComplete([this, key, flight](const korv::Completer<BoxPoolSyncResult>::Result& r) {
        auto at = _runs.find(key);
        if (at != _runs.end() && at->second.flight == flight) _runs.erase(at);
        if (r.index() == 1) {
            flight->complete(std::get<1>(r));
        } else {
            flight->fail(std::get<2>(r));
        }
    });
    co_return co_await flight->wait();
}

QCoro::Task<BoxPoolSyncResult> BoxPoolSync::runBody(QString groupCode, QString userCode, bs::BoxSyncSession session,
                                                    BoxPoolSyncOptions options, bool full) {
    BoxPoolSyncResult result;
    auto tally = std::make_shared<bs::BoxFetchTally>();
    const korv::TaskContext context =
        korv::TaskContext()
            .with(bs::kBoxSyncScopeKey, session)
            .with(bs::kBoxFetchTallyKey, tally)
            .with(bs::kBoxFetchTokenKey, std::make_shared<bs::BoxFetchActivity>());
    try {
        std::optional<QString> dbId;
        try {
            dbId = co_await localDbId();
        } catch (...) {
            qaivDebugBOX(QStringLiteral("[BOXCUR] 로컬 DB 식별자 확인 실패 — 이번은 종전 경로: ") +
                         errorText(std::current_exception()));
        }
        const QString user = loginUserCode();
        bool usableGroup = !allScope(groupCode);
        if (!usableGroup) {
            const QStringList groups = userGroupCodes();
            usableGroup = std::any_of(groups.begin(), groups.end(), [](const QString& g) { return !allScope(g); });
        }
        const bool knownUser = !allScope(user);
        if (dbId && knownUser && usableGroup && !full) {
            result.boxes = co_await perGroupPass(groupCode, userCode, *dbId, options, context);
            // An all-groups run that left every group complete settles a login's debt.
            const bool settled = allScope(groupCode) && tally->failures.isEmpty() &&
                                 _cursors->incompleteGroups(userGroupCodes()).isEmpty();
            if (settled) _owed->clearIfMatches(user, *dbId);
        } else {
            if (dbId && knownUser && !usableGroup) {
                qaivDebugBOX(QStringLiteral("[BOXCUR] 내 그룹 목록이 아직 없음 — 이번 전체 범위 실행은 종전 경로(description: ") +
                             options.description + u')');
            }
            result.boxes = co_await singleSessionPass(groupCode, userCode, options, full, context);
        }
    } catch (const bs::StaleBoxSyncError& e) {
        qaivDebugBOX(QStringLiteral("updateBoxPool 중단 — 낡은 박스 동기화: ") + QString::fromUtf8(e.what()));
        result.boxes.clear();
    }
    const bool stillCurrent = bs::boxFetchResultMayApply(session, bs::localDataEpoch(), bs::logoutFlushRunning(),
                                                         loginUserCode());
    if (!stillCurrent) result.boxes.clear();
    result.complete = stillCurrent && tally->failures.isEmpty();
    co_return result;
}

bool BoxPoolSync::boxPoolMayNeedRepair(const QString& userCode) const {
    if (allScope(userCode)) return false;
    if (!_cursors->isBound() || _cursors->boundUsercode() != userCode) return true;
    return !_cursors->incompleteGroups(userGroupCodes()).isEmpty();
}

void BoxPoolSync::watchLineRecovery() {
    if (_lineWatchInstalled) return;
    _lineWatchInstalled = true;
    QObject::connect(&NetworkBudget::instance(), &NetworkBudget::changes, korv::processContext(), [this](bool low) {
        if (_lineRecoveryTimer) korv::Clock::instance().cancel(*_lineRecoveryTimer);
        _lineRecoveryTimer.reset();
        if (low) return;
        _lineRecoveryTimer = korv::Clock::instance().schedule(std::chrono::seconds(60), korv::processContext(), [this] {
            _lineRecoveryTimer.reset();
            if (NetworkBudget::instance().isLow() || !_retryNote.noteLineRecovered()) return;
            const QString user = loginUserCode();
            if (!boxPoolMayNeedRepair(user)) return;
            BoxPoolSyncOptions options;
            options.description = QStringLiteral("boxPool/lineRecovered");
            options.backgroundAllScope = true;
            auto pass = [](BoxPoolSync* self, QString u, BoxPoolSyncOptions o) -> QCoro::Task<void> {
                co_await self->updateBoxPool(QString(), u, o);
            };
            korv::runDetached(pass(this, user, options), "boxPool/lineRecovered");
        });
    });
}

QCoro::Task<void> BoxPoolSync::markFullBoxSyncOwed(QString userCode) {
    if (allScope(userCode)) co_return;
    try {
        const std::optional<QString> dbId = co_await localDbId();
        if (!dbId) co_return;
        if (_owed->mark(userCode, *dbId)) {
            qaivDebugBOX(QStringLiteral("전체 받기 미완료 표식 남김 — 로그인 박스 동기화가 성공할 때까지 전체 범위 동기화는 커서 없이 전체 조회"));
        } else {
            qaivDebugBOX(QStringLiteral("전체 받기 미완료 표식 저장 못 함 — prefs 미준비(성공 기록이 없으므로 다음 전체 범위 동기화가 보충 전체 받기를 한다)"));
        }
    } catch (const std::exception& e) {
        qaivDebugBOX(QStringLiteral("전체 받기 미완료 표식 남기기 실패(무해): ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<QList<BoxMain>> BoxPoolSync::updateBoxPoolForBoxList(QString groupCode, QString userCode,
                                                                 QString description, bool forceGroupFull) {
    if (forceGroupFull) {
        qaivDebugBOX(QStringLiteral("박스 목록 다시 시도 — 그룹 ") + groupCode +
                     QStringLiteral(" 를 확정 커서 기준으로 다시(전체 받기가 안 끝난 종류는 커서 없이)"));
    }
    BoxPoolSyncOptions options;
    options.description = description;
    options.explicitGroupFull = forceGroupFull && !allScope(groupCode);
    co_return co_await updateBoxPool(groupCode, userCode, options);
}

korv::SignalPtr BoxPoolSync::boxPoolRunsInFlight(const QString& userCode, qint64 epoch) const {
    const QString prefix = userCode + u'@' + QString::number(epoch) + u'/';
    QList<std::shared_ptr<korv::Completer<BoxPoolSyncResult>>> running;
    for (const auto& [key, run] : _runs) {
        if (key.startsWith(prefix) && !run.flight->isCompleted()) running << run.flight;
    }
    if (running.isEmpty()) return nullptr;
    auto all = korv::Signal::create();
    auto left = std::make_shared<int>(static_cast<int>(running.size()));
    for (const auto& flight : running) {
        flight->onComplete([all, left](const auto&) {
            if (--*left == 0) all->complete(korv::Unit{});
        });
    }
    return all;
}

QCoro::Task<BoxIntoPoolResult> BoxPoolSync::fetchBoxIntoPool(QString boxCode, QString groupCode, QString ownerCode) {
    auto client = helper();
    const korv::TaskContext context;
    const std::optional<QList<BoxMain>> answer =
        co_await client->getBoxByCodeOrUnknown(boxCode, groupCode, ownerCode, context);
    if (!answer) co_return BoxIntoPoolResult{};
    if (HttpBoxHelper::boxGoneFromLookup(answer)) {
        BoxIntoPoolResult gone;
        gone.gone = true;
        co_return gone;
    }
    BoxPools::instance().addUserBoxPool(answer->first());
    BoxIntoPoolResult live;
    live.box = answer->first();
    co_return live;
}

// ---------------------------------------------------------------------------
// The per-group pass

QCoro::Task<QList<BoxMain>> BoxPoolSync::perGroupPass(QString groupCode, QString userCode, QString dbId,
                                                      BoxPoolSyncOptions options, korv::TaskContext context) {
    const bool everyGroup = allScope(groupCode);
    auto collected = std::make_shared<QList<BoxMain>>();
    if (!options.description.isEmpty()) qaivDebugBOX(QStringLiteral("#0 updateBoxPool() description: ") + options.description);
    co_await model_box_main::initBoxPoolFromLocalDB(context);
    bs::ensureBoxSyncStillValid(context);
    if (_cursors->bind(loginUserCode(), dbId)) {
        qaivDebugBOX(QStringLiteral("[BOXCUR] 저장된 확정 커서가 다른 사용자·로컬 DB 의 것 — 버리고 모든 그룹 전체 받기부터"));
    }
    QStringList groups;
    if (everyGroup) {
        groups = userGroupCodes();
    } else {
        groups << groupCode;
    }
    const QStringList recent;
    QString first = groupCode;
    if (everyGroup) {
        const auto picked = bs::pickPassFirstGroup(loginGroupCode(), groups, recent);
        first = picked.first;
        QString shown = first;
        if (shown.isEmpty()) shown = QStringLiteral("없음");
        qaivDebugBOX(QStringLiteral("[BOXCUR] 먼저 받을 그룹 ") + shown + QStringLiteral(" — 규칙 ") + picked.second +
                     QStringLiteral("(login=로그인 정보의 그룹 · recent-room=가장 최근 대화 방의 그룹 · none=고를 그룹 없음, 로그인 정보 그룹 ") +
                     loginGroupCode() + u')');
    }
    QString currentGroup = first;
    if (currentGroup.isEmpty()) currentGroup = loginGroupCode();
    const bool low = NetworkBudget::instance().isLow();
    bool fullNow = true;
    if (everyGroup) {
        const int removed = _cursors->retainGroups(groups);
        if (removed > 0) qaivDebugBOX(QStringLiteral("[BOXCUR] 내 그룹 목록에 없는 그룹 %1개의 커서를 지움(그룹 탈퇴)").arg(removed));
        const auto [decision, wait] = bs::decideFullFetch(options.backgroundAllScope, low, _retryNote,
                                                          korv::nowMicros(), userCode);
        fullNow = decision == bs::FullFetchDecision::full;
        if (!fullNow) {
            if (wait < korv::Micros(1)) {
                qaivDebugBOX(QStringLiteral("[BOXCUR] 다른 그룹 전체 받기 보류 — 다음 배경 동기화에서 다시(현재 그룹·증분은 지금, description: ") +
                             options.description + u')');
            } else {
                qaivDebugBOX(QStringLiteral("[BOXCUR] 다른 그룹 전체 받기 보류 — %1초 뒤 다시(현재 그룹·증분은 지금, description: ")
                                 .arg(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) +
                             options.description + u')');
            }
        }
    }
    const bool offline = !networkUsable();
    const bs::PerGroupBoxSyncPlan plan =
        bs::planPerGroupBoxSync(first, *_cursors, !everyGroup, groups, low, offline, fullNow, recent);
    if (everyGroup) {
        qaivDebugBOX(plan.describe() + QStringLiteral(" description: ") + options.description);
    } else {
        QString mode = QStringLiteral("확정 커서 기준 증분");
        if (!plan.fullGroups.isEmpty()) mode = QStringLiteral("전체 받기가 안 끝난 종류는 커서 없이");
        qaivDebugBOX(QStringLiteral("[BOXCUR] 그룹 ") + groupCode + QStringLiteral(" 조회 — ") + mode +
                     QStringLiteral(" description: ") + options.description);
    }
    const bool foreground = options.isLoginTime;
    bs::BoxPlanOperations ops;
    ops.fetchCall = [this, userCode, collected, options, context](bs::BoxSyncCall call) {
        const bool skipAnswers = options.isLoginTime || !call.sent;
        return runCall(std::move(call), userCode, collected, skipAnswers, context);
    };
    ops.isFatal = isStale;
    ops.log = [](QString line) { qaivDebugBOX(line); };
    ops.waitForNetwork = [this, foreground]() -> QCoro::Task<bool> {
        const korv::Micros limit = foreground ? korv::Micros(std::chrono::seconds(60)) : korv::Micros(std::chrono::seconds(600));
        const korv::SteadyPoint started = korv::steadyNow();
        co_await korv::sleepFor(korv::processContext(), std::chrono::milliseconds(2000));
        while (korv::steadyNow() - started < limit) {
            if (networkUsable()) {
                qaivDebugBOX(QStringLiteral("[BOXCUR] 연결 사용 가능 — %1초 기다림")
                                 .arg(std::chrono::duration_cast<std::chrono::seconds>(korv::steadyNow() - started).count()));
                co_return true;
            }
            co_await korv::sleepFor(korv::processContext(), std::chrono::milliseconds(1000));
        }
        const bool up = networkUsable();
        QString state = QStringLiteral("아직 없음");
        if (up) state = QStringLiteral("사용 가능");
        qaivDebugBOX(QStringLiteral("[BOXCUR] 연결 대기 상한 %1초 — ").arg(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
                     state);
        co_return up;
    };
    ops.ensureMayWrite = [context] { bs::ensureBoxSyncStillValid(context); };
    ops.persistCursors = [this] {
        if (!_cursors->persist() && !_cursorsUnsavedLogged) {
            _cursorsUnsavedLogged = true;
            qaivDebugBOX(QStringLiteral("[BOXCUR] 확정 커서 저장 못 함 — prefs 미준비(이 프로세스의 메모리에만 유지, 다음 시동은 모든 그룹 전체 받기)"));
        }
    };
    if (!foreground) {
        ops.fetchCurrentResponses = [this, currentGroup, userCode, context]() -> QCoro::Task<void> {
            co_await syncMyBoxResponses(currentGroup, userCode, context);
            bs::ensureBoxSyncStillValid(context);
        };
    }
    const bs::PerGroupBoxSyncOutcome outcome = co_await bs::executePerGroupBoxSyncPlan(plan, _cursors.get(), ops);
    if (outcome.offline) bs::noteBoxFetchFailure(context, QStringLiteral("offline"));
    bs::ensureBoxSyncStillValid(context);
    if (foreground) {
        // A login pass hands the answers to a continuation and does not wait.
        auto continuation = [](BoxPoolSync* self, QString group, QString user, korv::TaskContext c) -> QCoro::Task<void> {
            try {
                co_await self->syncMyBoxResponses(group, user, c);
            } catch (const bs::StaleBoxSyncError&) {
                co_return;
            } catch (const std::exception& e) {
                qaivDebugBOX(QStringLiteral("로그인 뒤 내 박스 응답 동기화 실패(무해): ") + QString::fromUtf8(e.what()));
            }
            co_await self->fillSentBoxResponses(c);
        };
        korv::runDetached(continuation(this, currentGroup, userCode, context), "box responses after login");
    } else {
        co_await fillSentBoxResponses(context);
    }
    emit BoxPools::instance().changed();
    if (everyGroup) afterPerGroupPass(plan, outcome, userCode);
    co_return *collected;
}

QCoro::Task<bs::BoxSyncCallResult> BoxPoolSync::runCall(bs::BoxSyncCall call, QString userCode,
                                                        std::shared_ptr<QList<BoxMain>> collected, bool skipAnswers,
                                                        korv::TaskContext context) {
    QString group;
    if (!call.all && !call.groups.isEmpty()) group = call.groups.first();
    auto tally = tallyOf(context);
    const qsizetype mark = tally ? tally->failures.size() : 0;
    auto client = helper();
    bs::BoxSyncCallResult result;
    try {
        if (call.kind == BoxCursorKind::m) throw std::runtime_error("m 은 syncMyBoxResponses 경로");
        if (call.kind == BoxCursorKind::r) {
            const BoxFetchResult<BoxUserResponse> r = co_await client->getReceivedBoxesResult(group, userCode, call.sent, context);
            if (r.ok()) {
                co_await applyReceivedRows(r.rows, context);
                result.ok = true;
                result.newestRowAt = newestOf(r.rows);
                result.serverDate = r.serverDate;
                result.rows = static_cast<int>(r.rows.size());
                co_return result;
            }
            result.noNetwork = r.noNetwork() || !networkUsable();
            if (result.noNetwork) retractFailure(context, mark, QStringLiteral("getReceivedBoxes"));
            co_return result;
        }
        BoxFetchResult<BoxMain> r;
        QString route;
        if (call.kind == BoxCursorKind::s) {
            route = QStringLiteral("getBox");
            r = co_await client->getBoxResult(group, userCode, call.sent, context);
        } else if (!call.all && call.groups.size() == 1) {
            route = QStringLiteral("getPublicBoxOfGroup");
            r = co_await client->getPublicBoxOfGroupResult(group, userCode, call.sent, context);
        } else {
            route = QStringLiteral("getPublicBoxOfGroupBulk");
            r = co_await client->getPublicBoxOfGroupBulkResult(call.groups, userCode, call.sent, context);
        }
        if (r.ok()) {
            co_await applyFetchedBoxes(r.rows, skipAnswers, context);
            *collected << r.rows;
            result.ok = true;
            result.newestRowAt = newestOf(r.rows);
            result.serverDate = r.serverDate;
            result.rows = static_cast<int>(r.rows.size());
            co_return result;
        }
        result.noNetwork = r.noNetwork() || !networkUsable();
        if (result.noNetwork) retractFailure(context, mark, route);
        co_return result;
    } catch (...) {
        const auto error = std::current_exception();
        if (!isStale(error)) {
            QString scope = QStringLiteral("all");
            if (!call.all) scope = call.groups.join(u'+');
            bs::noteBoxFetchFailure(context, bs::letterOf(call.kind) + u':' + scope);
        }
        std::rethrow_exception(error);
    }
}

QCoro::Task<void> BoxPoolSync::applyFetchedBoxes(QList<BoxMain> boxes, bool skipAnswers, korv::TaskContext context) {
    bs::ensureBoxSyncStillValid(context);
    BoxPools& pools = BoxPools::instance();
    QList<BoxMain> kept;
    kept.reserve(boxes.size());
    for (const BoxMain& b : boxes) {
        if (pools.box(b.boxcode) || b.del_yn == QLatin1String("N")) kept << b;
    }
    const QList<BoxPtr> pooled = pools.addUserBoxPool(kept);
    if (skipAnswers) co_return;
    const QString me = loginUserCode();
    QList<ResponseSyncRequest> requests;
    for (const BoxPtr& b : pooled) {
        if (b->del_yn != QLatin1String("N") || !b->type.contains(QLatin1String("MESSAGE"))) continue;
        const bool mine = b->usercode == me;
        QString reason = QStringLiteral("updateBoxPool.perGroup #2");
        if (mine) reason = QStringLiteral("updateBoxPool.perGroup #1");
        requests << ResponseSyncRequest{b, !mine, reason};
    }
    co_await dispatchBoxResponseSyncs(requests, context);
}

QCoro::Task<void> BoxPoolSync::applyReceivedRows(QList<BoxUserResponse> rows, korv::TaskContext context) {
    bs::ensureBoxSyncStillValid(context);
    if (rows.isEmpty()) co_return;
    BoxPools& pools = BoxPools::instance();
    QList<BoxUserResponse> fresh;
    fresh.reserve(rows.size());
    for (const BoxUserResponse& r : rows) {
        const BoxResponsePtr pooled = pools.response(r.boxcode, r.rescode);
        if (pooled && r.moditydate < pooled->moditydate) continue;
        fresh << r;
    }
    pools.mergeResponses(fresh);
    // Rows whose box is not pooled: the box is looked up; a box the server
    // no longer has takes its rows with it.
    QStringList missing;
    QList<BoxUserResponse> orphans;
    for (const BoxUserResponse& r : fresh) {
        if (r.del_yn != QLatin1String("N") || pools.box(r.boxcode) || missing.contains(r.boxcode)) continue;
        missing << r.boxcode;
        orphans << r;
    }
    int fetched = 0;
    auto client = helper();
    for (const BoxUserResponse& r : orphans) {
        std::optional<QList<BoxMain>> answer;
        try {
            answer = co_await client->getBoxByCodeOrUnknown(r.boxcode, r.groupcode, r.sendercode, context);
        } catch (...) {
            const auto error = std::current_exception();
            if (isStale(error)) std::rethrow_exception(error);
        }
        bs::ensureBoxSyncStillValid(context);
        ++fetched;
        if (!answer) continue;
        if (HttpBoxHelper::boxGoneFromLookup(answer)) {
            QList<BoxUserResponse> gone;
            for (const BoxUserResponse& row : fresh) {
                if (row.boxcode != r.boxcode) continue;
                BoxUserResponse marked = row;
                marked.del_yn = QStringLiteral("Y");
                gone << marked;
            }
            pools.mergeResponses(gone);
            continue;
        }
        const BoxPtr parent = pools.addUserBoxPool(answer->first());
        if (parent) parent->_refreshResponseListFromPool();
    }
    if (fetched > 0) {
        qaivDebugBOX(QStringLiteral("[BOXCUR] 받은 박스 %1행 중 풀에 없거나 결재 부모라 박스를 따로 받은 것 %2건")
                         .arg(rows.size())
                         .arg(fetched));
    }
}

void BoxPoolSync::afterPerGroupPass(const bs::PerGroupBoxSyncPlan& plan, const bs::PerGroupBoxSyncOutcome& outcome,
                                    const QString& userCode) {
    bs::BoxPassOutcome o;
    o.stoppedOffline = outcome.offline;
    o.groupsLeft = outcome.unfinishedGroups;
    o.failedCalls = static_cast<int>(outcome.failedCalls.size());
    switch (_rearm.afterPass(o, plan)) {
        case bs::BoxPassFollowUp::success:
            _retryNote.noteSuccess();
            if (!plan.fullGroups.isEmpty()) {
                qaivDebugBOX(QStringLiteral("[BOXCUR] 그룹 전체 받기 끝 — %1그룹 확정(요청 %2건)")
                                 .arg(plan.fullGroups.size())
                                 .arg(outcome.attempts));
            }
            break;
        case bs::BoxPassFollowUp::cooldown:
            _retryNote.noteFailure(userCode, korv::nowMicros());
            qaivDebugBOX(QStringLiteral("[BOXCUR] 그룹 전체 받기 실패가 이어짐 — 다른 그룹 전체 받기는 쉬는 시간 뒤 배경 동기화에서 다시(현재 그룹·증분은 계속, 실패 %1건 · 남은 %2그룹)")
                             .arg(outcome.failedCalls.size())
                             .arg(outcome.unfinishedGroups.size()));
            break;
        case bs::BoxPassFollowUp::rearm:
            scheduleRearm(userCode, std::chrono::seconds(0));
            break;
        case bs::BoxPassFollowUp::rearmAfterNetwork:
            scheduleRearm(userCode, _rearm.offlineRearmDelay());
            break;
        case bs::BoxPassFollowUp::none:
            break;
    }
}

void BoxPoolSync::scheduleRearm(const QString& userCode, korv::Micros delay) {
    if (_rearmScheduled) return;
    _rearmScheduled = true;
    const qint64 epoch = bs::localDataEpoch();
    auto task = [](BoxPoolSync* self, QString user, qint64 startedEpoch, korv::Micros wait) -> QCoro::Task<void> {
        bool started = false;
        try {
            if (wait > korv::Micros(0)) co_await korv::sleepFor(korv::processContext(), wait);
            // Scheduled from the end of a pass that is still in flight: joining
            // it would answer its result and never read again.
            if (const korv::SignalPtr running = self->boxPoolRunsInFlight(user, startedEpoch)) co_await running->wait();
            // The re-armed pass may arm the next one when it fails too.
            self->_rearmScheduled = false;
            started = true;
            if (bs::localDataEpoch() == startedEpoch && loginUserCode() == user) {
                BoxPoolSyncOptions options;
                options.description = QStringLiteral("boxcur_rearm");
                options.backgroundAllScope = true;
                co_await self->updateBoxPool(QString(), user, options);
            }
        } catch (...) {
            qaivDebugBOX(QStringLiteral("[BOXCUR] 다시 걸기 중단(무해 — 다음 계기에 이어 받음): ") +
                         errorText(std::current_exception()));
        }
        if (!started) self->_rearmScheduled = false;
    };
    korv::runDetached(task(this, userCode, epoch, delay), "boxcur_rearm");
}

// ---------------------------------------------------------------------------
// Responses

QCoro::Task<void> BoxPoolSync::syncMyBoxResponses(QString groupCode, QString userCode, korv::TaskContext context) {
    if (allScope(groupCode)) co_return;
    // The steps of all groups run one after another, each on the pool and
    // cursors the one before left.
    korv::SignalPtr& tail = myBoxResponseTail();
    const korv::SignalPtr previous = tail;
    const korv::SignalPtr mine = korv::Signal::create();
    tail = mine;
    if (previous) co_await previous->wait();
    std::exception_ptr error;
    try {
        bs::ensureBoxSyncStillValid(context);
        const bool bound = co_await bindResponseSyncToLocalDb();
        bs::ensureBoxSyncStillValid(context);
        auto client = helper();
        const korv::TimePoint started = korv::nowMicros();
        const std::optional<korv::TimePoint> since = _cursors->sendCursor(groupCode, BoxCursorKind::m);
        const BoxFetchResult<BoxUserResponse> r =
            co_await client->getMyBoxAllResponsesResult(groupCode, userCode, since, context);
        if (r.ok()) {
            bs::ensureBoxSyncStillValid(context);
            BoxPools::instance().mergeResponses(r.rows);
            QSet<QString> touched;
            for (const BoxUserResponse& row : r.rows) touched.insert(row.boxcode);
            for (const QString& code : touched) {
                if (const BoxPtr box = BoxPools::instance().box(code)) box->_refreshResponseListFromPool();
            }
            std::optional<korv::TimePoint> floor;
            if (since) floor = *since + std::chrono::seconds(2);
            _cursors->confirm(groupCode, BoxCursorKind::m, r.serverDate, newestOf(r.rows), floor);
            _cursors->persist();
            if (!touched.isEmpty()) _verifiedEmpty->forget(userCode, QStringList(touched.begin(), touched.end()));
            if (bound && _cursors->isBound() && _cursors->boundUsercode() == userCode) {
                markOwnBoxesRead(groupCode, userCode, started);
            }
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (tail == mine) tail.reset();
    mine->complete(korv::Unit{});
    if (error) std::rethrow_exception(error);
}

QCoro::Task<void> BoxPoolSync::dispatchBoxResponseSyncs(QList<ResponseSyncRequest> requests, korv::TaskContext context) {
    // At most five boxes at once; the next five start when all of these ended.
    for (qsizetype at = 0; at < requests.size(); at += 5) {
        QList<std::shared_ptr<korv::Completer<korv::Unit>>> batch;
        for (const ResponseSyncRequest& request : requests.mid(at, 5)) {
            auto one = [](BoxPoolSync* self, ResponseSyncRequest r, korv::TaskContext c) -> QCoro::Task<korv::Unit> {
                co_await self->syncOne(std::move(r), std::move(c));
                co_return korv::Unit{};
            };
            batch << korv::startDetached(one(this, request, context));
        }
        std::exception_ptr failure;
        for (const auto& done : batch) {
            try {
                co_await done->wait();
            } catch (...) {
                if (!failure) failure = std::current_exception();
            }
        }
        if (failure) std::rethrow_exception(failure);
    }
}

QCoro::Task<void> BoxPoolSync::syncOne(ResponseSyncRequest request, korv::TaskContext context) {
    BoxPools& pools = BoxPools::instance();
    auto client = helper();
    const BoxPtr box = request.box;
    if (!box) co_return;
    const std::optional<korv::TimePoint> everything;
    const BoxResponsesResult r = co_await client->getBoxResponsesResult(box->boxcode, box->groupcode, box->usercode,
                                                                        everything, request.reason, context);
    if (!r.ok()) co_return;
    bs::ensureBoxSyncStillValid(context);
    _responsesFetchedAt.insert(box->boxcode, korv::nowMicros());
    if (box->usercode == loginUserCode()) {
        const bool hasResponses = !r.value.isEmpty() || !pools.responsesOfBox(box->boxcode).isEmpty();
        _verifiedEmpty->note(box->usercode, box->boxcode, r.value.isEmpty(), hasResponses);
    }
    if (request.replaceAll) {
        // A full answer replaces the box's responses: what the server no
        // longer returns is gone here and on disk too.
        QStringList keep;
        for (const BoxUserResponse& row : r.value) keep << row.rescode;
        QStringList dropped;
        for (const BoxResponsePtr& pooled : pools.responsesOfBox(box->boxcode)) {
            if (!keep.contains(pooled->rescode) && !pooled->isTemporary()) dropped << pooled->rescode;
        }
        pools.dropResponsesOfBoxExcept(box->boxcode, keep);
        const QString column = QStringLiteral("responsecode");
        for (const QString& code : dropped) {
            const korv::Json stored = KorvDatabaseHelper::storedKeyOf(code);
            KorvDatabaseHelper* db = KORV_INTERFACE_PROVIDER::instance().databaseHelper();
            if (db) co_await db->deleteRecord(korv_schema::kBoxResponsePool, column, stored);
            bs::ensureBoxSyncStillValid(context);
        }
    }
    pools.mergeResponses(r.value);
    box->_refreshResponseListFromPool();
}

QCoro::Task<bool> BoxPoolSync::bindResponseSyncToLocalDb() {
    std::optional<QString> id;
    try {
        id = co_await localDbId();
    } catch (const std::exception& e) {
        qaivDebugBOX(QStringLiteral("로컬 DB id 읽기 실패: ") + QString::fromUtf8(e.what()));
    }
    if (!id || id->isEmpty()) co_return false;
    if (_responseSyncBoundDb == id) co_return true;
    const std::optional<QString> stored = _responseSyncDb->read();
    if (!stored || *stored != *id) {
        _responsesFetchedAt.clear();
        _verifiedEmpty->clear();
        _responseSyncDb->write(*id);
        QString shown = QStringLiteral("없음");
        if (stored && !stored->isEmpty()) shown = *stored;
        qaivDebugBUDGET(QStringLiteral("박스 응답 커서가 지금 로컬 DB 와 짝이 아님(저장=") + shown +
                        QStringLiteral(") — 커서·빠짐없음 표식·0건 확인을 버리고 전체 조회부터 다시"));
    }
    _responseSyncBoundDb = id;
    co_return true;
}

void BoxPoolSync::markOwnBoxesRead(const QString& groupCode, const QString& userCode, korv::TimePoint at) {
    BoxPools& pools = BoxPools::instance();
    int covered = 0;
    int marked = 0;
    for (const BoxPtr& b : pools.userBoxPool()) {
        if (b->usercode != userCode || b->groupcode != groupCode || b->del_yn == QLatin1String("Y")) continue;
        if (b->type != QLatin1String("BOXMESSAGE") && b->type != QLatin1String("FORM_BOXMESSAGE")) continue;
        ++covered;
        if (pools.responsesOfBox(b->boxcode).isEmpty() && !_verifiedEmpty->contains(userCode, b->boxcode)) continue;
        _responsesFetchedAt.insert(b->boxcode, at);
        ++marked;
    }
    qaivDebugBUDGET(QStringLiteral("내 박스 전체 응답 조회 성공 group=%1 → 내 박스 %2개 \"받음\" 기록(덮은 %3개 중 행 없고 0건 미확인 %4개 제외)")
                        .arg(groupCode)
                        .arg(marked)
                        .arg(covered)
                        .arg(covered - marked));
}

bool BoxPoolSync::isResponseFresh(const QString& boxcode, korv::Micros maxAge) const {
    const auto it = _responsesFetchedAt.constFind(boxcode);
    return it != _responsesFetchedAt.constEnd() && korv::nowMicros() - *it < maxAge;
}

QCoro::Task<void> BoxPoolSync::fillSentBoxResponses(korv::TaskContext context, korv::Micros maxAge) {
    const QString me = loginUserCode();
    QList<ResponseSyncRequest> requests;
    int skipped = 0;
    for (const BoxPtr& b : BoxPools::instance().userBoxPool()) {
        if (!b->responseList().isEmpty() || !b->type.contains(QLatin1String("MESSAGE")) || b->usercode != me) continue;
        if (isResponseFresh(b->boxcode, maxAge)) {
            ++skipped;
            continue;
        }
        requests << ResponseSyncRequest{b, false, QStringLiteral("updateBoxPool.sentBoxFill")};
    }
    if (skipped > 0) {
        qaivDebugBUDGET(QStringLiteral("박스 응답 조회 생략(최근 10분 안에 받음) %1건 경로=updateBoxPool.sentBoxFill · 보낼 것 %2건")
                            .arg(skipped)
                            .arg(requests.size()));
    }
    co_await dispatchBoxResponseSyncs(requests, context);
}

// ---------------------------------------------------------------------------
// The single-session pass: cursors are the newest changes already pooled.

namespace box_pool_sync_detail {

// The newest pooled box of the group (any group for the empty code) whose
// type is public or not, as asked.
std::optional<korv::TimePoint> newestPooledBox(const QString& groupCode, bool publicBoxes) {
    std::optional<korv::TimePoint> out;
    for (const BoxPtr& b : BoxPools::instance().userBoxPool()) {
        if (b->type.contains(QLatin1String("PUBLIC")) != publicBoxes) continue;
        if (!groupCode.isEmpty() && b->groupcode != groupCode) continue;
        if (!out || b->moditydate > *out) out = b->moditydate;
    }
    return out;
}

std::optional<korv::TimePoint> newestReceivedRow(const QString& groupCode, const QString& userCode) {
    std::optional<korv::TimePoint> out;
    for (const BoxResponsePtr& r : BoxPools::instance().userRCVBoxPool()) {
        if (r->del_yn == QLatin1String("Y") || r->usercode != userCode) continue;
        if (!allScope(groupCode) && r->groupcode != groupCode) continue;
        if (!out || r->moditydate > *out) out = r->moditydate;
    }
    return out;
}

}  // namespace box_pool_sync_detail

QCoro::Task<QList<BoxMain>> BoxPoolSync::singleSessionPass(QString groupCode, QString userCode,
                                                           BoxPoolSyncOptions options, bool full,
                                                           korv::TaskContext context) {
    const bool skipAnswers = options.isLoginTime || full;
    if (full) {
        qaivDebugBOX(QStringLiteral("updateBoxPool 그룹 ") + groupCode +
                     QStringLiteral(" 전체 조회(명시) — 내 박스·공용 박스·받은 박스 커서 없이 description: ") +
                     options.description);
    }
    if (!options.description.isEmpty()) qaivDebugBOX(QStringLiteral("#0 updateBoxPool() description: ") + options.description);
    co_await model_box_main::initBoxPoolFromLocalDB(context);
    auto client = helper();
    QList<BoxMain> fetched;

    std::optional<korv::TimePoint> sentCursor;
    if (!full) sentCursor = newestPooledBox(groupCode, false);
    const BoxFetchResult<BoxMain> sent = co_await client->getBoxResult(groupCode, userCode, sentCursor, context);
    fetched << sent.rows;

    std::optional<korv::TimePoint> publicCursor;
    if (!full) publicCursor = newestPooledBox(groupCode, true);
    if (allScope(groupCode)) {
        // Other groups' new public boxes keep coming once one public box is
        // pooled: the bulk read then asks from the newest pooled one.
        const QStringList groups = userGroupCodes();
        if (!groups.isEmpty()) {
            const BoxFetchResult<BoxMain> shared =
                co_await client->getPublicBoxOfGroupBulkResult(groups, userCode, publicCursor, context);
            fetched << shared.rows;
        }
    } else {
        const BoxFetchResult<BoxMain> shared =
            co_await client->getPublicBoxOfGroupResult(groupCode, userCode, publicCursor, context);
        fetched << shared.rows;
    }
    bs::ensureBoxSyncStillValid(context);
    co_await applyFetchedBoxes(fetched, skipAnswers, context);

    std::optional<korv::TimePoint> receivedCursor;
    if (!full) receivedCursor = newestReceivedRow(groupCode, userCode);
    const BoxFetchResult<BoxUserResponse> received =
        co_await client->getReceivedBoxesResult(groupCode, userCode, receivedCursor, context);
    bs::ensureBoxSyncStillValid(context);
    if (received.ok()) co_await applyReceivedRows(received.rows, context);

    QString ownGroup = groupCode;
    if (allScope(ownGroup)) ownGroup = loginGroupCode();
    co_await syncMyBoxResponses(ownGroup, userCode, context);
    bs::ensureBoxSyncStillValid(context);
    co_await fillSentBoxResponses(context);
    emit BoxPools::instance().changed();
    co_return fetched;
}

#include "lib_data/box_sync/box_plan_executor.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "common/korv_time_text.h"

namespace korv::box_sync {

namespace {

// Raised inside a read when the network stays away; ends the pass, never leaves it.
struct PassOffline {};

QString labelOf(const BoxSyncCall& call) {
    QString where;
    if (call.all) {
        where = QStringLiteral("전체 범위");
    } else {
        where = call.groups.join(u',');
    }
    return letterOf(call.kind) + u' ' + where;
}

bool sameCall(const BoxSyncCall& a, const BoxSyncCall& b) {
    return a.kind == b.kind && a.groups == b.groups && a.sent == b.sent && a.all == b.all;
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

class PlanRun {
public:
    PlanRun(PerGroupBoxSyncPlan plan, BoxGroupCursors* cursors, BoxPlanOperations ops)
        : _plan(std::move(plan)), _cursors(cursors), _ops(std::move(ops)), _steps(_plan.steps), _narrow(_plan.narrowLine) {
        for (const BoxSyncStep& s : _steps) {
            if (const auto* g = std::get_if<BoxGroupStep>(&s)) {
                _total += static_cast<int>(g->calls.size());
            } else {
                _total += 1;
            }
        }
        if (_ops.fetchCurrentResponses) _total += 1;
    }

    QCoro::Task<PerGroupBoxSyncOutcome> run() {
        progress(std::nullopt, std::nullopt);
        std::size_t at = 0;
        bool stopped = false;
        while (at < _steps.size() && !stopped) {
            const BoxSyncStep step = _steps[at];
            try {
                if (const auto* batch = std::get_if<BoxBatchStep>(&step)) {
                    stopped = co_await runBatch(*batch, at);
                } else {
                    stopped = co_await runGroupStep(std::get<BoxGroupStep>(step), at);
                }
            } catch (const PassOffline&) {
                _outcome.offline = true;
                persist();
                QStringList here = groupsOf(step);
                abortFrom(at + 1, here);
                stopped = true;
            }
            ++at;
        }
        if (!_outcome.offline) co_await currentResponses();
        QStringList unique;
        for (const QString& g : _outcome.unfinishedGroups) {
            if (!unique.contains(g)) unique << g;
        }
        _outcome.unfinishedGroups = unique;
        co_return _outcome;
    }

private:
    static QStringList groupsOf(const BoxSyncStep& step) {
        if (const auto* g = std::get_if<BoxGroupStep>(&step)) return {g->group};
        return std::get<BoxBatchStep>(step).call.groups;
    }

    void log(const QString& line) {
        if (_ops.log) _ops.log(line);
    }

    void persist() {
        if (_ops.persistCursors) _ops.persistCursors();
    }

    void progress(std::optional<QString> group, std::optional<BoxCursorKind> kind) {
        if (_ops.onProgress) _ops.onProgress(BoxPassProgress{_done, _total, std::move(group), kind});
    }

    void stepEnded(int n = 1) {
        _done += n;
        _total = std::max(_total, _done);
        progress(std::nullopt, std::nullopt);
    }

    void abortFrom(std::size_t next, const QStringList& groups) {
        _outcome.unfinishedGroups << groups;
        for (std::size_t i = next; i < _steps.size(); ++i) _outcome.unfinishedGroups << groupsOf(_steps[i]);
    }

    QCoro::Task<BoxSyncCallResult> attempt(BoxSyncCall call) {
        _outcome.attempts += 1;
        try {
            co_return co_await _ops.fetchCall(call);
        } catch (...) {
            const auto error = std::current_exception();
            if (_ops.isFatal && _ops.isFatal(error)) std::rethrow_exception(error);
            log(QStringLiteral("[BOXCUR] 조회 예외 ") + labelOf(call) + QStringLiteral(": ") + errorText(error));
        }
        co_return BoxSyncCallResult{};
    }

    // One read; false when it failed. Throws PassOffline when the network stays away.
    QCoro::Task<bool> runCall(BoxSyncCall call, bool countStep) {
        const QString label = labelOf(call);
        if (countStep) {
            std::optional<QString> group;
            if (!call.all && call.groups.size() == 1) group = call.groups.first();
            progress(group, call.kind);
        }
        BoxSyncCallResult result = co_await attempt(call);
        if (!result.ok && result.noNetwork) {
            _outcome.networkWaits += 1;
            log(QStringLiteral("[BOXCUR] 망없음 — 다음 그룹으로 넘어가지 않고 연결을 기다림(") + label + u')');
            bool back = false;
            if (_ops.waitForNetwork) back = co_await _ops.waitForNetwork();
            if (back) {
                log(QStringLiteral("[BOXCUR] 연결 돌아옴 — 같은 조회를 한 번 다시(") + label + u')');
                result = co_await attempt(call);
            }
            if (!back || (!result.ok && result.noNetwork)) {
                if (countStep) stepEnded();
                log(QStringLiteral("[BOXCUR] 망없음이 이어짐 — 이번 회차를 멈춤(실패로 세지 않음, ") + label + u')');
                throw PassOffline{};
            }
        }
        if (countStep) stepEnded();
        if (!result.ok) {
            _outcome.failedCalls.push_back(call);
            for (const QString& g : call.groups) _failedGroups.insert(g);
            co_return false;
        }
        if (_ops.ensureMayWrite) _ops.ensureMayWrite();
        for (const QString& g : call.groups) {
            const bool wasFull = _cursors->isFullDone(g, call.kind);
            const bool changed = _cursors->confirm(g, call.kind, result.serverDate, result.newestRowAt, call.sent);
            if (call.sent) continue;
            if (changed) {
                const auto c = _cursors->confirmedCursor(g, call.kind);
                log(QStringLiteral("[BOXCUR] group=") + g + QStringLiteral(" kind=") + letterOf(call.kind) +
                    QStringLiteral(" 전체 받기 완료 rows=%1 확정=").arg(result.rows) +
                    (c ? formatIsoDateTime(*c, true) : QString()));
            } else if (!wasFull) {
                log(QStringLiteral("[BOXCUR] group=") + g + QStringLiteral(" kind=") + letterOf(call.kind) +
                    QStringLiteral(" 0건·서버 시각 없음 — 확정 못 함, 다음에 다시 커서 없이"));
            }
        }
        co_return true;
    }

    // True when the pass stops.
    QCoro::Task<bool> runBatch(BoxBatchStep step, std::size_t at) {
        BoxSyncCall call = step.call;
        if (!call.sent && _cursors->isBound()) {
            QStringList remaining;
            for (const QString& g : call.groups) {
                if (!_cursors->isFullDone(g, call.kind)) remaining << g;
            }
            const auto dropped = call.groups.size() - remaining.size();
            if (dropped > 0) {
                log(QStringLiteral("[BOXCUR] 커서 없는 ") + letterOf(call.kind) +
                    QStringLiteral(" 묶음 — 계획 뒤 전체 받기가 끝난 %1그룹을 뺌").arg(dropped));
            }
            if (remaining.isEmpty()) {
                stepEnded();
                co_return false;
            }
            call.groups = remaining;
        }
        bool ok = co_await runCall(call, true);
        if (!ok && call.sent) {
            log(QStringLiteral("[BOXCUR] 증분 묶음 조회 실패(") + letterOf(call.kind) + QStringLiteral(") — 같은 모양으로 한 번만 다시"));
            ok = co_await runCall(call, false);
            if (ok) {
                auto& failed = _outcome.failedCalls;
                auto it = std::find_if(failed.begin(), failed.end(), [&](const BoxSyncCall& c) { return sameCall(c, call); });
                if (it != failed.end()) failed.erase(it);
                for (const QString& g : call.groups) {
                    const bool stillFailed = std::any_of(failed.begin(), failed.end(),
                                                         [&](const BoxSyncCall& c) { return c.groups.contains(g); });
                    if (!stillFailed) _failedGroups.erase(g);
                }
            }
        }
        if (ok) {
            persist();
            co_return false;
        }
        if (_narrow) {
            abortFrom(at + 1, call.groups);
            co_return true;
        }
        if (call.sent) {
            log(QStringLiteral("[BOXCUR] 증분 묶음 조회 다시 실패(") + letterOf(call.kind) +
                QStringLiteral(") — 다음 실행으로 미룸(그룹별로 쪼개지 않음)"));
            co_return false;
        }
        degrade(at, call);
        co_return false;
    }

    void degrade(std::size_t at, const BoxSyncCall& failed) {
        _narrow = true;
        std::vector<std::pair<QString, std::vector<BoxSyncCall>>> split;
        auto addSplit = [&](const BoxSyncCall& c) {
            for (const QString& g : c.groups) {
                auto it = std::find_if(split.begin(), split.end(), [&](const auto& e) { return e.first == g; });
                if (it == split.end()) {
                    split.emplace_back(g, std::vector<BoxSyncCall>{});
                    it = split.end() - 1;
                }
                it->second.push_back(BoxSyncCall{c.kind, {g}, std::nullopt, false});
                _total += 1;
            }
        };
        addSplit(failed);
        std::vector<BoxSyncStep> tail;
        for (std::size_t i = at + 1; i < _steps.size(); ++i) {
            if (auto* b = std::get_if<BoxBatchStep>(&_steps[i]); b && !b->call.sent) {
                addSplit(b->call);
                _total -= 1;
                continue;
            }
            tail.push_back(_steps[i]);
        }
        for (BoxSyncStep& s : tail) {
            auto* g = std::get_if<BoxGroupStep>(&s);
            if (!g || g->isCurrent) continue;
            auto it = std::find_if(split.begin(), split.end(), [&](const auto& e) { return e.first == g->group; });
            if (it != split.end()) {
                g->calls.insert(g->calls.end(), it->second.begin(), it->second.end());
                split.erase(it);
            }
            g->laned = true;
        }
        const int newSteps = static_cast<int>(split.size());
        for (auto& [group, calls] : split) tail.emplace_back(BoxGroupStep{group, calls, true, false});
        _steps.resize(at + 1);
        _steps.insert(_steps.end(), tail.begin(), tail.end());
        progress(std::nullopt, std::nullopt);
        log(QStringLiteral("[BOXCUR] 묶음 조회 실패(") + letterOf(failed.kind) +
            QStringLiteral(", 커서 없음) — 남은 전체 받기를 곧바로 그룹별 경로로 (%1그룹, 쉬는 시간 없음)").arg(newSteps));
    }

    // True when the pass stops.
    QCoro::Task<bool> runGroupStep(BoxGroupStep step, std::size_t at) {
        std::vector<BoxSyncCall> calls;
        int skipped = 0;
        int replaced = 0;
        for (const BoxSyncCall& c : step.calls) {
            if (c.sent || !_cursors->isFullDone(step.group, c.kind)) {
                calls.push_back(c);
                continue;
            }
            const auto send = _cursors->sendCursor(step.group, c.kind);
            const auto confirmedAt = _cursors->lastConfirmedAt(step.group, c.kind);
            if (!send || (confirmedAt && nowMicros() - *confirmedAt < std::chrono::seconds(60))) {
                ++skipped;
                continue;
            }
            ++replaced;
            calls.push_back(BoxSyncCall{c.kind, {step.group}, send, false});
        }
        if (skipped + replaced > 0) {
            log(QStringLiteral("[BOXCUR] group=") + step.group +
                QStringLiteral(" 계획 뒤 다른 실행이 전체 받기를 끝냄 — 건너뜀 %1건 · 확정 커서 기준 증분으로 바꿈 %2건(커서 없이 다시 받지 않음)")
                    .arg(skipped)
                    .arg(replaced));
            if (skipped > 0) stepEnded(skipped);
        }
        bool failed = false;
        for (const BoxSyncCall& c : calls) {
            const bool ok = co_await runCall(c, true);
            if (!ok) {
                failed = true;
                if (_narrow) break;
            }
        }
        persist();
        if (step.isCurrent) co_await currentResponses();
        if (failed && _narrow) {
            abortFrom(at + 1, {step.group});
            co_return true;
        }
        co_return false;
    }

    QCoro::Task<void> currentResponses() {
        if (!_ops.fetchCurrentResponses || _responsesRan) co_return;
        _responsesRan = true;
        std::optional<QString> group;
        if (!_plan.currentGroup.isEmpty()) group = _plan.currentGroup;
        progress(group, BoxCursorKind::m);
        try {
            co_await _ops.fetchCurrentResponses();
        } catch (...) {
            stepEnded();
            throw;
        }
        stepEnded();
    }

    PerGroupBoxSyncPlan _plan;
    BoxGroupCursors* _cursors;
    BoxPlanOperations _ops;
    std::vector<BoxSyncStep> _steps;
    bool _narrow;
    int _total = 0;
    int _done = 0;
    std::set<QString> _failedGroups;
    bool _responsesRan = false;
    PerGroupBoxSyncOutcome _outcome;
};

}  // namespace

QCoro::Task<PerGroupBoxSyncOutcome> executePerGroupBoxSyncPlan(PerGroupBoxSyncPlan plan, BoxGroupCursors* cursors,
                                                               BoxPlanOperations ops) {
    auto run = std::make_unique<PlanRun>(std::move(plan), cursors, std::move(ops));
    co_return co_await run->run();
}

}  // namespace korv::box_sync

// The global chat-event sync: which calls run, join the running run or wait,
// the extra passes for joiners and for held watermarks, the back-offs after
// failed runs and after repeated blocking at the first row, and the line
// changes that lift them.
#include <cmath>

#include "common/await_within.h"
#include "common/debug_log.h"
#include "common/korv_time_text.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/chat_sync/tiered_fill.h"
#include "lib_data/http_helpers/http_chat_helper.h"
#include "lib_data/network_budget/network_budget.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "library_statusManager/chat_event_provider_p.h"
#include "library_statusManager/chat_events_watermark_store.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/message_pool.h"
#include "library_statusManager/session_fence.h"

using namespace std::chrono_literals;

namespace chat_event_sync_detail {

QString signedInCode() {
    return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
}

qint64 wholeSeconds(korv::Micros d) {
    return std::chrono::duration_cast<std::chrono::seconds>(d).count();
}

qint64 secondsUntil(const std::optional<korv::TimePoint>& at, korv::TimePoint now) {
    return at ? std::max<qint64>(0, wholeSeconds(*at - now)) : 0;
}

QString timeText(const std::optional<korv::TimePoint>& t) {
    return t ? korv::formatIsoDateTime(*t, true) : QStringLiteral("없음");
}

QString kindsText(const QSet<QString>& kinds) {
    QStringList list(kinds.cbegin(), kinds.cend());
    list.sort();
    return QLatin1Char('{') + list.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// The line's verdict, after letting the budget restore one saved by the last run.
bool lineIsLow() {
    NetworkBudget& budget = NetworkBudget::instance();
    budget._maybeRestore();
    return budget.isLow();
}

ChatEventsSlice engineSlice(const AllChatEventsSlice& s) {
    ChatEventsSlice out;
    out.serverDate = s.serverDate;
    out.cutRowDate = s.cutRowDate;
    out.ok = s.ok;
    out.rows = s.rows;
    out.complete = s.complete;
    out.bytes = s.bytes;
    return out;
}

}  // namespace chat_event_sync_detail

// ------------------------------------------------------------------ entry points

QCoro::Task<void> CHAT_EVENT_INTERFACE_PROVIDER::fetchAndApplyNewChatEvents(bool fromSignal) {
    if (fromSignal) {
        ++signalCount;
        pendingSignal = true;
    }
    if (applyLoopRunning) {
        applyLoopRerun = true;
        co_return;
    }
    applyLoopRunning = true;
    try {
        while (true) {
            applyLoopRerun = false;
            const bool signal = pendingSignal;
            pendingSignal = false;
            co_await _doFetchAndApplyNewChatEvents(signal);
            if (!applyLoopRerun) break;
        }
    } catch (...) {
        applyLoopRunning = false;
        throw;
    }
    applyLoopRunning = false;
}

QCoro::Task<void> CHAT_EVENT_INTERFACE_PROVIDER::_doFetchAndApplyNewChatEvents(bool fromSignal) {
    namespace d = chat_event_sync_detail;
    // Messages are only written for the user and local data the pass began with.
    const SessionFence fence;
    if (LaunchEventSyncDeferral::instance().take(korv::nowMicros()) && !fromSignal) {
        _scheduleDeferredLaunchSync();
    } else {
        const QString trigger = fromSignal ? QStringLiteral("socketSignal") : QStringLiteral("fetchAndApply");
        co_await updateChatEventsFromServer(trigger, false, fromSignal);
    }
    if (fence.stale()) co_return;
    if (chatEventPool.isEmpty()) co_return;
    const QList<ChatMessagePtr> changedMessages =
        chat_event_store_detail::applyToPool(chatEventPool, true);
    co_await recordChatMessages(changedMessages, QStringLiteral("런치타임 신규 이벤트 적용"));
}

QCoro::Task<void> CHAT_EVENT_INTERFACE_PROVIDER::updateChatEventsFromServer(QString trigger,
                                                                            bool explicitRefresh,
                                                                            bool fromSignal) {
    const bool signalWithEvents = fromSignal && !chatEventPool.isEmpty();
    const bool low = chat_event_sync_detail::lineIsLow();
    const korv::TimePoint now = korv::nowMicros();
    const EventSyncPace pace = globalSyncPace(explicitRefresh, low, now, trigger);
    if (!signalWithEvents && pace.wait) {
        _logLowGateHeld(trigger, explicitRefresh, now);
        co_return;
    }
    const int cls = static_cast<int>(eventSyncTriggerClass(trigger, explicitRefresh));
    std::shared_ptr<korv::Signal> run;
    if (currentRun && flight.join(fromSignal)) {
        lastCallByTrigger.insert(cls, now);
        qaivDebugCHAT_EVENT(QStringLiteral("전체 이벤트 동기화 진행 중 — ") + trigger +
                            QStringLiteral(" 는 합류"));
        run = currentRun;
    } else {
        const bool bypass = signalBypassesHeadOfLine(fromSignal);
        const bool exempt = explicitRefresh || (fromSignal && headOfLine.count <= 2) || bypass;
        if (!exempt && !allRoomsInitBackoff.allowed(now)) {
            qaivDebugBUDGET(QStringLiteral("전체 이벤트 동기화 쉬는 중(") + trigger +
                            QStringLiteral(") — 직전 시도가 진전 없이 실패, ") +
                            QString::number(chat_event_sync_detail::secondsUntil(
                                allRoomsInitBackoff.nextAllowed, now)) +
                            QStringLiteral("초 뒤 다시"));
            co_return;
        }
        if (low && !signalWithEvents) {
            qaivDebugBUDGET(QStringLiteral("좁은 회선 — 전체 이벤트 동기화 지금 실행(") + trigger +
                            QStringLiteral("): ") + pace.reason);
        }
        lastGlobalRunAt = now;
        lastCallByTrigger.insert(cls, now);
        _watchLineChanges();
        run = _startSlicedRun(trigger);
    }
    co_await _awaitSlicedRunBounded(run, trigger);
}

QCoro::Task<void> CHAT_EVENT_INTERFACE_PROVIDER::updateChatEventsFromServerThrottled(
    bool explicitRefresh, QString trigger) {
    if (chat_event_sync_detail::lineIsLow()) {
        const korv::TimePoint now = korv::nowMicros();
        if (throttledGlobalSyncSkips(explicitRefresh, true, now, trigger)) {
            _logLowGateHeld(trigger, explicitRefresh, now);
            co_return;
        }
    }
    co_await updateChatEventsFromServer(trigger, explicitRefresh);
}

bool CHAT_EVENT_INTERFACE_PROVIDER::throttledGlobalSyncSkips(bool explicitRefresh, bool low,
                                                             korv::TimePoint now,
                                                             const QString& trigger) const {
    return globalSyncPace(explicitRefresh, low, now, trigger).wait.has_value();
}

EventSyncPace CHAT_EVENT_INTERFACE_PROVIDER::globalSyncPace(bool explicitRefresh, bool low,
                                                            korv::TimePoint now,
                                                            const QString& trigger) const {
    const EventSyncTriggerClass cls = eventSyncTriggerClass(trigger, explicitRefresh);
    const auto last = lastCallByTrigger.constFind(static_cast<int>(cls));
    const std::optional<korv::TimePoint> lastOfClass =
        last == lastCallByTrigger.cend() ? std::nullopt : std::optional<korv::TimePoint>(*last);
    return paceGlobalEventSync(backlogRemains, low, lastGlobalRunAt, lastOfClass, now, cls);
}

void CHAT_EVENT_INTERFACE_PROVIDER::_logLowGateHeld(const QString& trigger, bool explicitRefresh,
                                                    korv::TimePoint now) const {
    const EventSyncPace pace = globalSyncPace(explicitRefresh, true, now, trigger);
    qaivDebugBUDGET(
        QStringLiteral("좁은 회선 — 전체 이벤트 동기화 간격 조절(") + trigger +
        QStringLiteral("): ") + pace.reason + QStringLiteral(", 다음 허용 ") +
        QString::number(pace.wait ? chat_event_sync_detail::wholeSeconds(*pace.wait) : 0) +
        QStringLiteral("초 뒤. 방 단위 누락 점검은 그대로 수행됨"));
}

bool CHAT_EVENT_INTERFACE_PROVIDER::signalBypassesHeadOfLine(bool fromSignal) {
    if (!fromSignal || headOfLine.count <= 2) return false;
    return signalBypass.consume(signalCount);
}

// ------------------------------------------------------------------ line changes

void CHAT_EVENT_INTERFACE_PROVIDER::_watchLineChanges() {
    if (!budgetSubscription) {
        budgetSubscription =
            connect(&NetworkBudget::instance(), &NetworkBudget::changes, this, [this](bool low) {
                if (!low) noteLineChanged(QStringLiteral("좁은 회선 해제"));
            });
    }
    if (!connectivitySubscription && _connectivitySource) {
        connectivitySubscription = true;
        try {
            auto last = std::make_shared<std::optional<QStringList>>();
            _connectivitySource([this, last](const QStringList& kinds) {
                if (*last == kinds) return;  // repeated values are not changes
                *last = kinds;
                noteConnectivityResults(kinds);
            });
        } catch (const std::exception& e) {
            qaivDebugCHAT_EVENT(QStringLiteral("전체 이벤트 동기화 — 연결 종류 구독 실패: ") +
                                QString::fromUtf8(e.what()));
        }
    }
}

void CHAT_EVENT_INTERFACE_PROVIDER::noteConnectivityResults(const QStringList& kinds) {
    const QSet<QString> now = kinds.isEmpty() ? QSet<QString>{QStringLiteral("none")}
                                              : QSet<QString>(kinds.cbegin(), kinds.cend());
    const std::optional<QSet<QString>> previous = lastConnectivity;
    lastConnectivity = now;
    if (!previous || (previous->size() == now.size() && previous->contains(now))) return;
    noteLineChanged(QStringLiteral("연결 종류 ") + chat_event_sync_detail::kindsText(*previous) +
                    QStringLiteral(" → ") + chat_event_sync_detail::kindsText(now));
}

void CHAT_EVENT_INTERFACE_PROVIDER::noteLineChanged(const QString& reason) {
    if (headOfLine.count == 0) return;
    headOfLine.reset();
    allRoomsInitBackoff.noteSuccess();
    qaivDebugCHAT_EVENT(QStringLiteral("전체 이벤트 동기화 — 회선 변화(") + reason +
                        QStringLiteral("): 맨 앞 행 막힘 쉬는 시간 해제"));
}

// ------------------------------------------------------------------ runs

std::shared_ptr<korv::Signal> CHAT_EVENT_INTERFACE_PROVIDER::_startSlicedRun(QString trigger) {
    applyAfterRun = false;
    storedInRun = 0;
    flight.begin();
    auto run = korv::Signal::create();
    // Stored before the body starts: a body that finishes at once still finds itself current.
    currentRun = run;
    korv::runDetached(_slicedRun(trigger, run), "chat events run");
    return run;
}

QCoro::Task<void> CHAT_EVENT_INTERFACE_PROVIDER::_slicedRun(QString trigger,
                                                            std::shared_ptr<korv::Signal> self) {
    try {
        QString label = trigger;
        int heldPasses = 0;
        while (true) {
            const std::optional<AllChatEventsRunOutcome> outcome = co_await _slicedRunBody(label);
            if (!outcome || currentRun != self) break;
            if (outcome->held && heldPasses < 3) {
                label = trigger + QStringLiteral("·다시(격리 뒤 새 행)");
                qaivDebugCHAT_EVENT(QStringLiteral("전체 이벤트 동기화 — 요청 중 도착한 "
                                                   "격리·삭제보다 옛 행을 버려 한 번 더(") +
                                    label + QLatin1Char(')'));
                ++heldPasses;
                continue;
            }
            const bool failed = !outcome->advanced && !outcome->complete && !outcome->held;
            const bool blocked = headOfLine.count > 2;
            const auto [again, fromSignal] = flight.afterRun(failed, blocked);
            if (!again) break;
            label = trigger + QStringLiteral("·다시(") +
                    (fromSignal ? QStringLiteral("신호") : QStringLiteral("합류")) +
                    QLatin1Char(')');
            qaivDebugCHAT_EVENT(
                QStringLiteral("전체 이벤트 동기화 — 실행 중 합류한 호출이 있어 한 번 더(") +
                label + QLatin1Char(')'));
        }
        // The caller that stopped waiting will not apply what this run stored.
        if (applyAfterRun && storedInRun > 0 && currentRun == self)
            co_await applyChatEventsToMessagePool();
    } catch (const std::exception& e) {
        qaivDebugCHAT_EVENT(QStringLiteral("ERROR: 전체 이벤트 동기화 실행: ") +
                            QString::fromUtf8(e.what()));
    }
    if (currentRun == self) {
        currentRun.reset();
        flight.end();
    }
    self->complete(korv::Unit{});
}

QCoro::Task<void> CHAT_EVENT_INTERFACE_PROVIDER::_awaitSlicedRunBounded(
    std::shared_ptr<korv::Signal> run, QString trigger) {
    // The run never fails (it logs its own errors); only the wait is bounded.
    const std::optional<korv::Unit> done =
        co_await korv::awaitWithin(korv::processContext(), run->wait(), 10s);
    if (!done) {
        applyAfterRun = true;
        qaivDebugCHAT_EVENT(QStringLiteral("전체 이벤트 동기화 — ") + trigger +
                            QStringLiteral(" 는 10초에 돌아감, 받기는 뒤에서 계속"));
    }
}

bool CHAT_EVENT_INTERFACE_PROVIDER::_scopeStillCurrentNow(const ChatSyncScope& scope) const {
    return scope.user == chat_event_sync_detail::signedInCode() && scope.epoch == localDataEpoch();
}

QCoro::Task<std::optional<AllChatEventsRunOutcome>> CHAT_EVENT_INTERFACE_PROVIDER::_slicedRunBody(
    QString label) {
    namespace d = chat_event_sync_detail;
    try {
        co_await initChatEventPoolFromLocalDB();
        const std::optional<ChatSyncScope> found = co_await currentChatSyncScope();
        if (!found) {
            co_await _legacyGlobalFetch();
            co_return std::nullopt;
        }
        const ChatSyncScope scope = *found;
        AllChatEventsWatermarkStore& watermarks = chatEventsWatermarkStore();
        std::optional<korv::TimePoint> start = watermarks.readFor(scope);
        if (!start) {
            QList<QPair<korv::TimePoint, bool>> pairs;
            for (const ChatEvent& e : std::as_const(chatEventPool))
                pairs << qMakePair(e.insertDate, e.no.has_value());
            start = migrationStartFrom(pairs);
            if (start && _scopeStillCurrentNow(scope)) {
                const ChatSyncScope current = co_await currentLoginChatSyncScope();
                co_await watermarks.write(scope, current, *start);
            }
        }
        const bool low = d::lineIsLow();
        const korv::Micros budget = low ? korv::Micros(45s) : korv::Micros(20s);

        AllChatEventsSyncIo io;
        io.maxSlices = low ? 2 : 5;
        // Plain lambdas handing over to member coroutines: their parameters live
        // in the coroutine frames, never in a closure that may go first.
        io.fetchSlice = [this, scope, budget](std::optional<korv::TimePoint> from) {
            return NetworkBudget::instance().runBackground<ChatEventsSlice>(
                QStringLiteral("chatEvents/global"),
                [this, scope, budget, from](korv::TaskContext) {
                    return _fetchGlobalSlice(scope, from, budget);
                });
        };
        io.scopeStillValid = [scope]() { return chatSyncScopeStillCurrent(scope); };
        io.storeRows = [this, scope](QList<korv::Json> rows) {
            return _storeGlobalSliceRows(std::move(rows), scope);
        };
        io.saveWatermark = [this, scope](korv::TimePoint at) {
            return _advanceWatermark(scope, at);
        };
        io.takeHold = [this]() { return _takeWatermarkHold(); };
        const AllChatEventsRunOutcome outcome = co_await runAllChatEventsSync(io, start);

        if (outcome.stopReason == QLatin1String("scope") || !_scopeStillCurrentNow(scope)) {
            qaivDebugCHAT_EVENT(QStringLiteral(
                "전체 이벤트 동기화 중단 — 계정·로컬 데이터가 바뀜(받은 조각은 버림)"));
            co_return std::nullopt;
        }
        const korv::TimePoint now = korv::nowMicros();
        if (!outcome.advanced && !outcome.complete && !outcome.held) {
            allRoomsInitBackoff.noteFailure(now);
        } else {
            allRoomsInitBackoff.noteSuccess();
        }
        const bool blocked = outcome.stopReason == QLatin1String("noProgress") && outcome.bytes > 0;
        if (const std::optional<korv::Micros> wait =
                headOfLine.note(blocked, outcome.startWatermark)) {
            const korv::TimePoint until = now + *wait;
            if (!allRoomsInitBackoff.nextAllowed || *allRoomsInitBackoff.nextAllowed < until) {
                allRoomsInitBackoff.nextAllowed = until;
            }
        }
        backlogRemains = outcome.advanced && !outcome.complete;

        QString state;
        if (outcome.complete) {
            state = QStringLiteral("완결");
        } else if (outcome.advanced) {
            state = QStringLiteral("밀린 것 남음(다음 실행이 이어 받음)");
        } else {
            state = QStringLiteral("실패(") + outcome.stopReason.value_or(QString()) +
                    QStringLiteral(") — ") +
                    QString::number(d::secondsUntil(allRoomsInitBackoff.nextAllowed, now)) +
                    QStringLiteral("초 쉼");
        }
        const QString blocking = headOfLine.count < 3
                                     ? QString()
                                     : QStringLiteral(" · 맨 앞 행에 막힘 ") +
                                           QString::number(headOfLine.count) +
                                           QStringLiteral("번째(서버 변경 필요 — 설계서 §5)");
        qaivDebugCHAT_EVENT(QStringLiteral("전체 이벤트 동기화(") + label +
                            QStringLiteral(") — 조각 ") + QString::number(outcome.slices) +
                            QStringLiteral(" · ") +
                            QString::number(static_cast<double>(outcome.bytes) / 1024.0, 'f', 1) +
                            QStringLiteral("KB · 저장 ") + QString::number(outcome.storedRows) +
                            QStringLiteral("건 · ") + state + blocking +
                            QStringLiteral(" · 기준 ") + d::timeText(outcome.startWatermark) +
                            QStringLiteral(" → ") + d::timeText(outcome.endWatermark));
        co_return outcome;
    } catch (const std::exception& e) {
        qaivDebugCHAT_EVENT(QStringLiteral("ERROR: 전체 이벤트 동기화 실행: ") +
                            QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<ChatEventsSlice> CHAT_EVENT_INTERFACE_PROVIDER::_fetchGlobalSlice(
    ChatSyncScope scope, std::optional<korv::TimePoint> from, korv::Micros budget) {
    flight.noteSliceSent();
    _pinSliceStart();
    const auto rest = HttpChatHelper::create();
    const AllChatEventsSlice slice = co_await rest->getAllChatEventsSlice(scope.user, from, budget);
    co_return chat_event_sync_detail::engineSlice(slice);
}

QCoro::Task<bool> CHAT_EVENT_INTERFACE_PROVIDER::_advanceWatermark(ChatSyncScope scope,
                                                                   korv::TimePoint at) {
    if (!_scopeStillCurrentNow(scope)) co_return false;
    const ChatSyncScope current = co_await currentLoginChatSyncScope();
    co_return co_await chatEventsWatermarkStore().write(scope, current, at);
}

QCoro::Task<void> CHAT_EVENT_INTERFACE_PROVIDER::_legacyGlobalFetch() {
    try {
        std::optional<QString> since;
        std::optional<korv::TimePoint> latest;
        for (const ChatEvent& e : std::as_const(chatEventPool)) {
            if (!latest || e.insertDate > *latest) latest = e.insertDate;
        }
        if (latest) since = korv::formatIsoDateTime(*latest, true);
        const auto rest = HttpChatHelper::create();
        // The client merges and records what it fetched.
        co_await rest->getAllChatEvents(chat_event_sync_detail::signedInCode(), since);
    } catch (const std::exception& e) {
        qaivDebugCHAT_EVENT(QStringLiteral("ERROR: updateChatEventsFromServer(): ") +
                            QString::fromUtf8(e.what()));
    }
}

// ------------------------------------------------------------------ deferred launch sync

void CHAT_EVENT_INTERFACE_PROVIDER::_scheduleDeferredLaunchSync() {
    if (deferredLaunchPending) return;
    deferredLaunchPending = true;
    const QString user = chat_event_sync_detail::signedInCode();
    const qint64 epoch = localDataEpoch();
    qaivDebugBUDGET(QStringLiteral(
        "전체 이벤트 동기화 — 로그인 직후 첫 메시지 요청이 느림·실패: 방 메시지 채우기 뒤로 늦춤 "
        "(최소 5초·최대 60초 대기)"));
    auto job = korv::Signal::create();
    deferredLaunchJob = job;
    korv::runDetached(
        [](CHAT_EVENT_INTERFACE_PROVIDER* self, QString user, qint64 epoch,
           std::shared_ptr<korv::Signal> job) -> QCoro::Task<void> {
            try {
                const QuietWait waited =
                    co_await waitForRoomLoadingQuiet([] { return loginTieredFill().running(); });
                self->deferredLaunchPending = false;
                if (chat_event_sync_detail::signedInCode() == user && localDataEpoch() == epoch) {
                    qaivDebugCHAT_EVENT(
                        QStringLiteral("전체 이벤트 동기화 — 늦춘 실행 시작(") +
                        QString::number(chat_event_sync_detail::wholeSeconds(waited.waited)) +
                        QStringLiteral("초 대기, ") +
                        (waited.quiet ? QStringLiteral("방 메시지 채우기 끝")
                                      : QStringLiteral("방 메시지 채우기 진행 중 — 대기 상한")) +
                        QLatin1Char(')'));
                    co_await self->fetchAndApplyNewChatEvents(false);
                } else {
                    qaivDebugCHAT_EVENT(QStringLiteral(
                        "늦춘 전체 이벤트 동기화 취소 — 그사이 계정·로컬 데이터가 바뀜"));
                }
            } catch (const std::exception& e) {
                self->deferredLaunchPending = false;
                qaivDebugCHAT_EVENT(QStringLiteral("ERROR: 늦춘 전체 이벤트 동기화: ") +
                                    QString::fromUtf8(e.what()));
            }
            if (self->deferredLaunchJob == job) self->deferredLaunchJob.reset();
            job->complete(korv::Unit{});
        }(this, user, epoch, job),
        "deferred chat events sync");
}

void CHAT_EVENT_INTERFACE_PROVIDER::resetGlobalEventSyncState() {
    lastCallByTrigger.clear();
    LaunchEventSyncDeferral::instance().take(korv::nowMicros());
    deferredLaunchJob.reset();
    deferredLaunchPending = false;
    currentRun.reset();
    flight.reset();
    allRoomsInitBackoff.noteSuccess();
    headOfLine.reset();
    backlogRemains = false;
    applyAfterRun = false;
    storedInRun = 0;
    signalBypass.reset();
    sliceStartMarks.clear();
    protectedAtAtSliceStart.clear();
    watermarkHold.reset();
}

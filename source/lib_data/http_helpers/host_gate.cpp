#include "lib_data/http_helpers/host_gate.h"

#include <algorithm>

namespace korv {

// ---------------------------------------------------------------------------
// ConnectionMark

void ConnectionMark::extendDeadline(SteadyPoint newDeadline) {
    deadline = newDeadline;
    if (exchange) exchange->_extendTo(newDeadline);
}

void ConnectionMark::_noteDispatch() {
    if (dispatchedAt) return;
    dispatchedAt = steadyNow();
    if (timeout) deadline = *dispatchedAt + *timeout;
    dispatched->complete(Unit{});
}

qint64 ConnectionMark::parkedSoFarMs() const {
    if (!parkedSince) return 0;
    return std::chrono::duration_cast<std::chrono::milliseconds>(steadyNow() - *parkedSince).count();
}

namespace detail {

namespace {
constexpr Micros kExpiryGrace{50'000};
constexpr Micros kDefaultExpiry{180'000'000};
constexpr Micros kMigrationMinLeft{1'000'000};

qint64 msSince(SteadyPoint start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(steadyNow() - start).count();
}
}  // namespace

int& kindCount(std::array<int, kKindCount>& counts, Kind kind) { return counts[static_cast<int>(kind)]; }

// ---------------------------------------------------------------------------
// Exchange

Exchange::Exchange(std::shared_ptr<HostGate> g, Kind k, bool bg, std::optional<SteadyPoint> dl)
    : gate(std::move(g)), kind(k), deadline(dl), background(bg) {}

Exchange::~Exchange() {
    if (expiryTimer) Clock::instance().cancel(expiryTimer);
}

void Exchange::start(std::optional<SteadyPoint> hardDeadline) {
    _schedule(hardDeadline ? *hardDeadline + kExpiryGrace : steadyNow() + kDefaultExpiry);
}

void Exchange::_schedule(SteadyPoint at) {
    expiryDue = at;
    // A later due time keeps the armed timer: it re-arms when it fires early.
    if (expiryTimer && expiryTimerAt <= at) return;
    if (expiryTimer) Clock::instance().cancel(expiryTimer);
    expiryTimerAt = at;
    std::weak_ptr<Exchange> weak = shared_from_this();
    expiryTimer = Clock::instance().schedule(std::max(at - steadyNow(), Micros(0)), nullptr, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->expiryTimer = 0;
        if (steadyNow() < self->expiryDue) {
            self->_schedule(self->expiryDue);
            return;
        }
        self->_expire();
    });
}

void Exchange::_extendTo(SteadyPoint newDeadline) {
    if (expired || ended) return;
    _schedule(newDeadline + kExpiryGrace);
}

void Exchange::_expire() {
    if (expired || ended) return;
    auto keep = shared_from_this();
    expired = true;
    if (!response) {
        if (abortSignal && !abortSignal->isCompleted()) abortSignal->complete(Unit{});
    } else if (relay && relay->hasListener()) {
        response->stream->cancel();
        if (!relay->isClosed()) {
            relay->addError(std::make_exception_ptr(
                TimeoutException(QStringLiteral("요청 기한 지남 — 본문 읽기 중단"))));
        }
    } else {
        if (!response->stream->isListenedTo()) response->stream->listen(nullptr, nullptr, nullptr);
        response->stream->cancel();
        if (relay) relay->close();
    }
    _end(false);
}

void Exchange::_end(bool reusableEnd) {
    if (ended) return;
    auto keep = shared_from_this();
    ended = true;
    if (expiryTimer) {
        Clock::instance().cancel(expiryTimer);
        expiryTimer = 0;
    }
    if (parkedSetup) parkedSetup->cancel();
    if (setupHandle && !setupHandle->settled) setupHandle->cancel();
    gate->_exchangeEnded(this, reusableEnd);
}

http::RequestPtr Exchange::withOurAbort(const http::RequestPtr& request) {
    wantsKeepAlive = request->persistentConnection;
    const auto type = request->type();
    ours = type == http::HttpRequest::Type::Plain || type == http::HttpRequest::Type::Abortable;
    if (!ours) return request;
    abortSignal = Signal::create();
    SignalPtr trigger = abortSignal;
    if (request->abortTrigger) {
        trigger = Signal::create();
        auto fire = [trigger](const Signal::Result&) { trigger->complete(Unit{}); };
        abortSignal->onComplete(fire);
        request->abortTrigger->onComplete(fire);
    }
    auto copy = http::copyRequest(*request);
    copy->maxRedirects = 5;
    copy->abortTrigger = trigger;
    return copy;
}

http::ResponsePtr Exchange::attach(const http::ResponsePtr& r) {
    auto self = shared_from_this();
    if (expired || ended) {
        if (!r->stream->isListenedTo()) r->stream->listen(nullptr, nullptr, nullptr);
        r->stream->cancel();
        _end(false);
        throw TimeoutException(QStringLiteral("요청 기한 지남 — 늦게 도착한 응답 정리"));
    }
    response = r;
    reusable = r->persistentConnection && wantsKeepAlive;
    relay = ByteStream::create();
    std::weak_ptr<Exchange> weak = self;
    ByteStream* relayRaw = relay.get();
    relay->onListen = [weak, relayRaw] {
        auto ex = weak.lock();
        if (!ex) return;
        ex->response->stream->listen(
            [relayRaw](const QByteArray& chunk) { relayRaw->add(chunk); },
            [weak, relayRaw](std::exception_ptr e) {
                if (auto ex2 = weak.lock()) ex2->_end(false);
                if (!relayRaw->isClosed()) relayRaw->addError(e);
            },
            [weak, relayRaw] {
                if (auto ex2 = weak.lock()) ex2->_end(ex2->reusable.value_or(false));
                if (!relayRaw->isClosed()) relayRaw->close();
            });
    };
    relay->onPause = [weak] {
        if (auto ex = weak.lock()) ex->response->stream->pause();
    };
    relay->onResume = [weak] {
        if (auto ex = weak.lock()) ex->response->stream->resume();
    };
    relay->onCancel = [weak] {
        if (auto ex = weak.lock()) {
            ex->_end(false);
            ex->response->stream->cancel();
        }
    };
    return http::withStream(*r, relay);
}

// ---------------------------------------------------------------------------
// Set-ups

void SetupHandle::deliver(http::SocketPtr s) {
    if (socket->isCompleted()) {
        s.reset();
        settle(false);
        return;
    }
    if (auto ex = exchange.lock()) ex->socketDelivered = true;
    socket->complete(std::move(s));
    settle(true);
}

void SetupHandle::settle(bool ok) {
    if (settled) return;
    auto keep = shared_from_this();
    settled = true;
    if (timer) {
        Clock::instance().cancel(timer);
        timer = 0;
    }
    gate->_setupSettled(this, ok);
}

void SetupHandle::cancel() {
    auto keep = shared_from_this();
    cancelled = true;
    if (!socket->isCompleted()) {
        socket->fail(std::make_exception_ptr(SocketException(QStringLiteral("연결 시도 취소"))));
    }
    if (connectionTask) connectionTask->cancel();
}

void ParkedSetup::_noteWait() {
    if (!waitClockStart) return;
    const qint64 ms = msSince(*waitClockStart);
    waitClockStart.reset();
    if (mark) {
        mark->storedQueueWaitMs += ms;
        mark->storedSetupWaitMs += ms;
        mark->parkedSince.reset();
    }
}

void ParkedSetup::start() {
    auto self = shared_from_this();
    _noteWait();
    if (mark) mark->parked = false;
    auto ex = exchange.lock();
    if (ex) ex->parkedSetup.reset();
    handle = gate->_beginSetup(ex, connect);
    handle->task.socket->onComplete([self](const Completer<http::SocketPtr>::Result& r) {
        if (r.index() == 1) {
            if (self->socket->isCompleted()) return;  // the socket is dropped (closed) here
            if (auto e = self->exchange.lock()) e->socketDelivered = true;
            self->socket->complete(std::get<1>(r));
        } else if (!self->socket->isCompleted()) {
            self->socket->fail(std::get<2>(r));
        }
    });
}

void ParkedSetup::cancel() {
    auto self = shared_from_this();
    if (handle) {
        handle->cancel();
        return;
    }
    if (cancelled) return;
    cancelled = true;
    _noteWait();
    auto& list = gate->parkedSetups;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    if (auto ex = exchange.lock()) ex->parkedSetup.reset();
    if (!socket->isCompleted()) {
        socket->fail(std::make_exception_ptr(SocketException(QStringLiteral("연결 시도 취소(수립 허가 대기 중)"))));
    }
    gate->_pump();
}

// ---------------------------------------------------------------------------
// HostGate

HostGate::HostGate() : _created(steadyNow()) {}

qint64 HostGate::clockMs() const { return msSince(_created); }

void HostGate::dropStaleTokens() {
    const qint64 now = clockMs();
    while (!idleTokens.empty() && now - idleTokens.front() >= kIdleTokenMaxAgeMs) idleTokens.pop_front();
}

qint64 HostGate::takeOldestToken() {
    const qint64 t = idleTokens.front();
    idleTokens.pop_front();
    return t;
}

int HostGate::_idle() {
    dropStaleTokens();
    return static_cast<int>(idleTokens.size());
}

int HostGate::_connections() {
    return setupsInFlight + static_cast<int>(parkedSetups.size()) + busyConnections + _idle() + setupAdmissions +
           reuseAdmissions;
}

bool HostGate::_canOpen() {
    return setupsInFlight + static_cast<int>(parkedSetups.size()) + setupAdmissions < kMaxNewConnections &&
           _connections() < kMaxConnections;
}

bool HostGate::passesCap(Kind kind) const {
    const int n = kindCounts[static_cast<int>(kind)];
    switch (kind) {
        case Kind::long_:
        case Kind::upload: return n < 2;
        case Kind::progressRead: return n < 3;
        case Kind::chatSync: return n < 3;
        case Kind::send:
        case Kind::normal: return true;
    }
    return true;
}

bool HostGate::_othersWaiting() const {
    for (int k = 0; k < kKindCount; ++k) {
        const Kind kind = static_cast<Kind>(k);
        if (kind != Kind::chatSync && waitingCount[k] > 0 && passesCap(kind)) return true;
    }
    return false;
}

bool HostGate::_kindOk(Kind kind) const {
    if (kind == Kind::chatSync && kindCounts[static_cast<int>(kind)] >= 3) return !_othersWaiting();
    return passesCap(kind);
}

bool HostGate::_idleExpectedSoon() const {
    for (const auto& ex : exchanges) {
        if (ex->ended || !ex->holdsConnection || !ex->wantsKeepAlive) continue;
        const bool stays = ex->response ? ex->reusable.value_or(false) : lastReuse;
        if (stays) return true;
    }
    return false;
}

Admission HostGate::_admit(Kind kind, bool setup, std::optional<qint64> idleTokenAt) {
    ++kindCount(kindCounts, kind);
    if (setup) {
        ++setupAdmissions;
    } else {
        ++reuseAdmissions;
    }
    return Admission{kind, setup, idleTokenAt};
}

std::optional<Admission> HostGate::tryAdmit(Kind kind) {
    // A request never overtakes a waiter that could go.
    for (int k = 0; k < kKindCount; ++k) {
        if (waitingCount[k] > 0 && _kindOk(static_cast<Kind>(k))) return std::nullopt;
    }
    if (!_kindOk(kind)) return std::nullopt;
    if (_idle() > 0) return _admit(kind, false, takeOldestToken());
    if (_canOpen()) return _admit(kind, true);
    return std::nullopt;
}

void HostGate::enqueue(const WaiterPtr& w) {
    waiters.push_back(w);
    w->position = std::prev(waiters.end());
    w->inQueue = true;
    ++waitingCount[static_cast<int>(w->kind)];
}

void HostGate::removeWaiter(const WaiterPtr& w) {
    if (!w->inQueue) return;
    w->inQueue = false;
    --waitingCount[static_cast<int>(w->kind)];
    waiters.erase(w->position);
}

void HostGate::giveUp(const WaiterPtr& w, std::exception_ptr error) {
    if (w->turn->isCompleted()) return;
    removeWaiter(w);
    w->turn->fail(std::move(error));
}

void HostGate::_wake(const WaiterPtr& w, Admission admission) {
    auto self = shared_from_this();
    postMicrotask([self, w, admission] {
        if (w->turn->isCompleted()) {
            self->cancelAdmission(admission);
        } else {
            w->turn->complete(admission);
        }
    });
}

QCoro::Task<Admission> HostGate::waitForTurn(SignalPtr abortTrigger, bool background, SignalPtr queueCancel,
                                             Kind kind, Micros wait, QUrl url) {
    auto self = shared_from_this();
    auto w = std::make_shared<Waiter>();
    w->kind = kind;
    w->background = background;
    w->queuedAt = steadyNow();
    w->turn = Completer<Admission>::create();
    enqueue(w);
    std::weak_ptr<HostGate> weakGate = self;
    std::weak_ptr<Waiter> weakWaiter = w;
    const Micros limit = std::max(wait, Micros(0));
    const TimerId timer = Clock::instance().schedule(limit, nullptr, [weakGate, weakWaiter, limit] {
        auto g = weakGate.lock();
        auto ww = weakWaiter.lock();
        if (g && ww) {
            g->giveUp(ww, std::make_exception_ptr(TimeoutException(QStringLiteral("호스트당 연결 대기 상한"), limit)));
        }
    });
    if (abortTrigger) {
        abortTrigger->onComplete([weakGate, weakWaiter, url](const Signal::Result&) {
            auto g = weakGate.lock();
            auto ww = weakWaiter.lock();
            if (g && ww) g->giveUp(ww, std::make_exception_ptr(http::RequestAbortedException(url)));
        });
    }
    if (queueCancel) {
        queueCancel->onComplete([weakGate, weakWaiter, url](const Signal::Result&) {
            auto g = weakGate.lock();
            auto ww = weakWaiter.lock();
            if (g && ww) g->giveUp(ww, std::make_exception_ptr(QueueCancelledException(url)));
        });
    }
    _pump();
    try {
        Admission a = co_await w->turn->wait();
        Clock::instance().cancel(timer);
        co_return a;
    } catch (...) {
        Clock::instance().cancel(timer);
        throw;
    }
}

void HostGate::cancelAdmission(const Admission& admission) {
    int& n = kindCount(kindCounts, admission.kind);
    n = std::max(0, n - 1);
    if (admission.setup) {
        --setupAdmissions;
    } else {
        --reuseAdmissions;
        if (admission.idleTokenAt) {
            idleTokens.insert(std::upper_bound(idleTokens.begin(), idleTokens.end(), *admission.idleTokenAt),
                              *admission.idleTokenAt);
        }
    }
    _pump();
}

ExchangePtr HostGate::dispatch(const Admission& admission, bool background, std::optional<SteadyPoint> deadline,
                               std::optional<SteadyPoint> hardDeadline) {
    if (admission.setup) {
        --setupAdmissions;
    } else {
        --reuseAdmissions;
    }
    auto ex = std::make_shared<Exchange>(shared_from_this(), admission.kind, background, deadline);
    ex->start(hardDeadline);
    exchanges.push_back(ex);
    return ex;
}

void HostGate::_exchangeEnded(Exchange* exchange, bool reusable) {
    auto it = std::find_if(exchanges.begin(), exchanges.end(), [&](const auto& e) { return e.get() == exchange; });
    ExchangePtr keep;
    if (it != exchanges.end()) {
        keep = *it;
        exchanges.erase(it);
    }
    int& n = kindCount(kindCounts, exchange->kind);
    n = std::max(0, n - 1);
    if (exchange->holdsConnection) {
        --busyConnections;
        lastReuse = reusable;
    }
    if (reusable) idleTokens.push_back(clockMs());
    _pump();
}

WaiterPtr HostGate::_pickNext() {
    const bool others = _othersWaiting();
    auto ok = [&](const WaiterPtr& w) {
        if (w->kind == Kind::chatSync && kindCounts[static_cast<int>(Kind::chatSync)] >= 3) return !others;
        return passesCap(w->kind);
    };
    // send passes every cap; chatSync next. Counts spare the scans when none wait.
    for (Kind first : {Kind::send, Kind::chatSync}) {
        if (waitingCount[static_cast<int>(first)] == 0) continue;
        for (const auto& w : waiters) {
            if (w->kind == first && ok(w)) return w;
        }
    }
    WaiterPtr firstCandidate, firstForeground, firstBackground;
    for (const auto& w : waiters) {
        if (!ok(w)) continue;
        if (!firstCandidate) firstCandidate = w;
        if (!w->background && !firstForeground) firstForeground = w;
        if (w->background && !firstBackground) firstBackground = w;
        if (firstForeground && (firstBackground || foregroundStreak < kForegroundStreakLimit)) break;
    }
    if (!firstCandidate) return nullptr;
    if (!firstForeground) {
        foregroundStreak = 0;
        return firstCandidate;
    }
    // The first background candidate is the oldest: if it has not waited long
    // enough, no background candidate has.
    if (foregroundStreak >= kForegroundStreakLimit && firstBackground &&
        steadyNow() - firstBackground->queuedAt >= kBackgroundOvertakeAge) {
        foregroundStreak = 0;
        return firstBackground;
    }
    ++foregroundStreak;
    return firstForeground;
}

WaiterPtr HostGate::_pickForSetup() {
    if (_idleExpectedSoon()) {
        WaiterPtr lastForeground;
        for (const auto& w : waiters) {
            if (w->kind == Kind::send || w->kind == Kind::chatSync || !_kindOk(w->kind)) continue;
            if (w->background) return w;
            lastForeground = w;
        }
        if (lastForeground) return lastForeground;
    }
    return _pickNext();
}

void HostGate::_pump() {
    auto keep = shared_from_this();
    for (;;) {
        dropStaleTokens();
        if (!idleTokens.empty()) {
            if (auto ex = _migratable(Kind::send)) {
                _migrate(ex);
                continue;
            }
            WaiterPtr send;
            if (waitingCount[static_cast<int>(Kind::send)] > 0) {
                for (const auto& w : waiters) {
                    if (w->kind == Kind::send) {
                        send = w;
                        break;
                    }
                }
            }
            if (send) {
                removeWaiter(send);
                _wake(send, _admit(Kind::send, false, takeOldestToken()));
                continue;
            }
            if (auto ex = _migratable(Kind::chatSync)) {
                _migrate(ex);
                continue;
            }
            if (auto w = _pickNext()) {
                removeWaiter(w);
                _wake(w, _admit(w->kind, false, takeOldestToken()));
                continue;
            }
            if (auto ex = _migratable(Kind::normal)) {
                _migrate(ex);
                continue;
            }
        }
        if (setupsInFlight + static_cast<int>(parkedSetups.size()) + setupAdmissions >= kMaxNewConnections ||
            _connections() >= kMaxConnections) {
            return;
        }
        auto w = _pickForSetup();
        if (!w) return;
        removeWaiter(w);
        _wake(w, _admit(w->kind, true));
    }
}

http::ConnectionTask HostGate::openSetup(const ExchangePtr& exchange, const ConnectionMarkPtr& mark,
                                         std::function<http::ConnectionTask()> connect) {
    ExchangePtr ex = exchange && exchange->gate.get() == this && !exchange->ended ? exchange : nullptr;
    if (ex) ex->openedSetup = true;
    if (setupsInFlight < kMaxNewConnections) return _beginSetup(ex, std::move(connect))->task;
    auto parked = std::make_shared<ParkedSetup>();
    parked->gate = shared_from_this();
    parked->exchange = ex;
    parked->mark = mark;
    parked->connect = std::move(connect);
    parked->waitClockStart = steadyNow();
    if (mark) {
        mark->parked = true;
        mark->parkedSince = steadyNow();
    }
    parkedSetups.push_back(parked);
    if (ex) ex->parkedSetup = parked;
    http::ConnectionTask task;
    task.socket = parked->socket;
    std::weak_ptr<ParkedSetup> weak = parked;
    task.cancel = [weak] {
        if (auto p = weak.lock()) p->cancel();
    };
    return task;
}

SetupHandlePtr HostGate::_beginSetup(const ExchangePtr& exchange, std::function<http::ConnectionTask()> connect) {
    ++setupsInFlight;
    auto h = std::make_shared<SetupHandle>();
    h->gate = shared_from_this();
    h->exchange = exchange;
    if (exchange) exchange->setupHandle = h;
    std::weak_ptr<SetupHandle> weak = h;
    h->timer = Clock::instance().schedule(kSetupLimit, nullptr, [weak] {
        if (auto handle = weak.lock()) {
            handle->timer = 0;
            if (!handle->socket->isCompleted()) handle->cancel();
            handle->settle(false);
        }
    });
    http::ConnectionTask ct;
    try {
        ct = connect();
    } catch (...) {
        ct = http::ConnectionTask::failed(std::current_exception());
    }
    h->connectionTask = ct;
    ct.socket->onComplete([h](const Completer<http::SocketPtr>::Result& r) {
        if (r.index() == 1) {
            h->deliver(std::get<1>(r));
        } else {
            if (!h->socket->isCompleted()) h->socket->fail(std::get<2>(r));
            h->settle(false);
        }
    });
    if (h->cancelled) ct.cancel();
    h->task.socket = h->socket;
    h->task.cancel = [weak] {
        if (auto handle = weak.lock()) handle->cancel();
    };
    return h;
}

void HostGate::_setupSettled(SetupHandle* handle, bool ok) {
    auto keep = shared_from_this();
    --setupsInFlight;
    auto ex = handle->exchange.lock();
    if (ok && ex && !ex->ended && !ex->holdsConnection) {
        ex->holdsConnection = true;
        ++busyConnections;
    }
    while (!parkedSetups.empty() && setupsInFlight < kMaxNewConnections) {
        auto p = parkedSetups.front();
        parkedSetups.pop_front();
        p->start();
    }
    _pump();
}

ExchangePtr HostGate::_migratable(Kind kind) const {
    const SteadyPoint now = steadyNow();
    for (const auto& ex : exchanges) {
        if (ex->ended || ex->migration) continue;
        if (!ex->ours || ex->background) continue;
        if (ex->holdsConnection || ex->socketDelivered) continue;
        if (ex->kind != kind) continue;
        const bool waitingOwn =
            ex->parkedSetup || (ex->setupHandle && !ex->setupHandle->settled && !ex->setupHandle->cancelled);
        if (!waitingOwn) continue;
        if (ex->deadline && *ex->deadline - now < kMigrationMinLeft) continue;
        return ex;
    }
    return nullptr;
}

void HostGate::_migrate(const ExchangePtr& exchange) {
    exchange->migration = _admit(exchange->kind, false, takeOldestToken());
    postMicrotask([exchange] {
        if (exchange->parkedSetup) {
            exchange->parkedSetup->cancel();
        } else if (exchange->setupHandle && !exchange->setupHandle->settled && !exchange->setupHandle->cancelled) {
            exchange->setupHandle->cancel();
        }
    });
}

}  // namespace detail
}  // namespace korv

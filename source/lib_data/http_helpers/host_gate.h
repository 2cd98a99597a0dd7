#pragma once
// The per-target gate of the shared pool: who may go now, on an idle
// connection or a new one; the queue; caps per kind; connection set-ups with
// their own cap, parking and migration to a freed idle connection; and the
// exchange that follows one dispatched request until its body ends.
#include <array>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

#include <QUrl>
#include <qcoro/qcorotask.h>

#include "lib_data/http_helpers/request_context.h"
#include "platform/http_client.h"
#include "platform/net_errors.h"

namespace korv {

// A request cancelled while it waited in a gate queue; nothing was sent.
class QueueCancelledException : public NetError {
public:
    explicit QueueCancelledException(const QUrl& url)
        : NetError(QStringLiteral("줄에서 취소됨(보내지 않음) ") + url.path()), url(url) {}
    QString typeName() const override { return QStringLiteral("QueueCancelledException"); }
    QUrl url;
};

namespace detail {

enum class Kind { send, chatSync, normal, long_, upload, progressRead };
inline constexpr int kKindCount = 6;

struct Admission {
    Kind kind = Kind::normal;
    bool setup = false;
    std::optional<qint64> idleTokenAt;
};

struct Waiter {
    Kind kind = Kind::normal;
    bool background = false;
    SteadyPoint queuedAt;
    std::shared_ptr<Completer<Admission>> turn;
    // Its place in the queue while queued.
    bool inQueue = false;
    std::list<std::shared_ptr<Waiter>>::iterator position;
};
using WaiterPtr = std::shared_ptr<Waiter>;

class HostGate;
class SetupHandle;
class ParkedSetup;

class Exchange : public std::enable_shared_from_this<Exchange> {
public:
    Exchange(std::shared_ptr<HostGate> gate, Kind kind, bool background, std::optional<SteadyPoint> deadline);
    ~Exchange();
    // Arms the expiry; called once after construction.
    void start(std::optional<SteadyPoint> hardDeadline);

    std::shared_ptr<HostGate> gate;
    Kind kind;
    bool openedSetup = false;
    bool holdsConnection = false;
    bool ended = false;
    bool wantsKeepAlive = true;
    std::optional<bool> reusable;
    std::optional<SteadyPoint> deadline;
    bool background = false;
    bool ours = false;
    bool socketDelivered = false;
    std::optional<Admission> migration;
    std::shared_ptr<SetupHandle> setupHandle;
    std::shared_ptr<ParkedSetup> parkedSetup;
    TimerId expiryTimer = 0;
    SteadyPoint expiryDue;    // when _expire is due
    SteadyPoint expiryTimerAt;  // when the armed timer fires (never later than due)
    bool expired = false;
    SignalPtr abortSignal;
    http::ResponsePtr response;
    ByteStreamPtr relay;

    http::RequestPtr withOurAbort(const http::RequestPtr& request);
    // The response handed to the caller; throws for a late head.
    http::ResponsePtr attach(const http::ResponsePtr& response);
    void fail() { _end(false); }
    void _schedule(SteadyPoint at);
    void _extendTo(SteadyPoint newDeadline);
    void _expire();
    void _end(bool reusableEnd);
};
using ExchangePtr = std::shared_ptr<Exchange>;

class SetupHandle : public std::enable_shared_from_this<SetupHandle> {
public:
    std::shared_ptr<HostGate> gate;
    std::weak_ptr<Exchange> exchange;
    http::ConnectionTask task;
    std::optional<http::ConnectionTask> connectionTask;
    bool cancelled = false;
    bool settled = false;
    TimerId timer = 0;
    std::shared_ptr<Completer<http::SocketPtr>> socket = Completer<http::SocketPtr>::create();

    void deliver(http::SocketPtr s);
    void settle(bool ok);
    void cancel();
};
using SetupHandlePtr = std::shared_ptr<SetupHandle>;

class ParkedSetup : public std::enable_shared_from_this<ParkedSetup> {
public:
    std::shared_ptr<HostGate> gate;
    std::weak_ptr<Exchange> exchange;
    ConnectionMarkPtr mark;
    std::function<http::ConnectionTask()> connect;
    std::shared_ptr<Completer<http::SocketPtr>> socket = Completer<http::SocketPtr>::create();
    std::optional<SteadyPoint> waitClockStart;  // runs while set
    SetupHandlePtr handle;
    bool cancelled = false;

    void start();
    void cancel();
    void _noteWait();
};
using ParkedSetupPtr = std::shared_ptr<ParkedSetup>;

class HostGate : public std::enable_shared_from_this<HostGate> {
public:
    static constexpr int kMaxNewConnections = 3;
    static constexpr int kMaxConnections = 10;
    static constexpr qint64 kIdleTokenMaxAgeMs = 59'700;
    static constexpr int kForegroundStreakLimit = 3;
    static constexpr Micros kBackgroundOvertakeAge{3'000'000};
    static constexpr Micros kSetupLimit{30'000'000};

    static std::shared_ptr<HostGate> create() { return std::shared_ptr<HostGate>(new HostGate()); }

    int setupsInFlight = 0;
    std::deque<ParkedSetupPtr> parkedSetups;
    int busyConnections = 0;
    int setupAdmissions = 0;
    int reuseAdmissions = 0;
    std::array<int, kKindCount> kindCounts{};
    std::deque<qint64> idleTokens;  // ascending
    std::list<WaiterPtr> waiters;  // queue order; add with enqueue()
    std::array<int, kKindCount> waitingCount{};
    std::vector<ExchangePtr> exchanges;
    int foregroundStreak = 0;
    bool lastReuse = true;

    std::optional<Admission> tryAdmit(Kind kind);
    QCoro::Task<Admission> waitForTurn(SignalPtr abortTrigger, bool background, SignalPtr queueCancel, Kind kind,
                                       Micros wait, QUrl url);
    void cancelAdmission(const Admission& admission);
    ExchangePtr dispatch(const Admission& admission, bool background, std::optional<SteadyPoint> deadline,
                         std::optional<SteadyPoint> hardDeadline);
    void _exchangeEnded(Exchange* exchange, bool reusable);
    void _pump();
    void enqueue(const WaiterPtr& waiter);

    // Connection set-ups.
    http::ConnectionTask openSetup(const ExchangePtr& exchange, const ConnectionMarkPtr& mark,
                                   std::function<http::ConnectionTask()> connect);
    SetupHandlePtr _beginSetup(const ExchangePtr& exchange, std::function<http::ConnectionTask()> connect);
    void _setupSettled(SetupHandle* handle, bool ok);
    ExchangePtr _migratable(Kind kind) const;
    void _migrate(const ExchangePtr& exchange);

    // Views.
    int _idle();
    int _connections();
    bool _canOpen();
    bool _kindOk(Kind kind) const;
    bool _othersWaiting() const;
    bool _idleExpectedSoon() const;

    qint64 clockMs() const;
    Admission _admit(Kind kind, bool setup, std::optional<qint64> idleTokenAt = std::nullopt);

private:
    HostGate();
    bool passesCap(Kind kind) const;
    void dropStaleTokens();
    qint64 takeOldestToken();
    WaiterPtr _pickNext();
    WaiterPtr _pickForSetup();
    void removeWaiter(const WaiterPtr& w);
    void _wake(const WaiterPtr& w, Admission admission);
    void giveUp(const WaiterPtr& w, std::exception_ptr error);

    SteadyPoint _created;
};
using HostGatePtr = std::shared_ptr<HostGate>;

int& kindCount(std::array<int, kKindCount>& counts, Kind kind);

}  // namespace detail
}  // namespace korv

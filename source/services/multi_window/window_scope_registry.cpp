#include "services/multi_window/window_scope_registry.h"

#include <chrono>
#include <map>
#include <memory>

#include <QObject>
#include <qcoro/qcorosignal.h>

#include "common/debug_log.h"
#include "common/korv_clock.h"

namespace {

struct Ticket {
    WindowScope scope;
    QString windowId;
    WindowInvalidationCallback callback;
    bool closeOnGroupSwitch = false;
};

struct Registry {
    std::map<int, Ticket> tickets;
    int nextId = 1;
    WindowInvalidationCallback defaultCloser;
};

Registry& registry() {
    static Registry r;
    return r;
}

bool memberMatches(const std::optional<QString>& wanted, const std::optional<QString>& actual) {
    return !wanted || (actual && *wanted == *actual);
}

bool matches(const WindowScopeMatch& match, const WindowScope& scope) {
    return memberMatches(match.account, scope.account) && memberMatches(match.group, scope.group) &&
           memberMatches(match.room, scope.room) && memberMatches(match.box, scope.box);
}

// Counts the callbacks still running and signals when none is left.
class Countdown : public QObject {
    Q_OBJECT
public:
    explicit Countdown(int pending) : _pending(pending) {}
    void done() {
        if (--_pending == 0) Q_EMIT finished();
    }
    bool isFinished() const { return _pending <= 0; }

Q_SIGNALS:
    void finished();

private:
    int _pending;
};

// Runs one callback; whichever of the callback and its 1 s limit ends first
// counts the window as done.
QCoro::Task<void> runCallback(WindowInvalidationCallback callback, QString windowId, WindowCloseReason reason,
                              std::shared_ptr<Countdown> countdown) {
    auto counted = std::make_shared<bool>(false);
    auto finish = [countdown, counted] {
        if (*counted) return;
        *counted = true;
        countdown->done();
    };
    const korv::TimerId timer =
        korv::Clock::instance().schedule(std::chrono::seconds(1), countdown.get(), [finish, windowId] {
            qaivDebugAUXWINDOW(QStringLiteral("[WindowScope] 창 닫기 시간 초과: ") + windowId);
            finish();
        });
    try {
        co_await callback(windowId, reason);
    } catch (const std::exception& e) {
        qaivDebugAUXWINDOW(QStringLiteral("[WindowScope] 창 닫기 실패: ") + windowId + QStringLiteral(" ") +
                           QString::fromUtf8(e.what()));
    } catch (...) {
        qaivDebugAUXWINDOW(QStringLiteral("[WindowScope] 창 닫기 실패: ") + windowId);
    }
    korv::Clock::instance().cancel(timer);
    finish();
}

}  // namespace

QString windowCloseReasonName(WindowCloseReason reason) {
    switch (reason) {
    case WindowCloseReason::logout:
        return QStringLiteral("logout");
    case WindowCloseReason::groupSwitch:
        return QStringLiteral("groupSwitch");
    case WindowCloseReason::roomDeleted:
        return QStringLiteral("roomDeleted");
    case WindowCloseReason::roomLeave:
        return QStringLiteral("roomLeave");
    case WindowCloseReason::boxDeleted:
        return QStringLiteral("boxDeleted");
    case WindowCloseReason::roomKick:
        return QStringLiteral("roomKick");
    case WindowCloseReason::accountChanged:
        return QStringLiteral("accountChanged");
    }
    return QString();
}

int WindowScopeRegistry::open(const WindowScope& scope, const QString& windowId,
                              WindowInvalidationCallback onInvalidate, bool closeOnGroupSwitch) {
    auto& r = registry();
    const int id = r.nextId++;
    r.tickets.emplace(id, Ticket{scope, windowId, std::move(onInvalidate), closeOnGroupSwitch});
    return id;
}

void WindowScopeRegistry::close(int ticketId) { registry().tickets.erase(ticketId); }

int WindowScopeRegistry::liveTicketCount() { return static_cast<int>(registry().tickets.size()); }

void WindowScopeRegistry::setDefaultCloser(WindowInvalidationCallback closer) {
    registry().defaultCloser = std::move(closer);
}

QCoro::Task<int> WindowScopeRegistry::invalidate(WindowScopeMatch match, WindowCloseReason reason) {
    auto& r = registry();
    std::vector<Ticket> revoked;
    for (auto it = r.tickets.begin(); it != r.tickets.end();) {
        const bool eligible = reason != WindowCloseReason::groupSwitch || it->second.closeOnGroupSwitch;
        if (eligible && matches(match, it->second.scope)) {
            revoked.push_back(std::move(it->second));
            it = r.tickets.erase(it);
        } else {
            ++it;
        }
    }
    qaivDebugAUXWINDOW(QStringLiteral("[WindowScope] invalidate ") + windowCloseReasonName(reason) +
                       QStringLiteral(" revoked=") + QString::number(revoked.size()));

    std::vector<std::pair<WindowInvalidationCallback, QString>> calls;
    for (auto& ticket : revoked) {
        if (ticket.windowId.isEmpty()) continue;
        auto callback = ticket.callback ? ticket.callback : r.defaultCloser;
        if (callback) calls.emplace_back(std::move(callback), ticket.windowId);
    }
    if (!calls.empty()) {
        auto countdown = std::make_shared<Countdown>(static_cast<int>(calls.size()));
        for (auto& [callback, windowId] : calls) runCallback(callback, windowId, reason, countdown);
        if (!countdown->isFinished()) co_await qCoro(countdown.get(), &Countdown::finished);
    }
    co_return static_cast<int>(revoked.size());
}

#include "window_scope_registry.moc"

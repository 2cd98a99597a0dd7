#include "services/multi_window/window_scope_registry.h"

#include <chrono>
#include <map>
#include <stdexcept>
#include <vector>

#include <QObject>
#include <openssl/rand.h>
#include <qcoro/qcorosignal.h>

#include "common/korv_clock.h"

namespace window_scope_detail {

struct Registry {
    // Insertion order matters to issue and invalidate: a vector of tokens
    // beside the map keeps it.
    std::map<QString, WindowTicketPtr> byToken;
    std::vector<QString> order;
    qint64 attachCounter = 0;
    WindowInvalidationCallback closer;
    std::function<void(const QString&)> log;

    QList<WindowTicketPtr> inOrder() const {
        QList<WindowTicketPtr> out;
        for (const QString& token : order) {
            auto it = byToken.find(token);
            if (it != byToken.end()) out.append(it->second);
        }
        return out;
    }
    void remove(const QString& token) {
        byToken.erase(token);
        std::erase(order, token);
    }
    bool holds(const WindowTicketPtr& ticket) const {
        auto it = byToken.find(ticket->token);
        return it != byToken.end() && it->second == ticket;
    }
    void write(const QString& line) const {
        if (log) log(line);
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

bool optionalMatches(const std::optional<QString>& wanted, const std::optional<QString>& actual) {
    return !wanted || wanted == actual;
}

QString printable(const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); }

QString newToken() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no secure random numbers");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
}

// Counts the closes still running and signals when none is left.
class CloseCountdown : public QObject {
    Q_OBJECT
public:
    explicit CloseCountdown(int pending) : _pending(pending) {}
    void done() {
        if (--_pending == 0) Q_EMIT finished();
    }
    bool isFinished() const { return _pending <= 0; }

Q_SIGNALS:
    void finished();

private:
    int _pending;
};

// Whichever of the close and its 1 s limit ends first counts the window done.
QCoro::Task<void> runClose(WindowInvalidationCallback callback, int windowId, WindowCloseReason reason,
                           std::shared_ptr<CloseCountdown> countdown) {
    auto counted = std::make_shared<bool>(false);
    auto finish = [countdown, counted] {
        if (*counted) return;
        *counted = true;
        countdown->done();
    };
    const korv::TimerId timer =
        korv::Clock::instance().schedule(std::chrono::seconds(1), countdown.get(), [finish, windowId] {
            registry().write(QStringLiteral("창 닫기 실패·지연 id=") + QString::number(windowId) +
                             QStringLiteral(" TimeoutException"));
            finish();
        });
    try {
        co_await callback(windowId, reason);
    } catch (const std::exception& e) {
        registry().write(QStringLiteral("창 닫기 실패·지연 id=") + QString::number(windowId) + QLatin1Char(' ') +
                         QString::fromUtf8(typeid(e).name()));
    }
    korv::Clock::instance().cancel(timer);
    finish();
}

}  // namespace window_scope_detail

using namespace window_scope_detail;

QString windowCloseReasonName(WindowCloseReason reason) {
    switch (reason) {
        case WindowCloseReason::accountSwitch: return QStringLiteral("accountSwitch");
        case WindowCloseReason::boxDeleted: return QStringLiteral("boxDeleted");
        case WindowCloseReason::groupLeave: return QStringLiteral("groupLeave");
        case WindowCloseReason::groupSwitch: return QStringLiteral("groupSwitch");
        case WindowCloseReason::logout: return QStringLiteral("logout");
        case WindowCloseReason::ownerClosed: return QStringLiteral("ownerClosed");
        case WindowCloseReason::roomDeleted: return QStringLiteral("roomDeleted");
        case WindowCloseReason::roomKick: return QStringLiteral("roomKick");
        case WindowCloseReason::roomLeave: return QStringLiteral("roomLeave");
    }
    return QString();
}

bool WindowScopeMatch::matches(const WindowScope& scope) const {
    return (!account || *account == scope.account) && optionalMatches(group, scope.group) &&
           optionalMatches(room, scope.room) && optionalMatches(box, scope.box);
}

QString WindowScopeMatch::toString() const {
    return QStringLiteral("match(account=") + (account ? QStringLiteral("true") : QStringLiteral("false")) +
           QStringLiteral(", group=") + printable(group) + QStringLiteral(", room=") + printable(room) +
           QStringLiteral(", box=") + printable(box) + QLatin1Char(')');
}

WindowTicketPtr WindowScopeRegistry::issue(const QString& identity, const QString& tool, const WindowScope& scope,
                                           IssueOptions options) {
    if (scope.account.isEmpty() || scope.account == QLatin1String("0")) throw std::invalid_argument("scope.account");
    auto& r = registry();
    for (const auto& ticket : r.inOrder()) {
        if (!ticket->revoked && ticket->identity == identity && ticket->tool == tool && ticket->scope == scope)
            return ticket;
    }
    auto ticket = std::make_shared<WindowTicket>();
    ticket->tool = tool;
    ticket->identity = identity;
    ticket->scope = scope;
    ticket->token = newToken();
    ticket->onInvalidate = std::move(options.onInvalidate);
    ticket->receivesToolPush = options.receivesToolPush;
    ticket->closeOnGroupSwitch = options.closeOnGroupSwitch;
    r.byToken.emplace(ticket->token, ticket);
    r.order.push_back(ticket->token);
    return ticket;
}

bool WindowScopeRegistry::attach(const WindowTicketPtr& ticket, int windowId) {
    auto& r = registry();
    if (!ticket || ticket->revoked || !r.holds(ticket)) return false;
    ticket->windowId = windowId;
    ticket->attachSequence = ++r.attachCounter;
    return true;
}

void WindowScopeRegistry::discard(const WindowTicketPtr& ticket) {
    auto& r = registry();
    if (!ticket || !r.holds(ticket)) return;
    ticket->revoked = true;
    r.remove(ticket->token);
}

bool WindowScopeRegistry::isLive(const WindowTicketPtr& ticket) {
    return ticket && !ticket->revoked && registry().holds(ticket);
}

QList<WindowTicketPtr> WindowScopeRegistry::active(const WindowScopeMatch& match) {
    QList<WindowTicketPtr> out;
    for (const auto& ticket : registry().inOrder()) {
        if (!ticket->revoked && ticket->windowId && match.matches(ticket->scope)) out.append(ticket);
    }
    return out;
}

WindowTicketPtr WindowScopeRegistry::authorize(const QString& account, int windowId, const QString& token) {
    if (token.isEmpty()) return nullptr;
    auto& r = registry();
    auto it = r.byToken.find(token);
    if (it == r.byToken.end()) return nullptr;
    const WindowTicketPtr& ticket = it->second;
    if (ticket->revoked || !ticket->windowId || *ticket->windowId != windowId) return nullptr;
    if (account.isEmpty() || account == QLatin1String("0") || ticket->scope.account != account) return nullptr;
    return ticket;
}

QString WindowScopeRegistry::refusalCode(const QString& token) {
    auto& r = registry();
    auto it = token.isEmpty() ? r.byToken.end() : r.byToken.find(token);
    if (it != r.byToken.end() && !it->second->revoked && !it->second->windowId)
        return QStringLiteral("window_not_bound");
    return QStringLiteral("window_not_authorized");
}

QCoro::Task<int> WindowScopeRegistry::invalidate(WindowScopeMatch match, WindowCloseReason reason) {
    auto& r = registry();
    std::vector<WindowTicketPtr> revoked;
    for (const auto& ticket : r.inOrder()) {
        if (ticket->revoked || !match.matches(ticket->scope)) continue;
        if (reason == WindowCloseReason::groupSwitch && !ticket->closeOnGroupSwitch) continue;
        revoked.push_back(ticket);
    }
    // Every ticket is dead before the first await, so no request is answered
    // for them while their windows close.
    for (const auto& ticket : revoked) {
        ticket->revoked = true;
        ticket->closeReason = reason;
        r.remove(ticket->token);
    }
    if (revoked.empty()) co_return 0;
    r.write(QStringLiteral("창 무효화 ") + windowCloseReasonName(reason) + QLatin1Char(' ') + match.toString() +
            QStringLiteral(" 수=") + QString::number(revoked.size()));

    std::vector<std::pair<WindowInvalidationCallback, int>> closes;
    for (const auto& ticket : revoked) {
        if (!ticket->windowId) continue;
        auto callback = ticket->onInvalidate ? ticket->onInvalidate : r.closer;
        if (callback) closes.emplace_back(std::move(callback), *ticket->windowId);
    }
    if (!closes.empty()) {
        auto countdown = std::make_shared<CloseCountdown>(static_cast<int>(closes.size()));
        for (auto& [callback, windowId] : closes) runClose(callback, windowId, reason, countdown);
        if (!countdown->isFinished()) co_await qCoro(countdown.get(), &CloseCountdown::finished);
    }
    co_return static_cast<int>(revoked.size());
}

qint64 WindowScopeRegistry::attachCounter() { return registry().attachCounter; }

QCoro::Task<void> WindowScopeRegistry::pruneLive(std::function<QCoro::Task<QList<int>>()> windowLister) {
    const qint64 counter = attachCounter();
    const QList<int> ids = co_await windowLister();
    prune(QSet<int>(ids.begin(), ids.end()), counter);
}

void WindowScopeRegistry::prune(const QSet<int>& liveWindowIds, qint64 attachCounterValue) {
    auto& r = registry();
    for (const auto& ticket : r.inOrder()) {
        if (ticket->windowId && !liveWindowIds.contains(*ticket->windowId) &&
            ticket->attachSequence <= attachCounterValue)
            r.remove(ticket->token);
    }
}

void WindowScopeRegistry::setCloser(WindowInvalidationCallback closer) { registry().closer = std::move(closer); }

WindowInvalidationCallback WindowScopeRegistry::closer() { return registry().closer; }

void WindowScopeRegistry::setLog(std::function<void(const QString&)> log) { registry().log = std::move(log); }

void WindowScopeRegistry::resetForTesting() {
    auto& r = registry();
    r.byToken.clear();
    r.order.clear();
}

#include "window_scope_registry.moc"

#pragma once
// Window tickets: the main window grants every further window that may act on
// the signed-in user's data a ticket bound to a scope (account, group, room,
// box) and carrying a random token. Requests from that window are answered
// only while its ticket is live, bound to that very window and of the
// signed-in account. When a scope goes away (logout, room deleted, group
// left, ...) the matching tickets are revoked and their windows closed.
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

enum class WindowCloseReason {
    accountSwitch,
    boxDeleted,
    groupLeave,
    groupSwitch,
    logout,
    ownerClosed,
    roomDeleted,
    roomKick,
    roomLeave,
};

QString windowCloseReasonName(WindowCloseReason reason);

// What a window shows. The account is always set in an issued ticket.
struct WindowScope {
    QString account;
    std::optional<QString> group;
    std::optional<QString> room;
    std::optional<QString> box;
    bool operator==(const WindowScope&) const = default;
};

// A scope matches when every member given here equals the scope's member;
// the empty pattern matches every scope.
struct WindowScopeMatch {
    std::optional<QString> account;
    std::optional<QString> group;
    std::optional<QString> room;
    std::optional<QString> box;

    bool matches(const WindowScope& scope) const;
    // For logs: the account only as whether it is set.
    QString toString() const;
};

// Called with the window id and the reason when a bound ticket is revoked.
using WindowInvalidationCallback = std::function<QCoro::Task<void>(int windowId, WindowCloseReason)>;

struct WindowTicket {
    QString tool;
    QString identity;
    WindowScope scope;
    QString token;
    WindowInvalidationCallback onInvalidate;
    bool receivesToolPush = true;
    bool closeOnGroupSwitch = true;
    std::optional<int> windowId;
    qint64 attachSequence = 0;
    bool revoked = false;
    std::optional<WindowCloseReason> closeReason;
};
using WindowTicketPtr = std::shared_ptr<WindowTicket>;

struct WindowTicketOptions {
    bool closeOnGroupSwitch = true;
    WindowInvalidationCallback onInvalidate;
    bool receivesToolPush = true;
};

class WindowScopeRegistry {
public:
    using IssueOptions = WindowTicketOptions;

    // The live ticket for the same (identity, tool, scope), else a new one.
    // Throws std::invalid_argument("scope.account") without a real account.
    static WindowTicketPtr issue(const QString& identity, const QString& tool, const WindowScope& scope,
                                 IssueOptions options = {});
    static bool attach(const WindowTicketPtr& ticket, int windowId);
    static void discard(const WindowTicketPtr& ticket);
    static bool isLive(const WindowTicketPtr& ticket);
    static QList<WindowTicketPtr> active(const WindowScopeMatch& match);
    // The ticket that lets window `windowId` act for `account`, or null.
    static WindowTicketPtr authorize(const QString& account, int windowId, const QString& token);
    // "window_not_bound" or "window_not_authorized".
    static QString refusalCode(const QString& token);

    // Revokes every live ticket matching (for groupSwitch only those issued
    // with closeOnGroupSwitch) before anything is awaited, then closes each
    // bound one's window, all at once, each given at most 1 s.
    static QCoro::Task<int> invalidate(WindowScopeMatch match, WindowCloseReason reason);

    // Forgets bound tickets whose windows the host no longer lists; tickets
    // bound while the listing was awaited survive. A listing failure passes.
    static QCoro::Task<void> pruneLive(std::function<QCoro::Task<QList<int>>()> windowLister);
    static void prune(const QSet<int>& liveWindowIds, qint64 attachCounterValue);
    static qint64 attachCounter();

    // Closes a window whose ticket has no callback of its own.
    static void setCloser(WindowInvalidationCallback closer);
    static WindowInvalidationCallback closer();
    static void setLog(std::function<void(const QString&)> log);

    static void resetForTesting();
};

#pragma once
// Window tickets: every open sub-window is registered with the scope it shows
// (account, group, room, box). When a scope goes away (room deleted, group
// switched, logout) the matching windows are told to close.
#include <functional>
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

enum class WindowCloseReason { logout, groupSwitch, roomDeleted, roomLeave, boxDeleted, accountChanged, roomKick };

QString windowCloseReasonName(WindowCloseReason reason);

// What a window shows; members left empty are not part of the scope.
struct WindowScope {
    std::optional<QString> account;
    std::optional<QString> group;
    std::optional<QString> room;
    std::optional<QString> box;
};

// A ticket matches when every member given here equals the ticket's member.
using WindowScopeMatch = WindowScope;

// Called with the window id and the reason when a ticket is revoked.
using WindowInvalidationCallback = std::function<QCoro::Task<void>(const QString& windowId, WindowCloseReason)>;

class WindowScopeRegistry {
public:
    // Registers a ticket and returns its id. A ticket without a window id is
    // revoked without a callback.
    static int open(const WindowScope& scope, const QString& windowId = QString(),
                    WindowInvalidationCallback onInvalidate = {}, bool closeOnGroupSwitch = false);
    // Removes a ticket whose window closed on its own.
    static void close(int ticketId);
    static int liveTicketCount();

    // Revokes every live ticket matching the scope (for groupSwitch only those
    // opened with closeOnGroupSwitch), then calls each revoked window's
    // callback (or the default closer), in parallel, each given at most 1 s.
    // Completes when all have finished; answers the number revoked.
    static QCoro::Task<int> invalidate(WindowScopeMatch match, WindowCloseReason reason);

    // The closer used for tickets opened without a callback.
    static void setDefaultCloser(WindowInvalidationCallback closer);
};

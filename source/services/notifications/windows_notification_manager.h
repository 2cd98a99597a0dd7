#pragma once
// The desktop toasts of chat-style notifications: at most one toast per room
// key, no second toast for a message already shown, none for the room on
// screen, a room's toasts closed when it is read, a toast swapped for its
// masked text, and a click that brings the main window forward and opens
// what the toast is about.
#include <functional>
#include <optional>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "platform/desktop_toast_service.h"

class WindowsNotificationManager : public QObject {
    Q_OBJECT
public:
    static WindowsNotificationManager& instance();

    // The toast service (not owned); none: toasts are only logged.
    void setToastService(korv::DesktopToastService* service);
    korv::DesktopToastService* toastService() const { return _service.data(); }
    // Brings the main window to the front; installed by the app shell.
    void setForegroundRaiser(std::function<void()> raise) { _raise = std::move(raise); }
    // Whether the application is in front (tests replace it).
    void setAppActiveCheck(std::function<bool()> active) { _appActive = std::move(active); }

    QCoro::Task<void> showNotification(QString body, korv::Json payload, QString groupCode, QString msgCode,
                                       QString roomCode, QString title);
    QCoro::Task<void> closeNotificationForRoom(QString groupCode, QString roomCode);
    QCoro::Task<void> closeAllNotificationsForRoomCode(QString roomCode,
                                                       std::optional<QString> notificationType = std::nullopt);
    QCoro::Task<void> closeAllNotifications();
    QCoro::Task<void> replaceWithMasked(QString maskedText, QString msgCode, QString roomCode);
    bool isUserInRoom(const QString& groupCode, const QString& roomCode);

    // The key of a toast: "m_<group>_<room>". Notifications without a room
    // (box responses, board comments) get a key of their own per target and
    // message, so a second one is shown rather than taken for the first.
    static QString toastKey(const QString& groupCode, const QString& roomCode, const korv::Json& payload);

    // Bookkeeping, for the stale cleanup's count and for tests.
    int trackedCount() const { return _tracked.size(); }
    QStringList trackedKeys() const { return _order; }
    std::optional<QString> lastShownMessage(const QString& key) const;
    // Forgets every toast (logout, tests); the toasts on screen are closed.
    void reset();

private:
    WindowsNotificationManager() = default;
    struct Tracked {
        quint32 id = 0;
        QString title;
    };
    // What a click on a toast id carries; kept after the toast was replaced,
    // so a late click on an older toast is recognised as stale.
    struct ClickTarget {
        QString key;
        QString msgCode;
        korv::Json payload;
        bool masked = false;
    };
    void _track(const QString& key, Tracked toast, const QString& msgCode);
    void _untrack(const QString& key, bool forgetLastShown);
    void _destroy(const QString& key, const Tracked& toast, const char* failureLine);
    void _onActivated(quint32 id);
    void _handleClick(const ClickTarget& target);
    void _handleMaskedClick(const ClickTarget& target);
    bool _rememberClick(const QString& clickKey);
    void _bringAppToForeground();
    void _rememberTarget(quint32 id, ClickTarget target);

    QPointer<korv::DesktopToastService> _service;
    QMetaObject::Connection _activatedConnection;
    QMetaObject::Connection _closedConnection;
    std::function<void()> _raise;
    std::function<bool()> _appActive;
    QHash<QString, Tracked> _tracked;
    QStringList _order;  // tracked keys in insertion order
    QHash<QString, QString> _lastShown;
    QStringList _lastShownOrder;
    QStringList _handledClicks;  // at most 50, oldest first
    QHash<quint32, ClickTarget> _targets;
    QList<quint32> _targetOrder;
};

#pragma once
// Unread badges: the current group's public and personal counts (group home
// tabs), one group's count (group cards), the other groups' count (chat list)
// and the total over every room (the tray icon). Counts are computed afresh
// from the held chat contexts; the published ones change only through the
// update operations.
#include <optional>

#include <QObject>
#include <QString>

#include "models/korv_enums.h"

// The desktop shell's tray icon as the badge provider sees it: an image
// with or without the new-message mark, and a tooltip.
class AppBadgeTray {
public:
    virtual ~AppBadgeTray() = default;
    virtual void showUnread(int count, const QString& tooltip) = 0;
};

class Badgeprovider : public QObject {
    Q_OBJECT
public:
    static Badgeprovider& instance();

    // Unread messages of the group's rooms that are not deleted, of that type
    // (roomAll: every type); the add-group card and group "0" count nothing.
    int getUnreadCountFromGroupCode(const QString& groupCode, KORVROOMTYPE roomtype);
    // Unread messages of every room outside that group.
    int otherGroupsUnreads(const QString& currentGroupCode = QString());
    int publicCount() const { return _public; }
    int personalCount() const { return _personal; }
    void updateBadgeCountFunction(int publicCount, int personalCount, bool notiFlag = true);
    void notifyListeners() { Q_EMIT changed(); }
    // Recounts the signed-in user's current group and the total; publishes
    // what changed (everything with force), tells listeners when useNotify,
    // and answers whether anything changed. With both a group and a room code
    // the total is also reconciled through setAppBadgeCount.
    bool updateBddgeCount(const QString& reason, bool force = false, std::optional<QString> groupCode = std::nullopt,
                          std::optional<QString> roomCode = std::nullopt, bool useNotify = true);

    // Unread messages in every room held that is not deleted, leaving out
    // the room given (a chat screen counts everything but itself).
    int getUnReadFullCount(const QString& ignoreRoomCode = QString());
    // The total the tray shows.
    int totalCount() const { return _total; }
    // Recounts the total over all rooms; when it changed it is kept and
    // shown in the tray. Listeners are not told. Answers 0.
    int setAppBadgeCount(const QString& description, bool force = false);
    // The tray, set by the desktop shell once its icon stands and cleared
    // when it goes; it shows the kept total at once. Without one (sub-windows,
    // desktops without a tray) the total is only kept.
    static void setSystemTray(AppBadgeTray* tray);
    // The tray's tooltip for a total: the tagline without unread messages,
    // else the product name with the count.
    static QString trayTooltip(int count);
    // Every count back to 0, listeners told (the logout flush). The tray is
    // redrawn by its owner on the notification.
    void clearAllData();

Q_SIGNALS:
    void changed();

private:
    Badgeprovider() = default;
    int _public = 0;
    int _personal = 0;
    int _total = 0;
    void _syncSystemTray(int count);
};

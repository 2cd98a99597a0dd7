#pragma once
// Unread badges of the current group. Only what the message pool refreshes
// is here so far; the badge screens grow it.
#include <QObject>
#include <QString>

#include "models/korv_enums.h"

class Badgeprovider : public QObject {
    Q_OBJECT
public:
    static Badgeprovider& instance();

    // Unread messages of the group's rooms of that type.
    int getUnreadCountFromGroupCode(const QString& groupCode, KORVROOMTYPE roomtype);
    int publicCount() const { return _public; }
    int personalCount() const { return _personal; }
    void updateBadgeCountFunction(int publicCount, int personalCount, bool notiFlag = true);
    void notifyListeners() { Q_EMIT changed(); }
    // Recounts the signed-in user's current group from the rooms held;
    // listeners hear of a changed count, and with force of every recount.
    void updateBddgeCount(const QString& reason, bool force = false);

Q_SIGNALS:
    void changed();

private:
    Badgeprovider() = default;
    int _public = 0;
    int _personal = 0;
};

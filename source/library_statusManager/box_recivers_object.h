#pragma once
// The receivers of one box: member and room codes and, resolved in the
// box's group, the member records (user pool) and the rooms (chat-data
// registry). Written as {"groupcode", "boxcode", "userlist", "roomlist"};
// the resolved lists are never written.
#include <QList>
#include <QString>
#include <QStringList>

#include "common/korv_json.h"
#include "models/room_main.h"
#include "models/user.h"

class BoxReciversObject {
public:
    QString groupcode;
    QString boxcode;
    QList<UserPtr> userList;
    QList<RoomMainPtr> roomList;
    QStringList userCodeList;
    QStringList roomCodeList;

    // "groupcode" (text form, "0" when absent); the codes of "userlist" and
    // "roomlist" without repeats. Members the group's pool does not know and
    // rooms without chat data here are left out of the resolved lists.
    static BoxReciversObject fromJson(const QString& boxcode, const korv::Json& map);
    korv::Json toJson() const;
};

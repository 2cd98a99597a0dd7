#pragma once
// The receivers of one box: member and room codes and, resolved in the
// box's group, the member records (user pool) and the rooms (chat-data
// registry). Written as {"groupcode", "boxcode", "userlist", "roomlist"};
// the resolved lists are never written.
#include <memory>

#include <QList>
#include <QString>
#include <QStringList>

#include "common/korv_json.h"
#include "models/korv_chat_data.h"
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

    // The members the box goes to, resolved in its group: the receivers'
    // codes, or, when it names none, the members of its live answers (one
    // per answer, in the order given; they become the codes). Replaces userList.
    QList<UserPtr> getTargetUserList(const QStringList& answeringMembers = {});
    // The chat handles known here of the receiving rooms, in order.
    QList<std::shared_ptr<KorvChatData>> getTargetChatDataList() const;
};

#pragma once
// State of the box window: its group and user, the nodes selected in the
// receiver trees and the response tree, and the group's shared rooms with
// their members. One per window, made by the window's state scope; nothing
// is stored.
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "models/group_main.h"
#include "models/room_main.h"
#include "models/user.h"

class BoxReciversObject;

class ADMIN_CENTRAL_PROVIDER : public QObject {
    Q_OBJECT
public:
    explicit ADMIN_CENTRAL_PROVIDER(QObject* parent = nullptr);
    ~ADMIN_CENTRAL_PROVIDER() override;

    // The window's group, always the provider's own copy (no notification).
    const GroupMain& currentGroupInfo() const { return _currentGroupInfo; }
    void setCurrentGroupInfo(const GroupMain& group) { _currentGroupInfo.copy(group); }

    User userinfo;
    QList<RoomMainPtr> admin_roomListOurGroup;
    QList<UserPtr> admin_userListOurGroup;
    // Receiver-tree nodes: "roomcode" with a boolean "checked", and/or
    // "userlist" (node ids ending in "_" + user code).
    QList<korv::Json> currentSelectionRTreeNodes;
    // Response-tree nodes carrying "responselist".
    QList<korv::Json> currentSelectionBoxResponseRTreeNodes;

    // Rebuilds the signed-in user's group's members and shared rooms (and
    // their chat data) from the server, then notifies. A failing fetch stops
    // the rebuild and passes on; a logout meanwhile ends it without writing.
    QCoro::Task<void> infomation_update();

    // The receivers the tree selection names, in the given group.
    BoxReciversObject getCurrentBoxReciversObject(const QString& groupCode) const;

    // The group and user a new provider starts with.
    static GroupMain defaultGroup();
    static User defaultUser();

Q_SIGNALS:
    void changed();

private:
    GroupMain _currentGroupInfo;
};

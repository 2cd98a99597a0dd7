#pragma once
// The home of one group: a bottom bar of tabs (the group's shared rooms, the
// user's own rooms, the board, announcements, school life, the shop), one
// screen per tab. Opened by the group list, the group lobby, the group
// information page and the notification navigators.
#include <QWidget>

#include "models/group_main.h"

class Korv_GroupHome : public QWidget {
    Q_OBJECT
public:
    // sendInitialSignal is handed to the chat-list tabs; tabIndex indexes the
    // computed tab list; withGlobalKey registers the screen as the session's
    // group home (callers that the navigators must reach pass true).
    Korv_GroupHome(bool sendInitialSignal, GroupMain group, int tabIndex, bool withGlobalKey = false,
                   QWidget* parent = nullptr);
    ~Korv_GroupHome() override;

    const GroupMain& group() const { return _group; }

private:
    bool _sendInitialSignal;
    GroupMain _group;
    int _index;
    bool _withGlobalKey;
};

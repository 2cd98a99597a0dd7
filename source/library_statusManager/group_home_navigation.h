#pragma once
// How the notification navigators and the room settings reach the group home
// on screen to switch its tab; the group home registers itself with the
// interface provider while it is shown.
#include <optional>

#include <QtGlobal>
#include <qcoro/qcorotask.h>

enum class GroupHomeTab { publicRooms, personal, announce, productionBoard, schoolLife, shopping };

class GroupHomeNavigation {
public:
    virtual ~GroupHomeNavigation() = default;
    // Shows the tab of that kind; a board id is remembered for the board
    // screen first. A kind the group has no tab for yet is kept and shown as
    // soon as the tab exists.
    virtual QCoro::Task<void> navigateToTab(GroupHomeTab kind, std::optional<qint64> boardId) = 0;
};

#pragma once
// The signed-in user's rooms split by room type: public ("1") and personal
// ("2"). The session holds one; chat contexts share its RoomMain instances.
#include <QList>

#include "models/room_main.h"

class RoomMainStructure {
public:
    QList<RoomMainPtr> public_;
    QList<RoomMainPtr> personal;

    // All public rooms followed by all personal rooms.
    QList<RoomMainPtr> getRoomList() const { return public_ + personal; }
    void clear() {
        public_.clear();
        personal.clear();
    }
};

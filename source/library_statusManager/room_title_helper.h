#pragma once
// The one place that decides a room's shown title and picture. Most rooms
// store neither: a one-to-one room is named after the other person, a small
// conversation after its first member and the number of others, a project
// room after its own name.
#include <QString>

#include "common/korv_json.h"

class RoomMain;

// Where a shown title comes from: the user's own name for the room, the
// server's title, or the title computed from the members.
enum class TitleSource { override_, main, indexed };

// Computes the room's title and images from its type, private kind and
// members, writes them back into the room (name, search text, images,
// display name) and answers {"titleName", "thumbImage", "roomImage",
// "unKnownCodes"}. No I/O: pool lookups, one member sort, string building.
korv::Json getAndsetRoomTitle(RoomMain& room);
// The title to show among the computed one (titleMap's "titleName") and the
// two names the server keeps for the room.
QString getRoomTitle(const RoomMain& room, const korv::Json& titleMap);
// The room's name from its stored fields alone, without member lookups.
QString getResolvedRoomName(const RoomMain& room);

namespace room_title_detail {
// The three names already trimmed.
TitleSource chooseTitleSource(const QString& computed, const QString& server, const QString& own,
                              const QString& privateKind, const QString& roomType);
}  // namespace room_title_detail

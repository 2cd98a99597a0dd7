// The registry of the signed-in user's rooms: one chat context per room in
// the public or the personal list, beside the room structure that holds the
// room records themselves; lookups and the title refreshes the group
// provider asks for when member records change.
#include "common/debug_log.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/room_title_helper.h"
#include "models/group_main.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "models/room_structure.h"

namespace registry_detail {

using ChatList = QList<KorvChatDataPtr>;

QString heldCode(const KorvChatDataPtr& cd) {
    const RoomMainPtr& r = cd->heldRoomInfo();
    return r ? r->roomcode : QString();
}

void replaceOrAppend(ChatList& list, const KorvChatDataPtr& cd) {
    const QString code = heldCode(cd);
    for (auto& existing : list) {
        if (heldCode(existing) == code) {
            existing = cd;
            return;
        }
    }
    list.append(cd);
}

void removeCode(ChatList& list, const QString& code) {
    list.removeIf([&](const KorvChatDataPtr& cd) { return heldCode(cd) == code; });
}

void removeRoomCode(QList<RoomMainPtr>& rooms, const QString& code) {
    rooms.removeIf([&](const RoomMainPtr& r) { return r && r->roomcode == code; });
}

bool liveRoom(const KorvChatDataPtr& cd) {
    const RoomMainPtr& r = cd->heldRoomInfo();
    return r && !r->isDeleted;
}

}  // namespace registry_detail

QList<KorvChatDataPtr> KORV_INTERFACE_PROVIDER::getAllChatData() {
    reconcileRoomInstancesToStructure();
    // A context whose room changed type (converted between public and
    // personal) moves to the list its room names instead of being lost; a
    // deleted room, or one of neither type, leaves the registry.
    registry_detail::ChatList toPublic;
    registry_detail::ChatList toPersonal;
    const auto sweep = [&](registry_detail::ChatList& list, const QString& type) {
        list.removeIf([&](const KorvChatDataPtr& cd) {
            const RoomMainPtr& r = cd->heldRoomInfo();
            if (!r || r->isDeleted) return true;
            if (r->roomtype == type) return false;
            if (r->roomtype == QLatin1String("1")) toPublic << cd;
            if (r->roomtype == QLatin1String("2")) toPersonal << cd;
            return true;
        });
    };
    sweep(_publicUserChatData, QStringLiteral("1"));
    sweep(_personalUserChatData, QStringLiteral("2"));
    const auto adopt = [](registry_detail::ChatList& list, const registry_detail::ChatList& moved, const QString& type) {
        for (const KorvChatDataPtr& cd : moved) {
            cd->roomType = type;
            // A context already filed for the room there keeps its place.
            const QString code = registry_detail::heldCode(cd);
            if (std::none_of(list.cbegin(), list.cend(), [&](const KorvChatDataPtr& e) { return registry_detail::heldCode(e) == code; })) {
                list << cd;
            }
        }
    };
    adopt(_publicUserChatData, toPublic, QStringLiteral("1"));
    adopt(_personalUserChatData, toPersonal, QStringLiteral("2"));
    return _publicUserChatData + _personalUserChatData;
}

KorvChatDataPtr KORV_INTERFACE_PROVIDER::getChatDataByRoomCode(const QString& roomCode, bool update) {
    const registry_detail::ChatList all = update ? getAllChatData() : _publicUserChatData + _personalUserChatData;
    for (const KorvChatDataPtr& cd : all) {
        if (registry_detail::heldCode(cd) != roomCode) continue;
        const RoomMainPtr room = cd->getRoomInfo();
        if (room && !room->isDeleted) return cd;
    }
    return nullptr;
}

QList<RoomMainPtr> KORV_INTERFACE_PROVIDER::getAllRoomInfo() {
    QList<RoomMainPtr> rooms;
    for (const KorvChatDataPtr& cd : getAllChatData()) {
        const RoomMainPtr room = cd->getRoomInfo();
        if (room && !room->isDeleted) rooms << room;
    }
    return rooms;
}

QList<KorvChatDataPtr> KORV_INTERFACE_PROVIDER::getChatDataByGroupCode(const QString& groupCode, bool update) {
    const registry_detail::ChatList all = update ? getAllChatData() : _publicUserChatData + _personalUserChatData;
    registry_detail::ChatList out;
    for (const KorvChatDataPtr& cd : all) {
        if (cd->groupCode == groupCode && registry_detail::liveRoom(cd)) out << cd;
    }
    return out;
}

QList<KorvChatDataPtr> KORV_INTERFACE_PROVIDER::getChatDataByGroupInfo(const GroupMain& group, bool update) {
    return getChatDataByGroupCode(group.groupCode, update);
}

QList<KorvChatDataPtr> KORV_INTERFACE_PROVIDER::getPublicRoomChatDataForBox(const QString& groupCode) const {
    registry_detail::ChatList out;
    for (const KorvChatDataPtr& cd : _groupPublicChatData) {
        if (cd->groupCode == groupCode && registry_detail::liveRoom(cd)) out << cd;
    }
    return out;
}

void KORV_INTERFACE_PROVIDER::addChatDataInPublic(const KorvChatDataPtr& chatData, bool notify) {
    if (!chatData || chatData->roomType != QLatin1String("1")) return;
    _roomStructure->add(chatData->heldRoomInfo());
    registry_detail::replaceOrAppend(_publicUserChatData, chatData);
    if (notify) notifyListeners();
}

void KORV_INTERFACE_PROVIDER::addChatDataInPersonal(const KorvChatDataPtr& chatData, bool notify) {
    if (!chatData || chatData->roomType != QLatin1String("2")) return;
    _roomStructure->add(chatData->heldRoomInfo());
    registry_detail::replaceOrAppend(_personalUserChatData, chatData);
    if (notify) notifyListeners();
}

void KORV_INTERFACE_PROVIDER::addChatDriverToUserChatData(const KorvChatDataPtr& chatData) {
    if (!chatData) return;
    const RoomMainPtr room = chatData->getRoomInfo();
    const QString code = room->roomcode;
    const QString type = room->roomtype;
    if (type != QLatin1String("1") && type != QLatin1String("2")) return;
    // The room's own type decides; a context that still carries the old type
    // follows its room rather than being dropped from both lists.
    chatData->roomType = type;
    if (type == QLatin1String("1")) {
        registry_detail::removeCode(_personalUserChatData, code);
        registry_detail::removeRoomCode(_roomStructure->personal, code);
        addChatDataInPublic(chatData, true);
    } else {
        registry_detail::removeCode(_publicUserChatData, code);
        registry_detail::removeRoomCode(_roomStructure->public_, code);
        addChatDataInPersonal(chatData, true);
    }
}

RoomMainPtr KORV_INTERFACE_PROVIDER::getMostRecentlyUpdatedRoom(const QString& groupCode) {
    RoomMainPtr newest;
    const bool all = groupCode == QLatin1String("all");
    for (const auto* list : {&_roomStructure->personal, &_roomStructure->public_}) {
        for (const RoomMainPtr& r : *list) {
            if (!r) continue;
            const bool mine = r->groupcode == QLatin1String("0") && r->private_ == QLatin1String("1");
            if (!all && r->groupcode != groupCode && !mine) continue;
            if (!newest || r->modifydate > newest->modifydate) newest = r;
        }
    }
    return newest;
}

namespace registry_detail {

// Rebuilds members and title of every held room the test picks; true when any did.
template <class Picks>
bool refreshTitlesWhere(const ChatList& publicList, const ChatList& personalList, Picks picks) {
    bool changed = false;
    for (const KorvChatDataPtr& cd : publicList + personalList) {
        const RoomMainPtr room = cd->getRoomInfo();
        if (!room || !picks(*room)) continue;
        room->memberSetupCompletion();
        getAndsetRoomTitle(*room);
        changed = true;
    }
    return changed;
}

}  // namespace registry_detail

void KORV_INTERFACE_PROVIDER::_refreshRoomTitlesAfterBulkSync(const QSet<QString>& memberKeys) {
    if (memberKeys.isEmpty()) return;
    const bool changed =
        registry_detail::refreshTitlesWhere(_publicUserChatData, _personalUserChatData, [&](const RoomMain& room) {
            return std::any_of(room.memberCodes.cbegin(), room.memberCodes.cend(), [&](const QString& code) {
                return memberKeys.contains(room.groupcode + QLatin1Char('/') + code);
            });
        });
    if (changed) notifyListeners();
}

void KORV_INTERFACE_PROVIDER::_refreshRoomTitlesForUser(const QString& groupCode, const QString& userCode) {
    const bool changed = registry_detail::refreshTitlesWhere(_publicUserChatData, _personalUserChatData, [&](const RoomMain& room) {
        return room.groupcode == groupCode && room.memberCodes.contains(userCode);
    });
    if (changed) notifyListeners();
}

QStringList KORV_INTERFACE_PROVIDER::_calculateUserRoomCodesFromRoomStructures(const QString& userCode) const {
    QStringList codes;
    for (const RoomMainPtr& r : std::as_const(_roomStructure->public_)) {
        if (r && r->memberCodes.contains(userCode)) codes << r->roomcode;
    }
    return codes;
}

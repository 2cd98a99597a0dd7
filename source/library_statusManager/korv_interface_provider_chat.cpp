// The chat side of the session: the message pool, the chat-context lists and
// the logout flush of chat data.
#include "common/debug_log.h"
#include "lib_data/box_sync/box_fetch.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_sync_scope.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "models/room_main.h"
#include "models/room_structure.h"
#include "models/verified_ranges.h"

namespace {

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
    list.erase(std::remove_if(list.begin(), list.end(), [&](const KorvChatDataPtr& cd) { return heldCode(cd) == code; }),
               list.end());
}

void removeRoomCode(QList<RoomMainPtr>& rooms, const QString& code) {
    rooms.erase(std::remove_if(rooms.begin(), rooms.end(), [&](const RoomMainPtr& r) { return r && r->roomcode == code; }),
                rooms.end());
}

}  // namespace

KorvDatabaseHelper* KORV_INTERFACE_PROVIDER::databaseHelper() const {
    if (_isSubWindow) return nullptr;
    return _databaseHelper ? _databaseHelper : &KorvDatabaseHelper::instance();
}

QList<KorvChatDataPtr> KORV_INTERFACE_PROVIDER::getAllChatData() {
    reconcileRoomInstancesToStructure();
    const auto keep = [](ChatList& list, const QString& type) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const KorvChatDataPtr& cd) {
                                      const RoomMainPtr& r = cd->heldRoomInfo();
                                      return !r || r->isDeleted || r->roomtype != type;
                                  }),
                   list.end());
    };
    keep(_publicUserChatData, QStringLiteral("1"));
    keep(_personalUserChatData, QStringLiteral("2"));
    return _publicUserChatData + _personalUserChatData;
}

KorvChatDataPtr KORV_INTERFACE_PROVIDER::getChatDataByRoomCode(const QString& roomCode, bool update) {
    const ChatList all = update ? getAllChatData() : _publicUserChatData + _personalUserChatData;
    for (const KorvChatDataPtr& cd : all) {
        if (heldCode(cd) != roomCode) continue;
        const RoomMainPtr room = cd->getRoomInfo();
        if (room && !room->isDeleted) return cd;
    }
    return nullptr;
}

void KORV_INTERFACE_PROVIDER::addChatDataInPublic(const KorvChatDataPtr& chatData, bool notify) {
    if (!chatData || chatData->roomType != QLatin1String("1")) return;
    _roomStructure->add(chatData->heldRoomInfo());
    replaceOrAppend(_publicUserChatData, chatData);
    if (notify) notifyListeners();
}

void KORV_INTERFACE_PROVIDER::addChatDataInPersonal(const KorvChatDataPtr& chatData, bool notify) {
    if (!chatData || chatData->roomType != QLatin1String("2")) return;
    _roomStructure->add(chatData->heldRoomInfo());
    replaceOrAppend(_personalUserChatData, chatData);
    if (notify) notifyListeners();
}

void KORV_INTERFACE_PROVIDER::addChatDriverToUserChatData(const KorvChatDataPtr& chatData) {
    if (!chatData) return;
    const QString code = heldCode(chatData);
    if (chatData->roomType == QLatin1String("1")) {
        removeCode(_personalUserChatData, code);
        removeRoomCode(_roomStructure->personal, code);
        addChatDataInPublic(chatData, true);
    } else if (chatData->roomType == QLatin1String("2")) {
        removeCode(_publicUserChatData, code);
        removeRoomCode(_roomStructure->public_, code);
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

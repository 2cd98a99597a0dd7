// Where the user is: the chat room in view, the one last focused, the rooms
// whose screens are mounted and a pending deep-link target; small flags kept
// in the preferences.
#include <exception>

#include "common/debug_log.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/room_main.h"

namespace room_location_detail {

std::optional<KORV_INTERFACE_PROVIDER::Location> locationOf(const QString& groupCode, const QString& roomCode) {
    if (groupCode.isEmpty() || roomCode.isEmpty()) return std::nullopt;
    return KORV_INTERFACE_PROVIDER::Location{{QStringLiteral("groupcode"), groupCode},
                                             {QStringLiteral("roomcode"), roomCode}};
}

std::shared_ptr<RoomMain> chatScreenRoom() {
    const auto& hook = KORV_INTERFACE_PROVIDER::instance().mountedChatScreenRoom;
    return hook ? hook() : nullptr;
}

}  // namespace room_location_detail

namespace rld = room_location_detail;

std::optional<KORV_INTERFACE_PROVIDER::Location> currentActiveChatRoomLocation() {
    try {
        auto& p = KORV_INTERFACE_PROVIDER::instance();
        if (auto active = rld::locationOf(p.activeGroupCode(), p.activeRoomCode())) return active;
        if (const auto room = rld::chatScreenRoom()) return rld::locationOf(room->groupcode, room->roomcode);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[currentActiveChatRoomLocation] ") + QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

std::optional<KORV_INTERFACE_PROVIDER::Location> currentAnchoredChatRoomLocation() {
    try {
        auto& p = KORV_INTERFACE_PROVIDER::instance();
        if (auto anchored = rld::locationOf(p.anchoredGroupCode(), p.anchoredRoomCode())) return anchored;
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[currentAnchoredChatRoomLocation] ") + QString::fromUtf8(e.what()));
    }
    return currentActiveChatRoomLocation();
}

bool isChatRoomMounted() {
    try {
        if (!KORV_INTERFACE_PROVIDER::instance().activeRoomCode().isEmpty()) return true;
        return rld::chatScreenRoom() != nullptr;
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[isChatRoomMounted] ") + QString::fromUtf8(e.what()));
        return false;
    }
}

bool isUserInChatRoom(const QString& groupCode, const QString& roomCode) {
    try {
        const QString active = KORV_INTERFACE_PROVIDER::instance().activeRoomCode();
        if (!active.isEmpty() && active == roomCode) return true;
        if (const auto room = rld::chatScreenRoom(); room && room->roomcode == roomCode) {
            return room->groupcode == groupCode;
        }
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[isUserInChatRoom] Error checking current room: ") +
                       QString::fromUtf8(e.what()));
    }
    return false;
}

void KORV_INTERFACE_PROVIDER::enterRoomPresence(const QString& groupCode, const QString& roomCode,
                                                const void* presence) {
    _activeGroupCode = groupCode;
    _activeRoomCode = roomCode;
    _activePresence = presence;
    _anchoredGroupCode = groupCode;
    _anchoredRoomCode = roomCode;
    _anchoredPresence = presence;
}

void KORV_INTERFACE_PROVIDER::leaveRoomPresence(const void* presence) {
    if (!presence || presence != _activePresence) return;
    clearActiveRoom();
}

void KORV_INTERFACE_PROVIDER::leaveAnchoredRoom(const void* presence) {
    leaveRoomPresence(presence);
    if (!presence || presence != _anchoredPresence) return;
    _anchoredGroupCode.clear();
    _anchoredRoomCode.clear();
    _anchoredPresence = nullptr;
}

void KORV_INTERFACE_PROVIDER::clearActiveRoom() {
    _activeGroupCode.clear();
    _activeRoomCode.clear();
    _activePresence = nullptr;
}

void KORV_INTERFACE_PROVIDER::addMountedRoom(const QString& roomCode, RoomJumpHandler jump) {
    _mountedRoomCodes.insert(roomCode);
    if (jump) _roomJumpHandlers.insert(roomCode, std::move(jump));
}

void KORV_INTERFACE_PROVIDER::removeMountedRoom(const QString& roomCode) {
    _mountedRoomCodes.remove(roomCode);
    _roomJumpHandlers.remove(roomCode);
}

void KORV_INTERFACE_PROVIDER::setPendingDeepLinkPresence(const QString& groupCode, const QString& roomCode) {
    if (groupCode.isEmpty() || groupCode == QLatin1String("0") || roomCode.isEmpty()) {
        clearPendingDeepLinkPresence(QStringLiteral("invalid target g=") + groupCode + QStringLiteral(" r=") + roomCode);
        return;
    }
    _pendingDeepLinkGroupCode = groupCode;
    _pendingDeepLinkRoomCode = roomCode;
    _pendingDeepLinkAt = korv::nowMicros();
}

std::optional<KORV_INTERFACE_PROVIDER::Location> KORV_INTERFACE_PROVIDER::takeValidPendingDeepLinkPresence() {
    if (!_pendingDeepLinkAt || _pendingDeepLinkRoomCode.isEmpty()) return std::nullopt;
    const qint64 age = (korv::nowMicros() - *_pendingDeepLinkAt).count();
    if (age > kDeepLinkTtlMicros) {
        clearPendingDeepLinkPresence(QStringLiteral("ttl expired"));
        return std::nullopt;
    }
    Location target{{QStringLiteral("groupcode"), _pendingDeepLinkGroupCode},
                    {QStringLiteral("roomcode"), _pendingDeepLinkRoomCode}};
    clearPendingDeepLinkPresence(QStringLiteral("consumed"));
    return target;
}

void KORV_INTERFACE_PROVIDER::clearPendingDeepLinkPresence(const QString& reason) {
    if (_pendingDeepLinkRoomCode.isEmpty() && !_pendingDeepLinkAt) return;
    _pendingDeepLinkGroupCode.clear();
    _pendingDeepLinkRoomCode.clear();
    _pendingDeepLinkAt.reset();
    qaivDebugPrint(QStringLiteral("[pendingDeepLink] clear — ") + reason);
}

void KORV_INTERFACE_PROVIDER::setAutoNavigationFlag(bool on) {
    if (on == _autoNavigationFlag) return;
    _autoNavigationFlag = on;
    notifyListeners();
}

bool KORV_INTERFACE_PROVIDER::isGame() {
    _isGame = getKorvPreferBool(QStringLiteral("GAME_FLAG"), QStringLiteral("0"), QStringLiteral("0"), false);
    return _isGame;
}

void KORV_INTERFACE_PROVIDER::setIsGame(bool on) {
    _isGame = on;
    korv::runDetached(setKorvPreferBool(QStringLiteral("GAME_FLAG"), QStringLiteral("0"), QStringLiteral("0"), on),
                      "GAME_FLAG");
}

bool KORV_INTERFACE_PROVIDER::isOnCommercial() {
    _isOnCommercial =
        getKorvPreferBool(QStringLiteral("ADVERTISEMENT_FLAG"), QStringLiteral("0"), QStringLiteral("0"), false);
    return _isOnCommercial;
}

void KORV_INTERFACE_PROVIDER::setIsOnCommercial(bool on) {
    _isOnCommercial = on;
    korv::runDetached(
        setKorvPreferBool(QStringLiteral("ADVERTISEMENT_FLAG"), QStringLiteral("0"), QStringLiteral("0"), on),
        "ADVERTISEMENT_FLAG");
    notifyListeners();
}

void KORV_INTERFACE_PROVIDER::setUpdateState(int state) {
    _updateState = state;
    notifyListeners();
}

void KORV_INTERFACE_PROVIDER::flushLocationsAndBlocks() {
    _myBlockedUserCodes.clear();
    _blockSyncWatermark.clear();
    _mountedRoomCodes.clear();
    _roomJumpHandlers.clear();
    clearActiveRoom();
    _anchoredGroupCode.clear();
    _anchoredRoomCode.clear();
    _anchoredPresence = nullptr;
    _baseUser = User();
}

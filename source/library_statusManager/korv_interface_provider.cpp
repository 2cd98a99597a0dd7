#include "library_statusManager/korv_interface_provider.h"

#include "common/codes.h"
#include "common/debug_log.h"
#include "lib_data/edr_sqlite_db.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_statusManager/korv_auth_provider.h"
#include "services/auth_service/token_store.h"
#include "services/multi_window/window_scope_registry.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/network_budget/last_read_coalescer.h"
#include "lib_data/http_helpers/http_chat_helper.h"
#include "library_statusManager/korv_group_provider.h"
#include "models/group_main.h"
#include "models/message_pool.h"
#include "models/room_main.h"
#include "models/room_structure.h"
#include "platform/preference_store.h"

KORV_INTERFACE_PROVIDER& KORV_INTERFACE_PROVIDER::instance() {
    static auto* provider = new KORV_INTERFACE_PROVIDER();
    return *provider;
}

KORV_INTERFACE_PROVIDER::KORV_INTERFACE_PROVIDER()
    : _loginUser(std::make_shared<User>()),
      _roomStructure(std::make_unique<RoomMainStructure>()),
      _chatMessagePool(std::make_unique<MessagePool>()) {}

KORV_INTERFACE_PROVIDER::~KORV_INTERFACE_PROVIDER() = default;

void KORV_INTERFACE_PROVIDER::loadPreferenceStore() {
    try {
        _preferences = korv::PreferenceStore::open();
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("preference store load failed: ") + QString::fromUtf8(e.what()));
        _preferences.reset();
    }
}

void KORV_INTERFACE_PROVIDER::setPreferenceStore(std::unique_ptr<korv::PreferenceStore> store) {
    _preferences = std::move(store);
}

QCoro::Task<void> KORV_INTERFACE_PROVIDER::initialize() {
    if (!_preferences) loadPreferenceStore();
    co_return;
}

void KORV_INTERFACE_PROVIDER::setLoginUserInfo(const User& user) {
    // A new object on every change: caches keyed on the record's identity see it.
    _loginUser = std::make_shared<User>(user);
    Q_EMIT changed();
}

void KORV_INTERFACE_PROVIDER::setStorageUpgrading(bool on) {
    _isStorageUpgrading = on;
    Q_EMIT changed();
}

void KORV_INTERFACE_PROVIDER::setProcessingLabel(const QString& message, bool notifyFlag, const QString& tag) {
    _processingTag = tag;
    if (!notifyFlag && !_launchOverlayVisible && !_isStorageUpgrading) return;
    // Without a message the tag's own default text is shown.
    _processingLabel = message.isNull() && !tag.isEmpty() ? korv_localization::getLocalizedLabel(tag) : message;
    Q_EMIT changed();
}

std::shared_ptr<RoomMain> KORV_INTERFACE_PROVIDER::getRoomInfofromRoomCode(const QString& roomCode) const {
    for (const auto* list : {&_roomStructure->public_, &_roomStructure->personal}) {
        for (const auto& room : *list) {
            if (room && room->roomcode == roomCode && !room->isDeleted) return room;
        }
    }
    return nullptr;
}

QList<std::shared_ptr<GroupMain>> KORV_INTERFACE_PROVIDER::getUserGroup(const QString& groupCode) const {
    for (const auto& g : KORV_GROUP_PROVIDER::instance().userGroups()) {
        if (g && g->groupCode == groupCode) return {g};
    }
    return {};
}

std::shared_ptr<User> KORV_INTERFACE_PROVIDER::PickUserFromPool(const QString& groupCode, const QString& userCode,
                                                                bool withretired) {
    return KORV_GROUP_PROVIDER::instance().PickUserFromPool(groupCode, userCode, withretired);
}

QCoro::Task<void> KORV_INTERFACE_PROVIDER::ensureGroupMembersLoaded(QString groupCode, bool force) {
    co_await KORV_GROUP_PROVIDER::instance().ensureGroupMembersLoaded(groupCode, force);
}

void KORV_INTERFACE_PROVIDER::setLoginState(bool on) {
    _isLoginState = on;
    KORV_LOGIN_INTERFACE().setLoginState(on);
    Q_EMIT changed();
}

void KORV_INTERFACE_PROVIDER::startupTimingLog(const QString& text) const {
    qaivDebugPrint(QStringLiteral("[STARTUP_TIMING] win=") + (_isSubWindow ? QStringLiteral("sub") : QStringLiteral("main")) +
                   QLatin1Char(' ') + text);
}

QStringList KORV_INTERFACE_PROVIDER::getRoomMemberCodes(const QString& roomCode) const {
    const auto room = getRoomInfofromRoomCode(roomCode);
    if (!room) {
        qaivDebugPrint(QStringLiteral("Warning: Room data not found for roomCode: ") + roomCode);
        return {};
    }
    return room->memberCodes;
}

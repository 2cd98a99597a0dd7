#include "library_statusManager/korv_interface_provider.h"

#include "common/codes.h"
#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/http_helpers/http_chat_helper.h"
#include "library_statusManager/korv_group_provider.h"
#include "models/group_main.h"
#include "models/room_main.h"
#include "models/room_structure.h"
#include "platform/preference_store.h"

KORV_INTERFACE_PROVIDER& KORV_INTERFACE_PROVIDER::instance() {
    static auto* provider = new KORV_INTERFACE_PROVIDER();
    return *provider;
}

KORV_INTERFACE_PROVIDER::KORV_INTERFACE_PROVIDER()
    : _loginUser(std::make_shared<User>()), _roomStructure(std::make_unique<RoomMainStructure>()) {}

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

QCoro::Task<QList<korv::Json>> KORV_INTERFACE_PROVIDER::setChatLastRead(QString roomCode, QString msgCode,
                                                                        QString tag) {
    if (roomCode.isEmpty() || isTemporaryCode(msgCode)) co_return {};
    try {
        auto client = HttpChatHelper::create();
        co_return co_await client->setChatLastRead(loginUserInfo().userCode, roomCode, msgCode);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("ERROR setChatLastRead ") + tag + QStringLiteral(": ") +
                       QString::fromUtf8(e.what()));
        co_return {};
    }
}

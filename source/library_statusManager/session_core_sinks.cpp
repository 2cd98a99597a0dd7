#include "library_statusManager/session_core_sinks.h"

#include "common/debug_log.h"
#include "lib_data/box_sync/box_fetch.h"
#include "lib_data/http_helpers/http_helper.h"
#include "library_statusManager/badge_provider.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/provider_sink_schedules.h"
#include "models/chat_event.h"
#include "models/korv_schedule.h"
#include "models/chat_message.h"
#include "models/group_main.h"
#include "models/message_pool.h"
#include "models/message_pool_sync.h"
#include "models/room_main.h"
#include "models/room_pages.h"
#include "models/room_post_process.h"
#include "models/room_structure.h"
#include "models/user.h"
#include "models/user_groups.h"

namespace {
KORV_INTERFACE_PROVIDER& session() { return KORV_INTERFACE_PROVIDER::instance(); }
QString signedInCode() { return session().loginUserInfo().userCode; }
}  // namespace

// ---------------------------------------------------------------- session

bool SessionCoreSink::isLoginProcess() const { return session().isLoginProcess(); }

QStringList SessionCoreSink::getRoomMemberCodes(const QString& roomCode) { return session().getRoomMemberCodes(roomCode); }

QCoro::Task<QList<std::shared_ptr<User>>> SessionCoreSink::checkAndSetupUserPool(QString groupCode, QString userCode) {
    return KORV_GROUP_PROVIDER::instance().checkAndSetupUserPool(std::move(groupCode), std::move(userCode));
}

QCoro::Task<void> SessionCoreSink::messageUpdate(QString description) { co_await session().messageUpdate(description); }

QCoro::Task<QList<korv::Json>> SessionCoreSink::update_ChatData_LastRead_ByRoomCode(QString roomCode, QString userCode,
                                                                                  bool isAllRead, bool useNotify) {
    co_return co_await session().update_ChatData_LastRead_ByRoomCode(roomCode, userCode, isAllRead, useNotify);
}

void SessionCoreSink::applyOwnReadToCurrentCIF(const QString& roomCode, qint64 number) {
    session().applyOwnReadToCurrentCIF(roomCode, number);
}

bool SessionCoreSink::isUserBlocked(const QString& userCode) { return session().isUserBlocked(userCode); }

void SessionCoreSink::setUserBlockedLocal(const QString& userCode, bool add) {
    session().setUserBlockedLocal(userCode, add);
}

QCoro::Task<void> SessionCoreSink::syncMyBlockedUserCodesDelta() { co_await session().syncMyBlockedUserCodesDelta(); }

QString SessionCoreSink::currentRoomCode() const {
    const auto at = ::currentActiveChatRoomLocation();
    return at ? at->value(QStringLiteral("roomcode")) : QString();
}

namespace {
std::optional<RoomLocation> roomLocationOf(const std::optional<KORV_INTERFACE_PROVIDER::Location>& at) {
    if (!at) return std::nullopt;
    return RoomLocation{at->value(QStringLiteral("groupcode")), at->value(QStringLiteral("roomcode"))};
}
}  // namespace

std::optional<RoomLocation> SessionCoreSink::currentActiveChatRoomLocation() {
    return roomLocationOf(::currentActiveChatRoomLocation());
}

std::optional<RoomLocation> SessionCoreSink::takeValidPendingDeepLinkPresence() {
    return roomLocationOf(session().takeValidPendingDeepLinkPresence());
}

QCoro::Task<void> SessionCoreSink::set_UserGroups_And_Update_UserPool(QList<std::shared_ptr<GroupMain>> groups,
                                                                      bool withMembers) {
    return KORV_GROUP_PROVIDER::instance().set_UserGroups_And_Update_UserPool(std::move(groups), withMembers);
}

QCoro::Task<QList<std::shared_ptr<User>>> SessionCoreSink::runTime_TargetUserInformationUpdate(QString groupCode,
                                                                                              QString userCode) {
    return KORV_GROUP_PROVIDER::instance().runTime_TargetUserInformationUpdate(std::move(groupCode),
                                                                               std::move(userCode));
}

bool SessionCoreSink::isInterestGroup(const QString& groupCode) {
    return KORV_GROUP_PROVIDER::instance().isInterestGroup(groupCode);
}

QCoro::Task<void> SessionCoreSink::loadInterestGroups(QString userCode) {
    return KORV_GROUP_PROVIDER::instance().loadInterestGroups(std::move(userCode));
}

void SessionCoreSink::removeInterestGroup(const QString& groupCode) {
    KORV_GROUP_PROVIDER::instance().removeInterestGroup(groupCode);
}

QCoro::Task<QList<User>> SessionCoreSink::getUserByGroupCode(QString groupCode, QString userCode) {
    auto client = HttpHelper::create();
    // Only a known answer replaces what the pool holds; a failure answers none.
    const auto answer = co_await client->getUserByGroupCode(groupCode, userCode);
    co_return answer.value;
}

void SessionCoreSink::updateOrAddChatEvents(const QList<ChatEvent>& events) {
    CHAT_EVENT_INTERFACE_PROVIDER::instance().updateOrAdd(events);
}

QCoro::Task<void> SessionCoreSink::recordChatMessages(QList<std::shared_ptr<ChatMessage>> messages, QString description) {
    co_await recordMessege(std::move(messages), description);
}

QCoro::Task<void> SessionCoreSink::fetchAndApplyNewChatEvents(bool fromSignal) {
    co_await CHAT_EVENT_INTERFACE_PROVIDER::instance().fetchAndApplyNewChatEvents(fromSignal);
}

// ---------------------------------------------------------------- pools

QList<std::shared_ptr<ChatMessage>>& ChatPoolsSink::chatMessagePool() {
    // A snapshot of the pool's list: handlers change the messages, which are
    // the pool's own objects, never the list itself (the pool keeps indexes).
    _snapshot = session().chatMessagePool().list();
    return _snapshot;
}

std::shared_ptr<RoomMain> ChatPoolsSink::chatRoom(const QString& roomCode) {
    if (roomCode.isEmpty()) return nullptr;
    return session().getRoomInfofromRoomCode(roomCode);
}

QString ChatPoolsSink::chatGroupCode(const QString& roomCode) {
    const auto room = chatRoom(roomCode);
    return room ? room->groupcode : QString();
}

QString ChatPoolsSink::newestMessageCode(const QString& roomCode) {
    const auto& pool = chatMessagePool();
    for (auto it = pool.crbegin(); it != pool.crend(); ++it) {
        if ((*it)->roomcode == roomCode) return (*it)->msgcode;
    }
    return {};
}

QCoro::Task<QList<std::shared_ptr<GroupMain>>> ChatPoolsSink::getGroup(QString userCode) {
    co_await model_user::getGroup(userCode);
    // A copy: QCoro moves from an lvalue given to co_return, which would empty the provider.
    QList<std::shared_ptr<GroupMain>> groups = KORV_GROUP_PROVIDER::instance().userGroups();
    co_return groups;
}

QCoro::Task<void> ChatPoolsSink::getRoomStructure(QString userCode) { co_await ::getRoomStructure(userCode); }

QCoro::Task<void> ChatPoolsSink::getRoomStructureThrottled(QString userCode, QString reason) {
    co_await ::getRoomStructureThrottled(userCode, reason);
}

QCoro::Task<void> ChatPoolsSink::postProcessRoomStructure() { co_await ::postProcessRoomStructure(); }

void ChatPoolsSink::chatSyncAllowImmediateInit() { ::chatSyncAllowImmediateInit(); }

QCoro::Task<void> ChatPoolsSink::updateChatMessagePool(QString userCode, QString description) {
    const PoolUpdateOptions options{.description = description};
    co_await ::updateChatMessagePool(userCode, options);
}

// ---------------------------------------------------------------- box sync

std::optional<BoxSignalScope> BoxSyncSignalSink::boxFetchStartScopeNow(const QString& reason) {
    if (session().isLoginProcess() || korv::box_sync::logoutFlushRunning()) {
        qaivDebugBOX(QStringLiteral("box fetch not started (login or logout running): ") + reason);
        return std::nullopt;
    }
    return BoxSignalScope{signedInCode(), korv::box_sync::localDataEpoch()};
}

bool BoxSyncSignalSink::boxFetchResultMayApplyNow(const BoxSignalScope& scope, const QString& reason) {
    if (session().isLoginProcess()) return false;
    const bool mayApply = korv::box_sync::boxFetchResultMayApply(
        korv::box_sync::BoxSyncSession{scope.userCode, scope.epoch}, korv::box_sync::localDataEpoch(),
        korv::box_sync::logoutFlushRunning(), signedInCode());
    if (!mayApply) qaivDebugBOX(QStringLiteral("box fetch result dropped (stale session): ") + reason);
    return mayApply;
}

// ---------------------------------------------------------------- providers

void FeatureProvidersSink::notifyBadgeListeners() { Badgeprovider::instance().notifyListeners(); }

QCoro::Task<QList<KorvSchedule>> FeatureProvidersSink::getChatSchedules2(QString userCode) {
    return provider_sink_schedules::getChatSchedules2(std::move(userCode));
}

QCoro::Task<void> FeatureProvidersSink::getEmotionAsList(QString userCode, QString roomCode) {
    return provider_sink_schedules::getEmotionAsList(std::move(userCode), std::move(roomCode));
}

QCoro::Task<void> FeatureProvidersSink::setAppBadgeCount(QString reason, bool force) {
    Badgeprovider::instance().setAppBadgeCount(reason, force);
    co_return;
}

QCoro::Task<void> FeatureProvidersSink::updateBddgeCount(QString reason, bool force) {
    Badgeprovider::instance().updateBddgeCount(reason, force);
    co_return;
}

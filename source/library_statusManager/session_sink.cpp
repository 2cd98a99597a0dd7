#include "library_statusManager/session_sink.h"

#include "common/debug_log.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_event.h"
#include "models/chat_message.h"
#include "models/group_main.h"
#include "models/room_main.h"
#include "models/user.h"


QStringList SessionSink::getRoomMemberCodes(const QString& roomCode) {
    const auto room = KORV_INTERFACE_PROVIDER::instance().getRoomInfofromRoomCode(roomCode);
    if (!room) {
        qaivDebugPrint(QStringLiteral("Warning: Room data not found for roomCode: ") + roomCode);
        return {};
    }
    return room->memberCodes;
}

QCoro::Task<QList<korv::Json>> SessionSink::update_ChatData_LastRead_ByRoomCode(QString, QString, bool, bool) {
    co_return QList<korv::Json>{};
}

QCoro::Task<QList<std::shared_ptr<User>>> SessionSink::checkAndSetupUserPool(QString groupCode, QString userCode) {
    auto user = KORV_GROUP_PROVIDER::instance().PickUserFromPool(groupCode, userCode);
    QList<std::shared_ptr<User>> out;
    if (user && user->userCode == userCode && !user->isDeleted) out << user;
    co_return out;
}

QCoro::Task<void> SessionSink::messageUpdate(QString) { co_return; }

bool SessionSink::isUserBlocked(const QString& userCode) {
    if (userCode.isEmpty() || userCode == QLatin1String("0")) return false;
    return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().blockedUserCodes.contains(userCode);
}

void SessionSink::setUserBlockedLocal(const QString& userCode, bool add) {
    if (userCode.isEmpty() || userCode == QLatin1String("0")) return;
    User me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    if (add && !me.blockedUserCodes.contains(userCode)) {
        me.blockedUserCodes << userCode;
    } else if (!add) {
        me.blockedUserCodes.removeAll(userCode);
    } else {
        return;
    }
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(me);
}

QCoro::Task<void> SessionSink::syncMyBlockedUserCodesDelta() { co_return; }
QCoro::Task<void> SessionSink::syncBoxesAfterReconnect() { co_return; }

QCoro::Task<QList<std::shared_ptr<User>>> SessionSink::runTime_TargetUserInformationUpdate(QString, QString) {
    co_return QList<std::shared_ptr<User>>{};
}

QCoro::Task<void> SessionSink::loadInterestGroups(QString) { co_return; }

QCoro::Task<void> SessionSink::set_UserGroups_And_Update_UserPool(QList<std::shared_ptr<GroupMain>> groups, bool) {
    if (!groups.isEmpty()) KORV_GROUP_PROVIDER::instance().setUserGroups(groups);
    co_return;
}

QCoro::Task<void> SessionSink::initPlatformInfomation() { co_return; }

QCoro::Task<QList<User>> SessionSink::getUserByGroupCode(QString, QString) { co_return QList<User>{}; }

QCoro::Task<void> SessionSink::recordChatMessages(QList<std::shared_ptr<ChatMessage>>, QString) { co_return; }

QCoro::Task<void> SessionSink::fetchAndApplyNewChatEvents(bool) { co_return; }

#include "library_communication/sinks/session_sink.h"

#include "models/chat_event.h"
#include "models/chat_message.h"
#include "models/group_main.h"
#include "models/user.h"

QStringList SessionSink::getRoomMemberCodes(const QString&) {
    notWired("getRoomMemberCodes");
    return {};
}

QCoro::Task<QList<korv::Json>> SessionSink::update_ChatData_LastRead_ByRoomCode(QString, QString, bool, bool) {
    notWired("update_ChatData_LastRead_ByRoomCode");
    co_return QList<korv::Json>{};
}

QCoro::Task<QList<std::shared_ptr<User>>> SessionSink::checkAndSetupUserPool(QString, QString) {
    notWired("checkAndSetupUserPool");
    co_return QList<std::shared_ptr<User>>{};
}

QCoro::Task<void> SessionSink::messageUpdate(QString) {
    notWired("messageUpdate");
    co_return;
}

bool SessionSink::isUserBlocked(const QString&) {
    notWired("isUserBlocked");
    return false;
}

void SessionSink::setUserBlockedLocal(const QString&, bool) {
    notWired("setUserBlockedLocal");
}

QCoro::Task<void> SessionSink::syncMyBlockedUserCodesDelta() {
    notWired("syncMyBlockedUserCodesDelta");
    co_return;
}

QCoro::Task<void> SessionSink::syncBoxesAfterReconnect() {
    notWired("syncBoxesAfterReconnect");
    co_return;
}

QCoro::Task<QList<std::shared_ptr<User>>> SessionSink::runTime_TargetUserInformationUpdate(QString, QString) {
    notWired("runTime_TargetUserInformationUpdate");
    co_return QList<std::shared_ptr<User>>{};
}

QCoro::Task<void> SessionSink::loadInterestGroups(QString) {
    notWired("loadInterestGroups");
    co_return;
}

QCoro::Task<void> SessionSink::set_UserGroups_And_Update_UserPool(QList<std::shared_ptr<GroupMain>>, bool) {
    notWired("set_UserGroups_And_Update_UserPool");
    co_return;
}

QCoro::Task<QList<User>> SessionSink::getUserByGroupCode(QString, QString) {
    notWired("getUserByGroupCode");
    co_return QList<User>{};
}

QCoro::Task<void> SessionSink::recordChatMessages(QList<std::shared_ptr<ChatMessage>>, QString) {
    notWired("recordChatMessages");
    co_return;
}

QCoro::Task<void> SessionSink::fetchAndApplyNewChatEvents(bool) {
    notWired("fetchAndApplyNewChatEvents");
    co_return;
}

// The session's side of the group provider: forwarders under the provider's
// names and the callbacks the provider calls back through.
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/group_main.h"
#include "models/room_main.h"
#include "models/room_structure.h"
#include "models/user.h"

namespace {
KORV_GROUP_PROVIDER& sessionGroupProvider() { return KORV_GROUP_PROVIDER::instance(); }
}  // namespace

void KORV_INTERFACE_PROVIDER::installGroupProviderCallbacks() {
    auto& groups = sessionGroupProvider();
    groups.getLoginUser = [this] { return loginUserPtr(); };
    // The user's record outside any group; the signed-in record until one is kept.
    groups.getBaseUser = [this] {
        return baseUserInfo().userCode.isEmpty() ? loginUserPtr() : std::make_shared<User>(baseUserInfo());
    };
    groups.calcUserRoomCodes = [this](const QString& userCode) -> std::optional<QStringList> {
        return _calculateUserRoomCodesFromRoomStructures(userCode);
    };
    groups.onSelfRemovedFromGroup = [this](const QString& groupCode, const QString& groupName) {
        _handleSelfRemovedFromGroup(groupCode, groupName);
    };
    groups.onGroupDataChanged = [this] { notifyListeners(); };
    // Members' records changed: the rooms they are in get new members and titles.
    groups.onBulkSyncDone = [this](const QSet<QString>& memberKeys) { _refreshRoomTitlesAfterBulkSync(memberKeys); };
    groups.onUserInfoUpdated = [this](const QString& groupCode, const QString& userCode) {
        _refreshRoomTitlesForUser(groupCode, userCode);
    };
}

QCoro::Task<void> KORV_INTERFACE_PROVIDER::set_UserGroups_And_Update_UserPool(QList<std::shared_ptr<GroupMain>> groups,
                                                                              bool withMembers, bool forceRemove,
                                                                              bool initUserPool) {
    return sessionGroupProvider().set_UserGroups_And_Update_UserPool(std::move(groups), withMembers, forceRemove,
                                                              initUserPool);
}

QCoro::Task<QString> KORV_INTERFACE_PROVIDER::readUserPoolFromDB(QList<std::shared_ptr<GroupMain>> groups) {
    return sessionGroupProvider().readUserPoolFromDB(std::move(groups));
}

QCoro::Task<QList<std::shared_ptr<User>>> KORV_INTERFACE_PROVIDER::checkAndSetupUserPool(QString groupCode,
                                                                                         QString userCode) {
    return sessionGroupProvider().checkAndSetupUserPool(std::move(groupCode), std::move(userCode));
}

QCoro::Task<QList<std::shared_ptr<User>>> KORV_INTERFACE_PROVIDER::runTime_TargetUserInformationUpdate(
    QString groupCode, QString userCode) {
    return sessionGroupProvider().runTime_TargetUserInformationUpdate(std::move(groupCode), std::move(userCode));
}

std::shared_ptr<User> KORV_INTERFACE_PROVIDER::PickTeacherFromPool_By_GradeAnClassNumber(const QString& groupCode,
                                                                                        const QString& grade,
                                                                                        const QString& userClass) const {
    return sessionGroupProvider().PickTeacherFromPool_By_GradeAnClassNumber(groupCode, grade, userClass);
}

QCoro::Task<void> KORV_INTERFACE_PROVIDER::reconcileGroupMemberCounts() {
    return sessionGroupProvider().reconcileGroupMemberCounts();
}

QList<std::shared_ptr<User>>& KORV_INTERFACE_PROVIDER::userPool() { return sessionGroupProvider().userPool(); }

void KORV_INTERFACE_PROVIDER::setUserPool(QList<std::shared_ptr<User>> pool) { sessionGroupProvider().setUserPool(std::move(pool)); }

QList<std::shared_ptr<GroupMain>>& KORV_INTERFACE_PROVIDER::interestGroups() { return sessionGroupProvider().interestGroups(); }

std::shared_ptr<GroupMain> KORV_INTERFACE_PROVIDER::currentGroupInfo() { return sessionGroupProvider().fnCurrentGroupInfo(); }

void KORV_INTERFACE_PROVIDER::setUserGroups(QList<std::shared_ptr<GroupMain>> groups) {
    sessionGroupProvider().setUserGroups(std::move(groups));
}

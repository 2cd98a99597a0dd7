#include "library_statusManager/korv_group_provider.h"

#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/group_main.h"
#include "models/user.h"

namespace {
std::shared_ptr<GroupMain> emptyGroup() {
    return std::make_shared<GroupMain>(QStringLiteral("0"), QString(), QString(), QString());
}
}  // namespace

KORV_GROUP_PROVIDER& KORV_GROUP_PROVIDER::instance() {
    static auto* provider = new KORV_GROUP_PROVIDER();
    return *provider;
}

KORV_GROUP_PROVIDER::KORV_GROUP_PROVIDER() : _currentGroup(emptyGroup()) {}

void KORV_GROUP_PROVIDER::setUserGroups(QList<std::shared_ptr<GroupMain>> groups) {
    _userGroups = std::move(groups);
    Q_EMIT changed();
}

std::shared_ptr<User> KORV_GROUP_PROVIDER::PickUserFromPool(const QString& groupCode, const QString& userCode,
                                                            bool withretired) {
    const auto& provider = KORV_INTERFACE_PROVIDER::instance();
    if ((groupCode.isEmpty() || groupCode == QLatin1String("0")) &&
        userCode == provider.loginUserInfo().userCode) {
        for (const auto& u : std::as_const(_userPool)) {
            if (u->groupCode == QLatin1String("0") && u->userCode == userCode) return u;
        }
        if (userCode != QLatin1String("0")) return provider.loginUserPtr();
        auto nobody = std::make_shared<User>();
        nobody->userCode = QStringLiteral("0");
        return nobody;
    }
    for (const auto& u : std::as_const(_userPool)) {
        if (u->groupCode != groupCode || u->userCode != userCode) continue;
        if (!withretired && u->del_yn.toUpper() == QLatin1String("Y")) continue;
        return u;
    }
    auto placeholder = std::make_shared<User>();
    placeholder->groupCode = groupCode;
    placeholder->userCode = userCode;
    if (userCode == QLatin1String("1")) {
        placeholder->userName = korv_localization::getLocalizedLabel(QStringLiteral("ai_agent_name_default"));
        placeholder->userDesc = korv_localization::getLocalizedLabel(QStringLiteral("ai_agent_desc_default"));
        placeholder->userType = QStringLiteral("0");
        return placeholder;
    }
    placeholder->userName = korv_localization::getLocalizedLabel(QStringLiteral("unknown_user"));
    placeholder->userType = QStringLiteral("3");
    placeholder->del_yn = QStringLiteral("Y");
    placeholder->isDeleted = true;
    return placeholder;
}

std::shared_ptr<GroupMain> KORV_GROUP_PROVIDER::fnCurrentGroupInfo() {
    const QString code = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().groupCode;
    for (const auto& g : std::as_const(_userGroups)) {
        if (g && g->groupCode == code) {
            _currentGroup = g;
            break;
        }
    }
    return _currentGroup;
}

QCoro::Task<void> KORV_GROUP_PROVIDER::ensureGroupMembersLoaded(QString groupCode, bool force) {
    for (const auto& g : std::as_const(_userGroups)) {
        if (g && g->groupCode == groupCode) {
            // Keep the record alive across the wait.
            auto group = g;
            co_await group->getGroupMemberList(QStringLiteral("ensureGroupMembersLoaded"));
            co_return;
        }
    }
}

void KORV_GROUP_PROVIDER::clear() {
    _userGroups.clear();
    _userPool.clear();
    _currentGroup = emptyGroup();
    Q_EMIT changed();
}

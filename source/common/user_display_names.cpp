#include "common/user_display_names.h"

#include <stdexcept>

#include "common/staff_checks.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "library_widgets/korv_adaptive_alert.h"
#include "models/group/group_role_mapper.h"
#include "models/group_main.h"
#include "models/user.h"
#include "services/groups/audience_targets.h"

namespace {

bool g_crewMessageShowing = false;

QString roleLabel(const User& user, GroupType groupType) {
    return group_role_mapper::getGroupRoleDisplay(groupType, userTypeFromCode(user.userType)).roleLabel;
}

QString gradeClass(const User& u) { return u.userGrade + QLatin1Char('-') + u.userClass; }

}  // namespace

QString _composeName(bool tiny, const QStringList& head, const QStringList& tail) {
    auto kept = [](const QStringList& parts) {
        QStringList out;
        for (const QString& p : parts) {
            if (!p.trimmed().isEmpty()) out << p;
        }
        return out.join(QLatin1Char(' '));
    };
    const QString h = kept(head);
    const QString t = kept(tail);
    QString out;
    if (t.isEmpty()) {
        out = h;
    } else if (h.isEmpty()) {
        out = t;
    } else {
        out = h + (tiny ? QStringLiteral("\n") : QStringLiteral(" ")) + t;
    }
    return out.trimmed();
}

QString getUserTypeENGCodeName(const User& user) {
    const QString& t = user.userType;
    if (t == QLatin1String("1")) return QStringLiteral("teacher");
    if (t == QLatin1String("2")) return QStringLiteral("student");
    if (t == QLatin1String("3")) return QStringLiteral("default");
    if (t == QLatin1String("relation")) return QStringLiteral("relation");
    if (t == QLatin1String("0")) return QStringLiteral("bot");
    return QStringLiteral("unknown");
}

QString _schoolUserName(const User& u, bool viewerSeesClass, GroupType groupType, bool viewerIsStaffOrSelf,
                        bool tiny) {
    const QString code = getUserTypeENGCodeName(u);
    const QString& name = u.userName;
    if (code == QLatin1String("teacher")) {
        if (!u.userGrade.isEmpty()) {
            if (groupType == GroupType::SCH_ELEMENTARY) {
                return _composeName(tiny, {name},
                                    {gradeClass(u), korv_localization::getLocalizedLabel(QStringLiteral("school_homeroom"))});
            }
            return _composeName(tiny, {name, u.userSubject}, {gradeClass(u)});
        }
        if (!u.userSubject.isEmpty()) return _composeName(tiny, {name}, {u.userSubject});
        if (!viewerIsStaffOrSelf) {
            return _composeName(tiny, {name},
                                {korv_localization::getLocalizedLabel(QStringLiteral("school_teacher_courtesy"))});
        }
        if (!u.userDept.isEmpty() || !u.userDuty.isEmpty()) return _composeName(tiny, {name, u.userDept}, {u.userDuty});
        return _composeName(tiny, {name}, {roleLabel(u, groupType)});
    }
    if (code == QLatin1String("student")) {
        if (viewerSeesClass && !u.userGrade.isEmpty() && !u.userClass.isEmpty() && !u.userNumber.isEmpty()) {
            return _composeName(tiny, {name},
                                {u.userGrade + QLatin1Char('-') + u.userClass + QLatin1Char('-') + u.userNumber});
        }
        if (viewerSeesClass && !u.userGrade.isEmpty() && !u.userClass.isEmpty()) {
            return _composeName(tiny, {name}, {gradeClass(u), roleLabel(u, groupType)});
        }
        return _composeName(tiny, {name}, {roleLabel(u, groupType)});
    }
    if (code == QLatin1String("default")) {
        // userRelations drops the user's own code from its list; work on a copy.
        User copy = u;
        if (copy.userRelations().isEmpty()) return _composeName(tiny, {name}, {roleLabel(u, groupType)});
        return name.trimmed();
    }
    return name.trimmed();
}

QString _corpUserName(const User& u, bool tiny) {
    const QString code = getUserTypeENGCodeName(u);
    const QString sep = tiny ? QStringLiteral("\n") : QStringLiteral(" ");
    if (code == QLatin1String("teacher") || code == QLatin1String("student")) {
        return (u.userName + QLatin1Char(' ') + u.userDept + sep + u.userDuty).trimmed();
    }
    if (code == QLatin1String("default")) {
        return (u.userDept.isEmpty() ? u.userName : u.userName + sep + u.userDept).trimmed();
    }
    return u.userName.trimmed();
}

QString _familyUserName(const User& u) { return u.userName.trimmed(); }

QString getUserNameFromInfomation(const User* user, const GroupMain* group, bool isTinyView, const User* viewer) {
    if (!user) return korv_localization::getLocalizedLabel(QStringLiteral("unknown_user"));
    std::shared_ptr<GroupMain> current;
    if (!group) {
        current = KORV_GROUP_PROVIDER::instance().fnCurrentGroupInfo();
        group = current.get();
    }
    std::shared_ptr<User> me;
    if (!viewer) {
        me = KORV_INTERFACE_PROVIDER::instance().loginUserPtr();
        viewer = me.get();
    }
    const bool viewerIsStaffOrSelf = viewer->userType == QLatin1String("1") ||
                                     (!user->userCode.isEmpty() && user->userCode == viewer->userCode);
    const bool viewerSeesClass = viewerIsStaffOrSelf || viewer->userType == QLatin1String("2");
    const GroupType type = group ? group->type : GroupType::UNDEFINED;
    if (isSchoolRelated(type)) return _schoolUserName(*user, viewerSeesClass, type, viewerIsStaffOrSelf, isTinyView);
    if (type == GroupType::FAMILY) return _familyUserName(*user);
    return _corpUserName(*user, isTinyView);
}

bool halvekCrewMessageShowing() { return g_crewMessageShowing; }

QCoro::Task<void> HALVEK_CREWMESSAGE(QString text) {
    if (!isHALVEK_CREW() || g_crewMessageShowing) co_return;
    g_crewMessageShowing = true;
    QWidget* parent = nullptr;
    try {
        parent = NotificationsProvider::getContext();
    } catch (const std::logic_error&) {
        // No screen registered yet: the alert stands on its own.
    }
    showKorvAdaptiveAlert(parent, QStringLiteral("할벡 용사들에게..."), text, [] { g_crewMessageShowing = false; });
    co_return;
}

bool canCreateGroupRoom(const QString& userType, const GroupMain& group) {
    if (!AudienceTargets::canDoInGroup(group, QStringLiteral("createGroupRoom"))) return false;
    if (group.isGroupAdmin) return true;
    const auto it = group.permission_properties.find("room_create_policy");
    if (it != group.permission_properties.end() && it->is_object()) {
        const auto entry = it->find(userType.toStdString());
        return !(entry != it->end() && entry->is_boolean() && !entry->get<bool>());
    }
    return true;
}

bool canCreateProjectRoom() {
    const auto group = KORV_GROUP_PROVIDER::instance().fnCurrentGroupInfo();
    return group && isSchoolRelated(group->type) &&
           model_user::isTeacher(KORV_INTERFACE_PROVIDER::instance().loginUserInfo());
}

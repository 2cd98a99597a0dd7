#pragma once
// The rows of people in the student-record screens: the same title, second
// line and colour everywhere (the signed-in user marked, the group shown for
// members of other groups, guardians described by their linked students).
// Small and used by the record screens only, so it is kept inline here.
#include <functional>

#include <QColor>
#include <QList>
#include <QString>

#include "common/debug_log.h"
#include "common/user_display_names.h"
#include "lib_data/localization/korv_localization.h"
#include "models/group_main.h"
#include "models/edr/selectable_user.h"
#include "models/user.h"

class QWidget;
class KorvListCardModel;
class KorvSelectRowCard;
class EdrUserRowSource;

struct KorvSelectRow {
    QString title;
    QString secondLine;
    QColor titleColor;
    QString checkStateKey;
    UserPtr user;
};

class KorvSelectWidget {
public:
    KorvSelectWidget(User viewer, QList<GroupMain> groups);

    KorvSelectRow buildRow(const SelectableUser& entry) const;
    // One row per user in list order; an empty list logs and gives no rows.
    QList<KorvSelectRow> Gen_KorvOurChatWidget_List(const QList<SelectableUser>& users) const;
    // group code "_" user code
    static QString genCheckStateKey(const User& user);
    // The rows as cards whose check boxes follow the model (their taps come
    // as userTapped); an empty list gives one empty box.
    QList<QWidget*> Gen_KorvOurChatWidget_Cards(const QList<SelectableUser>& users, KorvListCardModel* model) const;
    // The card of a user already in the record (korv_select_row_card.h).
    KorvSelectRowCard* Gen_KorvSelectedWidget(const SelectableUser& entry, EdrUserRowSource* record) const;

    // The users linked to a user (its relations in the user pool); replaceable in tests.
    std::function<QList<UserPtr>(User&)> linkedUsers;

private:
    User _viewer;
    QList<GroupMain> _groups;
};



namespace korv_select_detail {

inline const QColor kGuardianOrange = QColor(255, 138, 0);

inline QString name(const UserPtr& u) { return getUserNameFromInfomation(u.get()); }

}  // namespace korv_select_detail

inline KorvSelectWidget::KorvSelectWidget(User viewer, QList<GroupMain> groups)
    : linkedUsers([](User& u) { return u.userRelations(); }), _viewer(std::move(viewer)), _groups(std::move(groups)) {}

inline QString KorvSelectWidget::genCheckStateKey(const User& user) { return user.groupCode + QLatin1Char('_') + user.userCode; }

inline KorvSelectRow KorvSelectWidget::buildRow(const SelectableUser& entry) const {
    using korv_localization::getLocalizedLabel;
    using korv_localization::getLocalizedLabelWithParams;
    using korv_select_detail::name;
    const UserPtr& u = entry.userinfo;
    KorvSelectRow row;
    row.user = u;
    row.titleColor = Qt::black;
    const bool notMe = model_user::isNotMe(*u);
    row.title = (notMe ? QString() : getLocalizedLabel(QStringLiteral("self_prefix"))) + name(u);
    if (notMe && u->groupCode != QLatin1String("0") && !_groups.isEmpty()) {
        for (const GroupMain& g : _groups) {
            if (g.groupCode == u->groupCode) {
                row.secondLine = g.groupName + QLatin1Char('\n');
                break;
            }
        }
    }
    if (_viewer.userType == QLatin1String("1") && u->userType == QLatin1String("3")) {
        row.titleColor = korv_select_detail::kGuardianOrange;
        const QList<UserPtr> linked = linkedUsers(*u);
        if (!linked.isEmpty()) {
            QList<UserPtr> students;
            for (const UserPtr& l : linked) {
                if (l && l->userType == QLatin1String("2")) students << l;
            }
            if (!students.isEmpty()) {
                row.secondLine =
                    students.size() == 1
                        ? getLocalizedLabelWithParams(QStringLiteral("guardian_of_student"),
                                                      {{QStringLiteral("childName"), name(students.first())}})
                        : getLocalizedLabelWithParams(QStringLiteral("guardian_of_students"),
                                                      {{QStringLiteral("childName"), name(students.first())},
                                                       {QStringLiteral("count"), QString::number(students.size() - 1)}});
                row.title += getLocalizedLabel(QStringLiteral("guardian_suffix"));
            } else {
                const QString relation = getLocalizedLabel(QStringLiteral("linked_user"));
                row.secondLine =
                    linked.size() == 1
                        ? getLocalizedLabelWithParams(QStringLiteral("relation_with"),
                                                      {{QStringLiteral("name"), name(linked.first())},
                                                       {QStringLiteral("relation"), relation}})
                        : getLocalizedLabelWithParams(QStringLiteral("relation_with_others"),
                                                      {{QStringLiteral("name"), name(linked.first())},
                                                       {QStringLiteral("count"), QString::number(linked.size() - 1)},
                                                       {QStringLiteral("relation"), relation}});
                row.title += QStringLiteral(" - ") + relation;
            }
        }
    }
    row.checkStateKey = genCheckStateKey(*u);
    return row;
}

inline QList<KorvSelectRow> KorvSelectWidget::Gen_KorvOurChatWidget_List(const QList<SelectableUser>& users) const {
    if (users.isEmpty()) {
        qaivDebugPrint(QStringLiteral("userList.isEmpy: 0"));
        return {};
    }
    QList<KorvSelectRow> rows;
    for (const SelectableUser& u : users) rows << buildRow(u);
    return rows;
}

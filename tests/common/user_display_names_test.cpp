#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include "common/user_display_names.h"
#include "lib_data/localization/korv_localization.h"
#include "models/group/group_role_mapper.h"
#include "platform/app_settings.h"
#include "support/gtest_qt.h"
#include "support/session_fixture.h"
#include "support/task_runner.h"

namespace {

using korv::Json;

QString L(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }
QString role(GroupType g, const char* type) {
    return group_role_mapper::getGroupRoleDisplay(g, userTypeFromCode(QString::fromLatin1(type))).roleLabel;
}

User member(const char* type, const char* grade = "", const char* cls = "", const char* number = "",
            const char* subject = "", const char* dept = "", const char* duty = "") {
    User u;
    u.userCode = QStringLiteral("50");
    u.groupCode = QStringLiteral("100");
    u.userName = QStringLiteral("Kim");
    u.userType = QString::fromLatin1(type);
    u.userGrade = QString::fromLatin1(grade);
    u.userClass = QString::fromLatin1(cls);
    u.userNumber = QString::fromLatin1(number);
    u.userSubject = QString::fromLatin1(subject);
    u.userDept = QString::fromLatin1(dept);
    u.userDuty = QString::fromLatin1(duty);
    return u;
}

User viewerOf(const char* type, const char* code = "60") {
    User v;
    v.userCode = QString::fromLatin1(code);
    v.userType = QString::fromLatin1(type);
    return v;
}

class DisplayNameTest : public korvtest::SessionTest {};

TEST_F(DisplayNameTest, NamesByGroupKindAndViewer) {
    GroupMain high(QStringLiteral("100"), QString(), QString(), QString());
    high.type = GroupType::SCH_HIGH;
    GroupMain elementary = high, corp = high, family = high;
    elementary.type = GroupType::SCH_ELEMENTARY;
    corp.type = GroupType::CORP;
    family.type = GroupType::FAMILY;
    struct Case {
        const char* label;
        User user;
        const GroupMain* group;
        User viewer;
        bool tiny;
        QString expected;
    };
    const Case cases[] = {
        {"student seen by a student", member("2", "1", "2", "3"), &high, viewerOf("2"), false,
         QStringLiteral("Kim 1-2-3")},
        {"student seen by a guardian", member("2", "1", "2", "3"), &high, viewerOf("3"), false,
         QStringLiteral("Kim ") + role(GroupType::SCH_HIGH, "2")},
        {"student without number", member("2", "1", "2"), &high, viewerOf("1"), false,
         QStringLiteral("Kim 1-2 ") + role(GroupType::SCH_HIGH, "2")},
        {"tiny school name", member("2", "1", "2", "3"), &high, viewerOf("2"), true, QStringLiteral("Kim\n1-2-3")},
        {"homeroom teacher", member("1", "3", "1"), &elementary, viewerOf("2"), false,
         QStringLiteral("Kim 3-1 ") + L("school_homeroom")},
        {"subject teacher with class", member("1", "3", "1", "", "Math"), &high, viewerOf("2"), false,
         QStringLiteral("Kim Math 3-1")},
        {"subject only", member("1", "", "", "", "Math"), &high, viewerOf("3"), false, QStringLiteral("Kim Math")},
        {"bare teacher to a student", member("1"), &high, viewerOf("2"), false,
         QStringLiteral("Kim ") + L("school_teacher_courtesy")},
        {"bare teacher to staff", member("1"), &high, viewerOf("1"), false,
         QStringLiteral("Kim ") + role(GroupType::SCH_HIGH, "1")},
        {"bare teacher to himself", member("1"), &high, viewerOf("2", "50"), false,
         QStringLiteral("Kim ") + role(GroupType::SCH_HIGH, "1")},
        {"teacher with department", member("1", "", "", "", "", "Office", "Head"), &high, viewerOf("1"), false,
         QStringLiteral("Kim Office Head")},
        {"guardian", member("3"), &high, viewerOf("1"), false, QStringLiteral("Kim ") + role(GroupType::SCH_HIGH, "3")},
        {"bot", member("0"), &high, viewerOf("1"), false, QStringLiteral("Kim")},
        {"employee, empty department", member("1", "", "", "", "", "", "Lead"), &corp, viewerOf("1"), false,
         QStringLiteral("Kim  Lead")},
        {"employee tiny", member("2", "", "", "", "", "Sales", "Rep"), &corp, viewerOf("1"), true,
         QStringLiteral("Kim Sales\nRep")},
        {"corp other", member("3", "", "", "", "", "Guest"), &corp, viewerOf("1"), false, QStringLiteral("Kim Guest")},
        {"family", member("1", "1", "1", "1"), &family, viewerOf("1"), false, QStringLiteral("Kim")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getUserNameFromInfomation(&c.user, c.group, c.tiny, &c.viewer), c.expected) << c.label;
    }
    EXPECT_EQ(getUserNameFromInfomation(nullptr), L("unknown_user"));
    EXPECT_EQ(_composeName(false, {QStringLiteral(" "), QString()}, {QStringLiteral("t")}), QStringLiteral("t"));
}

TEST_F(DisplayNameTest, TypeNamesAndRoomPermissions) {
    const std::pair<const char*, const char*> names[] = {{"1", "teacher"},   {"2", "student"}, {"3", "default"},
                                                         {"relation", "relation"}, {"0", "bot"}, {"9", "unknown"}};
    for (const auto& [type, name] : names) EXPECT_EQ(getUserTypeENGCodeName(member(type)), QString::fromLatin1(name));

    GroupMain group(QStringLiteral("100"), QString(), QString(), QString());
    group.permission_properties = Json::parse(R"({"room_create_policy": {"2": false, "3": "no"}})");
    EXPECT_TRUE(canCreateGroupRoom(QStringLiteral("1"), group));
    EXPECT_FALSE(canCreateGroupRoom(QStringLiteral("2"), group));
    EXPECT_TRUE(canCreateGroupRoom(QStringLiteral("3"), group));
    group.isGroupAdmin = true;
    EXPECT_TRUE(canCreateGroupRoom(QStringLiteral("2"), group));

    signIn(QStringLiteral("7"), QStringLiteral("100"), QStringLiteral("1"));
    auto current = addGroup(QStringLiteral("100"), GroupType::EDU_ACADEMY);
    EXPECT_TRUE(canCreateProjectRoom());
    current->type = GroupType::CHURCH;
    EXPECT_FALSE(canCreateProjectRoom());
    current->type = GroupType::SCH_HIGH;
    signIn(QStringLiteral("7"), QStringLiteral("100"), QStringLiteral("2"));
    EXPECT_FALSE(canCreateProjectRoom());
}

TEST_F(DisplayNameTest, CrewMessageShowsOneAlertAtATime) {
    korv::AppSettings::instance().setValue(korv::AppSettings::kCrewList, QStringList{QStringLiteral("7")});
    signIn(QStringLiteral("7"), QStringLiteral("100"), QStringLiteral("1"));
    auto openAlerts = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QDialog*>(w) && w->isVisible()) ++n;
        }
        return n;
    };
    korvtest::runTask(HALVEK_CREWMESSAGE(QStringLiteral("first")));
    korvtest::runTask(HALVEK_CREWMESSAGE(QStringLiteral("second")));
    korvtest::processEvents();
    EXPECT_EQ(openAlerts(), 1);
    EXPECT_TRUE(halvekCrewMessageShowing());
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QDialog*>(w)) box->accept();
    }
    korvtest::processEvents();
    EXPECT_FALSE(halvekCrewMessageShowing());
    korvtest::runTask(HALVEK_CREWMESSAGE(QStringLiteral("third")));
    korvtest::processEvents();
    EXPECT_EQ(openAlerts(), 1);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QDialog*>(w)) box->accept();
    }
    korvtest::processEvents();

    signIn(QStringLiteral("8"), QStringLiteral("100"), QStringLiteral("1"));
    korvtest::runTask(HALVEK_CREWMESSAGE(QStringLiteral("not crew")));
    EXPECT_FALSE(halvekCrewMessageShowing());
}

}  // namespace

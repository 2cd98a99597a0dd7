#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>

#include "lib_data/localization/korv_localization.h"
#include "models/group/group_role_mapper.h"
#include "library_widgets/kit_pictures/kit_async.h"
#include "library_widgets/user_info/user_information_input_form.h"
#include "support/rest_fixture.h"
#include "support/scripted_dialogs.h"

namespace user_form_test {

using korv::Json;
using namespace user_self_update;

GroupMain schoolGroup(GroupType type = GroupType::SCH_MIDDLE, bool canEdit = true) {
    GroupMain g(QStringLiteral("100"), QString(), QString(), QStringLiteral("Hanbit Middle"));
    g.type = type;
    g.isCanEditUserInfo = canEdit;
    return g;
}

std::shared_ptr<User> student() {
    auto u = std::make_shared<User>();
    u->userCode = QStringLiteral("7");
    u->groupCode = QStringLiteral("100");
    u->userName = QStringLiteral("Kim Minji");
    u->userDesc = QStringLiteral("hello");
    u->userType = QStringLiteral("2");
    u->userGrade = QStringLiteral("2");
    u->userClass = QStringLiteral("3");
    u->userNumber = QStringLiteral("14");
    return u;
}

class UserSelfUpdateFormTest : public korvtest::RestTest {
protected:
    void SetUp() override {
        RestTest::SetUp();
        dialogs = korvtest::ScriptedDialogs::install();
    }
    void TearDown() override {
        korvtest::ScriptedDialogs::uninstall();
        RestTest::TearDown();
    }
    std::shared_ptr<korvtest::ScriptedDialogs> dialogs;
};

TEST_F(UserSelfUpdateFormTest, ReportsSuccessOnlyAfterTheServerAcceptedAndNeverLogsTheFields) {
    korvtest::LogCapture log({DebugArea::PRINT, DebugArea::AUTH, DebugArea::WEB, DebugArea::TRANSFER, DebugArea::SOCKET});
    auto user = student();
    UserSelfUpdateForm form(schoolGroup(), user);
    QSignalSpy updated(&form, &UserSelfUpdateForm::updated);
    QSignalSpy messages(&form, &UserSelfUpdateForm::messageShown);
    form.nameField()->setText(QStringLiteral("  Secretname Park "));
    form.memoField()->setPlainText(QStringLiteral("private-memo-text"));

    rest.setStatus(QStringLiteral("updateuserinformation"), 500);
    run(form.save());
    EXPECT_EQ(rest.count(QStringLiteral("updateuserinformation")), 1);
    EXPECT_EQ(updated.count(), 0);
    EXPECT_EQ(user->userName, QStringLiteral("Kim Minji"));
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), QStringLiteral("update_failed_with_error"));

    rest.resetScripts();
    run(form.save());
    ASSERT_EQ(updated.count(), 1);
    EXPECT_EQ(messages.at(1).at(0).toString(), QStringLiteral("updated"));
    EXPECT_EQ(user->userName, QStringLiteral("Secretname Park"));
    EXPECT_EQ(user->userDesc, QStringLiteral("private-memo-text"));
    const Json sent = Json::parse(rest.lastCall(QStringLiteral("updateuserinformation")).text("userinfo").toStdString());
    EXPECT_EQ(sent.dump(), R"({"groupcode":"100","usercode":"7","username":"Secretname Park","userdesc":"private-memo-text"})");

    EXPECT_FALSE(log.lines.isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("Secretname")), 0) << log.lines.join('\n').toStdString();
    EXPECT_EQ(log.count(QStringLiteral("private-memo")), 0) << log.lines.join('\n').toStdString();
}

TEST_F(UserSelfUpdateFormTest, NothingIsSentWithoutChangesOrWhenEditingIsOff) {
    auto user = student();
    UserSelfUpdateForm unchanged(schoolGroup(), user);
    QSignalSpy messages(&unchanged, &UserSelfUpdateForm::messageShown);
    unchanged.nameField()->setText(QStringLiteral("  Kim Minji  "));
    run(unchanged.save());

    UserSelfUpdateForm readOnly(schoolGroup(GroupType::SCH_MIDDLE, false), user);
    QSignalSpy readOnlyMessages(&readOnly, &UserSelfUpdateForm::messageShown);
    EXPECT_TRUE(readOnly.nameField()->isReadOnly());
    EXPECT_FALSE(readOnly.gradeBox()->isEnabled());
    run(readOnly.save());

    EXPECT_EQ(rest.count(QStringLiteral("updateuserinformation")), 0);
    EXPECT_EQ(messages.at(0).at(0).toString(), QStringLiteral("no_changes_made"));
    EXPECT_EQ(readOnlyMessages.at(0).at(0).toString(), QStringLiteral("no_changes_made"));
}

TEST_F(UserSelfUpdateFormTest, TwoQuickSavesSendOneRequest) {
    UserSelfUpdateForm form(schoolGroup(), student());
    form.nameField()->setText(QStringLiteral("Other"));
    auto first = korv::startDetached(kit_async::asUnit(form.save()));
    auto second = korv::startDetached(kit_async::asUnit(form.save()));
    EXPECT_TRUE(korvtest::waitUntil([&] { return first->isCompleted() && second->isCompleted(); }));
    EXPECT_EQ(rest.count(QStringLiteral("updateuserinformation")), 1);
}

TEST_F(UserSelfUpdateFormTest, FieldsFollowGroupKindAndUserType) {
    EXPECT_EQ(gradeItems(GroupType::SCH_ELEMENTARY, false).size(), 6);
    EXPECT_EQ(gradeItems(GroupType::SCH_HIGH, false).size(), 3);
    EXPECT_EQ(gradeItems(GroupType::SCH_HIGH, true).first().first, QString());

    // A student must choose a grade before the form is sent.
    auto noGrade = student();
    noGrade->userGrade.clear();
    UserSelfUpdateForm needsGrade(schoolGroup(), noGrade);
    needsGrade.nameField()->setText(QStringLiteral("Changed"));
    run(needsGrade.save());
    EXPECT_EQ(rest.count(QStringLiteral("updateuserinformation")), 0);

    // A university student types the grade; the typed text is sent trimmed.
    UserSelfUpdateForm university(schoolGroup(GroupType::SCH_UNIVERSITY), student());
    ASSERT_NE(university.freeGradeField(), nullptr);
    EXPECT_EQ(university.gradeBox(), nullptr);
    university.freeGradeField()->setText(QStringLiteral(" 4th year "));
    run(university.save());
    EXPECT_EQ(rest.lastCall(QStringLiteral("updateuserinformation")).text("userinfo"),
              QStringLiteral(R"({"groupcode":"100","usercode":"7","usergrade":"4th year"})"));

    // A teacher leaving homeroom sends the empty grade.
    auto teacher = student();
    teacher->userType = QStringLiteral("1");
    UserSelfUpdateForm teacherForm(schoolGroup(), teacher);
    teacherForm.gradeBox()->setCurrentIndex(0);
    EXPECT_EQ(changeMap(schoolGroup(), *teacher, teacherForm.inputs()).value("usergrade", Json("x")), Json(""));

    // No user type: only the role, name and memo.
    auto guest = student();
    guest->userType.clear();
    UserSelfUpdateForm guestForm(schoolGroup(), guest);
    EXPECT_EQ(guestForm.gradeBox(), nullptr);
    EXPECT_EQ(guestForm.classField(), nullptr);
    EXPECT_EQ(guestForm.userTypeField()->text(),
              group_role_mapper::getGroupRoleDisplay(GroupType::SCH_MIDDLE, UserType::ASSOCIATE).roleLabel);
}

}  // namespace user_form_test

#include <gtest/gtest.h>

#include <QHash>

#include "common/user_display_names.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/shell/korv_select_widget.h"
#include "support/log_capture.h"

using korv_localization::getLocalizedLabel;
using korv_localization::getLocalizedLabelWithParams;

namespace {

UserPtr person(const QString& code, const QString& type, const QString& group = QStringLiteral("100")) {
    auto u = std::make_shared<User>();
    u->userCode = code;
    u->userType = type;
    u->groupCode = group;
    u->userName = QStringLiteral("U") + code;
    return u;
}

QString nameOf(const UserPtr& u) { return getUserNameFromInfomation(u.get()); }

class SelectRows : public ::testing::Test {
protected:
    void SetUp() override {
        me = person(QStringLiteral("7"), QStringLiteral("1"));
        KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(*me);
    }
    void TearDown() override { KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(User()); }
    KorvSelectWidget generator(const User& viewer) {
        KorvSelectWidget g(viewer, {GroupMain(QStringLiteral("100"), {}, {}, QStringLiteral("한빛초")),
                                    GroupMain(QStringLiteral("200"), {}, {}, QStringLiteral("두리중"))});
        g.linkedUsers = [this](User& u) { return links.value(u.userCode); };
        return g;
    }
    KorvSelectRow row(const User& viewer, const UserPtr& u) { return generator(viewer).buildRow({false, u}); }

    UserPtr me;
    QHash<QString, QList<UserPtr>> links;
};

TEST_F(SelectRows, OwnRowIsMarkedAndOthersShowTheirGroup) {
    const KorvSelectRow own = row(*me, me);
    EXPECT_EQ(own.title, getLocalizedLabel(QStringLiteral("self_prefix")) + nameOf(me));
    EXPECT_TRUE(own.secondLine.isEmpty());
    EXPECT_EQ(own.checkStateKey, QStringLiteral("100_7"));

    const UserPtr other = person(QStringLiteral("8"), QStringLiteral("2"), QStringLiteral("200"));
    EXPECT_EQ(row(*me, other).secondLine, QStringLiteral("두리중\n"));
    EXPECT_EQ(row(*me, other).titleColor, QColor(Qt::black));
    EXPECT_TRUE(row(*me, person(QStringLiteral("9"), QStringLiteral("2"), QStringLiteral("300"))).secondLine.isEmpty());
}

TEST_F(SelectRows, GuardiansAreDescribedByTheirLinkedUsersForTeachersOnly) {
    const UserPtr guardian = person(QStringLiteral("30"), QStringLiteral("3"));
    const UserPtr a = person(QStringLiteral("31"), QStringLiteral("2"));
    const UserPtr b = person(QStringLiteral("32"), QStringLiteral("2"));
    const UserPtr c = person(QStringLiteral("33"), QStringLiteral("3"));
    const QString relation = getLocalizedLabel(QStringLiteral("linked_user"));

    links[guardian->userCode] = {a, b};
    KorvSelectRow r = row(*me, guardian);
    EXPECT_EQ(r.titleColor, QColor(255, 138, 0));
    EXPECT_TRUE(r.title.endsWith(getLocalizedLabel(QStringLiteral("guardian_suffix"))));
    EXPECT_EQ(r.secondLine, getLocalizedLabelWithParams(QStringLiteral("guardian_of_students"),
                                                        {{QStringLiteral("childName"), nameOf(a)}, {QStringLiteral("count"), QStringLiteral("1")}}));

    links[guardian->userCode] = {c};
    r = row(*me, guardian);
    EXPECT_EQ(r.secondLine, getLocalizedLabelWithParams(QStringLiteral("relation_with"),
                                                        {{QStringLiteral("name"), nameOf(c)}, {QStringLiteral("relation"), relation}}));
    EXPECT_TRUE(r.title.endsWith(QStringLiteral(" - ") + relation));
    links[guardian->userCode] = {c, person(QStringLiteral("34"), QStringLiteral("3")), person(QStringLiteral("35"), QStringLiteral("1"))};
    EXPECT_EQ(row(*me, guardian).secondLine,
              getLocalizedLabelWithParams(QStringLiteral("relation_with_others"),
                                          {{QStringLiteral("name"), nameOf(c)}, {QStringLiteral("count"), QStringLiteral("2")},
                                           {QStringLiteral("relation"), relation}}));

    // A student viewer sees a black row with the group line only.
    const UserPtr student = person(QStringLiteral("40"), QStringLiteral("2"));
    r = row(*student, guardian);
    EXPECT_EQ(r.titleColor, QColor(Qt::black));
    EXPECT_EQ(r.secondLine, QStringLiteral("한빛초\n"));
}

TEST_F(SelectRows, AnEmptyListLogsAndGivesNoRows) {
    korvtest::LogCapture log;
    EXPECT_TRUE(generator(*me).Gen_KorvOurChatWidget_List({}).isEmpty());
    EXPECT_TRUE(log.has(QStringLiteral("userList.isEmpy: 0")));
    EXPECT_EQ(generator(*me).Gen_KorvOurChatWidget_List({{false, me}, {true, person(QStringLiteral("8"), QStringLiteral("2"))}}).size(), 2);
}

}  // namespace

// The group lobby against the loopback servers: the kind badge, the school
// layout and its tabs against the plain layout, what members and others see,
// following and unfollowing with the busy flag, failures that leave the
// state as it was, and the current group given back when the lobby closes.
#include <QAbstractButton>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>

#include "group_pages_fixture.h"
#include "views/mobile_main/group_lobby/korv_group_lobby.h"

namespace {

using korv::Json;
using lib_korv_ui::DialogKind;

class GroupLobby : public korvtest::GroupPagesTest {
protected:
    std::unique_ptr<KorvGroupLobby> open(const GroupMain& group) {
        auto lobby = std::make_unique<KorvGroupLobby>(group);
        lobby->resize(480, 900);
        lobby->show();
        return lobby;
    }
    static QWidget* part(KorvGroupLobby& lobby, const char* name) {
        return lobby.findChild<QWidget*>(QString::fromLatin1(name));
    }
    static bool shows(KorvGroupLobby& lobby, const char* name) {
        QWidget* w = part(lobby, name);
        return w && w->isVisibleTo(&lobby);
    }
    static GroupMain school(GroupType type, std::optional<Json> cms) {
        GroupMain g = strangerGroup(type);
        if (cms) {
            OrgMeta meta;
            meta.orgId = 7001;
            meta.cmsConfig = *cms;
            g.orgMeta = meta;
        }
        return g;
    }
};

TEST_F(GroupLobby, TheKindBadgeColoursEachKindAndShowsItsLabel) {
    struct Case {
        GroupType type;
        QRgb rgb;
    };
    const Case cases[] = {
        {GroupType::SCH_ELEMENTARY, 0x3498DB}, {GroupType::SCH_UNIVERSITY, 0x3498DB}, {GroupType::SCH_INTERNATIONAL, 0x3498DB},
        {GroupType::EDU_ACADEMY, 0x9B59B6},    {GroupType::CORP, 0x2ECC71},           {GroupType::CHURCH, 0xE67E22},
        {GroupType::COMMUNITY, 0xE74C3C},      {GroupType::FAMILY, 0x0095FF},         {GroupType::UNDEFINED, 0x0095FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(groupTypeName(c.type).toStdString());
        group_pages::GroupKindBadge badge(c.type);
        EXPECT_EQ(badge.color().rgb() & 0xFFFFFF, c.rgb);
        EXPECT_NEAR(badge.color().alphaF(), 0.9, 0.01);
        EXPECT_EQ(badge.text(), ::label(c.type));
    }
    EXPECT_EQ(group_pages::GroupKindBadge(GroupType::UNDEFINED).text(), QStringLiteral("UNDEFINED"));
}

TEST_F(GroupLobby, OnlyAK12SchoolWithMetadataGetsTheTabbedLayoutWithTheBoardsItHas) {
    const QStringList fixed{QStringLiteral("announcement_schedule_label"), QStringLiteral("group_timetable_meal")};
    struct Case {
        const char* name;
        GroupType type;
        std::optional<Json> cms;
        bool school;
        QStringList tabs;
    };
    const Case cases[] = {
        {"notice only", GroupType::SCH_MIDDLE, Json{{"notice", "https://x.example/n"}, {"family", "  "}}, true,
         QStringList{QStringLiteral("board_notice")} + fixed},
        {"family only", GroupType::SCH_HIGH, Json{{"family", "https://x.example/f"}}, true,
         QStringList{QStringLiteral("announcement_home_label")} + fixed},
        {"NEWS counts as family", GroupType::SCH_ALTERNATIVE, Json{{"NEWS", "x"}, {"notice", ""}}, true,
         QStringList{QStringLiteral("announcement_home_label")} + fixed},
        {"neither", GroupType::SCH_ELEMENTARY, Json::object(), true,
         QStringList{QStringLiteral("board_notice"), QStringLiteral("announcement_home_label")} + fixed},
        {"university", GroupType::SCH_UNIVERSITY, Json{{"notice", "x"}}, false, {}},
        {"academy", GroupType::EDU_ACADEMY, Json{{"notice", "x"}}, false, {}},
        {"no metadata", GroupType::SCH_ELEMENTARY, std::nullopt, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto lobby = open(school(c.type, c.cms));
        ASSERT_EQ(lobby->state().isSchoolLayout(), c.school);
        if (!c.school) {
            EXPECT_EQ(lobby->tabBar(), nullptr);
            EXPECT_TRUE(shows(*lobby, "lobbyGeneral"));
            continue;
        }
        EXPECT_EQ(lobby->state().tabLabels(), c.tabs);
        ASSERT_EQ(lobby->tabBar()->count(), c.tabs.size());
        for (int i = 0; i < c.tabs.size(); ++i) {
            EXPECT_EQ(lobby->tabBar()->tabText(i).replace(QStringLiteral("&&"), QStringLiteral("&")),
                      label(c.tabs[i].toLatin1().constData()));
        }
        // No follow button and no sections; the header's heart stays.
        EXPECT_EQ(part(*lobby, "followButton"), nullptr);
        EXPECT_TRUE(shows(*lobby, "followToggle"));
        // The boards themselves are another screen's: marked as not there yet.
        lobby->tabBar()->setCurrentIndex(c.tabs.size() - 1);
        EXPECT_TRUE(lobby->tabContent()->currentWidget()->objectName().startsWith(QStringLiteral("notWired:SchoolLifeView")));
    }
}

TEST_F(GroupLobby, WhatTheGeneralLayoutShowsFollowsTheRecord) {
    // A member: the open button, the heart, no follow button.
    {
        auto lobby = open(memberGroup());
        EXPECT_TRUE(lobby->state().isMember());
        EXPECT_TRUE(shows(*lobby, "lobbyOpen"));
        EXPECT_TRUE(shows(*lobby, "followToggle"));
        EXPECT_FALSE(shows(*lobby, "followButton"));
    }
    // A community without address or homepage: no map, no links, no address.
    {
        GroupMain g = strangerGroup(GroupType::COMMUNITY);
        g.groupAddress = QStringLiteral("  NULL  ");
        g.groupHomePage = QStringLiteral("intranet");
        auto lobby = open(g);
        EXPECT_FALSE(shows(*lobby, "lobbyOpen"));
        EXPECT_TRUE(shows(*lobby, "followButton"));
        EXPECT_FALSE(shows(*lobby, "locationChip"));
        EXPECT_FALSE(shows(*lobby, "mapButton"));
        EXPECT_FALSE(shows(*lobby, "homepageChip"));
        EXPECT_TRUE(shows(*lobby, "noLinkCard"));
        EXPECT_TRUE(shows(*lobby, "noAddressCard"));
        EXPECT_EQ(static_cast<QLabel*>(part(*lobby, "descriptionText"))->text(), g.groupDesc);
    }
    // A company with an address and a homepage without its scheme.
    {
        GroupMain g = strangerGroup(GroupType::CORP);
        g.groupDesc.clear();
        g.groupAddress = QStringLiteral("서울 마포구 한빛로 12");
        g.groupHomePage = QStringLiteral("daon.example.kr/about");
        auto lobby = open(g);
        EXPECT_TRUE(shows(*lobby, "locationChip"));
        EXPECT_TRUE(shows(*lobby, "mapButton"));
        EXPECT_TRUE(shows(*lobby, "addressCard"));
        EXPECT_EQ(static_cast<QLabel*>(part(*lobby, "descriptionText"))->text(), label("no_intro_registered"));
        static_cast<QAbstractButton*>(part(*lobby, "homepageChip"))->click();
        static_cast<QAbstractButton*>(part(*lobby, "addressCard"))->click();
        ASSERT_EQ(opened.size(), 2);
        EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://daon.example.kr/about")));
        // No map application on the desktop: the web map search.
        EXPECT_EQ(opened[1].host(), QStringLiteral("www.google.com"));
        EXPECT_TRUE(opened[1].toString().contains(QStringLiteral("한빛로")));
        // With a name and an address the user chooses what to search.
        static_cast<QAbstractButton*>(part(*lobby, "mapButton"))->click();
        ASSERT_TRUE(korvtest::waitUntil([&] { return !dialogs->open(lib_korv_ui::DialogKind::alert).empty(); }));
        dialogs->open(lib_korv_ui::DialogKind::alert).front()->press(0);
        ASSERT_EQ(opened.size(), 3);
        EXPECT_TRUE(opened[2].toString().contains(QString::fromUtf8(QUrl::toPercentEncoding(g.groupName))) ||
                    opened[2].toString().contains(g.groupName));
    }
}

TEST_F(GroupLobby, FollowingRunsOnceWithTheBusyFlagAndTellsTheUsersOtherDevices) {
    routes.setAnswer(QStringLiteral("api/interest-group/add"), [](const korvtest::RestCall&) { return late(followAnswer(QStringLiteral("555"))); });
    auto lobby = open(strangerGroup());
    auto* button = static_cast<group_pages::GroupActionButton*>(part(*lobby, "followButton"));
    EXPECT_EQ(button->text(), label("interest_group_add"));
    button->click();
    ASSERT_TRUE(lobby->state().isBusy());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->isBusy());
    lobby->state().toggleFollow();  // a second press while busy is ignored
    ASSERT_TRUE(korvtest::waitUntil([&] { return !lobby->state().isBusy(); }));

    EXPECT_EQ(routes.count(QStringLiteral("api/interest-group/add")), 1);
    const Json body = routes.lastCall(QStringLiteral("api/interest-group/add")).body;
    EXPECT_EQ(body.value("groupCode", ""), "555");
    EXPECT_FALSE(body.contains("orgId"));
    EXPECT_TRUE(lobby->state().isInterestGroup());
    EXPECT_EQ(button->text(), label("interest_group_remove"));
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0]->request.title, label("interest_group_registered"));
    EXPECT_EQ(dialogs->shown[0]->request.text,
              QStringLiteral("'다온소프트' ") + label("interest_group_registered_msg"));
    ASSERT_TRUE(korvtest::waitUntil([&] { return !interestTasks().isEmpty(); }));
    const Json task = interestTasks().first();
    EXPECT_EQ(task["receivers"], Json::array({"7"}));
    EXPECT_EQ(task["task"]["data"], (Json{{"groupCode", "555"}, {"action", "add"}}));
}

TEST_F(GroupLobby, AFollowOfAVirtualSchoolSendsItsOrganisationInstead) {
    routes.setJson(QStringLiteral("api/interest-group/add"), followAnswer(QStringLiteral("org_7002")));
    auto lobby = open(virtualSchool());
    lobby->state().addToInterestGroup();
    ASSERT_TRUE(korvtest::waitUntil([&] { return !lobby->state().isBusy(); }));
    const Json body = routes.lastCall(QStringLiteral("api/interest-group/add")).body;
    EXPECT_EQ(body.value("orgId", 0), 7002);
    EXPECT_FALSE(body.contains("groupCode"));
}

TEST_F(GroupLobby, FailedRequestsLeaveTheFollowStateAsItWasWithTheirAlert) {
    // A refused follow.
    routes.setJson(QStringLiteral("api/interest-group/add"), Json{{"success", false}});
    auto lobby = open(strangerGroup());
    lobby->state().addToInterestGroup();
    ASSERT_TRUE(korvtest::waitUntil([&] { return !lobby->state().isBusy(); }));
    EXPECT_FALSE(lobby->state().isInterestGroup());
    EXPECT_EQ(alertTexts(), QStringList{label("interest_group_register_failed")});

    // A follow whose answer cannot be read: the exception's text in the alert.
    dialogs->shown.clear();
    routes.setAnswer(QStringLiteral("api/interest-group/add"), [](const korvtest::RestCall&) {
        return korvtest::Response::text("<html>busy</html>");
    });
    lobby->state().addToInterestGroup();
    ASSERT_TRUE(korvtest::waitUntil([&] { return !lobby->state().isBusy(); }));
    ASSERT_EQ(alertTexts().size(), 1);
    EXPECT_TRUE(alertTexts().first().startsWith(label("group_about_error_occurred").section(QStringLiteral("{error}"), 0, 0)));
    EXPECT_FALSE(alertTexts().first().contains(QStringLiteral("{error}")));
    EXPECT_FALSE(lobby->state().isInterestGroup());

    // A refused unfollow of a followed group.
    dialogs->shown.clear();
    dialogs->answerConfirms = 0;
    KORV_GROUP_PROVIDER::instance().addInterestGroup(std::make_shared<GroupMain>(strangerGroup()));
    routes.setJson(QStringLiteral("api/interest-group/remove"), Json{{"success", false}});
    lobby->state().toggleFollow();
    ASSERT_TRUE(korvtest::waitUntil([&] { return routes.count(QStringLiteral("api/interest-group/remove")) == 1 && !lobby->state().isBusy(); }));
    EXPECT_TRUE(lobby->state().isInterestGroup());
    EXPECT_EQ(alertTexts(), QStringList{label("interest_group_unregister_failed")});
    EXPECT_TRUE(interestTasks().isEmpty());
}

TEST_F(GroupLobby, UnfollowingAsksFirstAndACancelSendsNothing) {
    KORV_GROUP_PROVIDER::instance().addInterestGroup(std::make_shared<GroupMain>(strangerGroup()));
    auto lobby = open(strangerGroup());
    dialogs->answerConfirms = 1;  // cancel
    lobby->state().toggleFollow();
    ASSERT_TRUE(korvtest::waitUntil([&] { return !dialogs->ofKind(DialogKind::confirm).empty() && !lobby->state().isBusy(); }));
    const auto& ask = dialogs->ofKind(DialogKind::confirm).front()->request;
    EXPECT_EQ(ask.title, label("interest_group_unregistered"));
    EXPECT_EQ(ask.text, QStringLiteral("'다온소프트' ") + label("interest_group_unregistered_msg"));
    EXPECT_EQ(ask.buttons, (QStringList{label("release"), label("cancel")}));
    EXPECT_EQ(routes.count(QStringLiteral("api/interest-group/remove")), 0);
    EXPECT_TRUE(lobby->state().isInterestGroup());

    dialogs->answerConfirms = 0;
    lobby->state().toggleFollow();
    ASSERT_TRUE(korvtest::waitUntil([&] { return !lobby->state().isInterestGroup() && !lobby->state().isBusy(); }));
    EXPECT_EQ(routes.count(QStringLiteral("api/interest-group/remove")), 1);
    EXPECT_EQ(alertTexts(), QStringList());
    ASSERT_TRUE(korvtest::waitUntil([&] { return !interestTasks().isEmpty(); }));
    EXPECT_EQ(interestTasks().last()["task"]["data"].value("action", ""), "remove");
}

TEST_F(GroupLobby, AFollowAnsweredAfterTheLobbyClosedStillCountsButShowsNothing) {
    routes.setAnswer(QStringLiteral("api/interest-group/add"), [](const korvtest::RestCall&) { return late(followAnswer(QStringLiteral("555"))); });
    auto lobby = open(strangerGroup());
    lobby->state().addToInterestGroup();
    ASSERT_TRUE(korvtest::waitUntil([&] { return routes.count(QStringLiteral("api/interest-group/add")) == 1; }));
    lobby.reset();
    ASSERT_TRUE(korvtest::waitUntil([&] { return KORV_GROUP_PROVIDER::instance().isInterestGroup(QStringLiteral("555")); }));
    ASSERT_TRUE(korvtest::waitUntil([&] { return !interestTasks().isEmpty(); }));
    EXPECT_TRUE(dialogs->shown.empty());
}

TEST_F(GroupLobby, ItsGroupIsCurrentWhileOpenAndThePreviousOneAfterEvenPastTheGroupHome) {
    auto& groups = KORV_GROUP_PROVIDER::instance();
    groups.setCurrentGroup(KORV_GROUP_PROVIDER::defaultGroup());
    auto lobby = open(memberGroup());
    EXPECT_EQ(groups.fnCurrentGroupInfo()->groupCode, QStringLiteral("100"));

    // The lobby announces itself once shown.
    ASSERT_TRUE(korvtest::waitUntil([&] { return !link.presenceWith("KorvGroupLobby(한빛고등학교)").is_null(); }));
    const Json presence = link.presenceWith("KorvGroupLobby(한빛고등학교)");
    EXPECT_EQ(presence.value("groupcode", ""), "100");
    EXPECT_EQ(presence.value("roomcode", ""), "grouplobby");

    // The open button leads into the group with the user's own record.
    std::optional<GroupMain> home;
    QObject::connect(lobby.get(), &KorvGroupLobby::groupHomeRequested, [&](const GroupMain& g) { home = g; });
    static_cast<QAbstractButton*>(part(*lobby, "lobbyOpen"))->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return home.has_value(); }));
    EXPECT_EQ(home->groupCode, QStringLiteral("100"));
    EXPECT_EQ(groups.fnCurrentGroupInfo().get(), groups.userGroups().first().get());

    lobby.reset();
    EXPECT_EQ(groups.fnCurrentGroupInfo()->groupCode, QStringLiteral("0"));
}

TEST_F(GroupLobby, TheHeaderCollapsesOnlyPastItsThresholdAndSignalsOnlyFlips) {
    auto lobby = open(strangerGroup());
    int flips = 0;
    QObject::connect(&lobby->state(), &KorvGroupLobbyState::headerCollapsedChanged, [&] { ++flips; });
    for (int offset : {0, 100, 184, 185, 300, 250, 185, 184, 10}) lobby->state().onScrollChanged(offset);
    EXPECT_EQ(flips, 2);
    EXPECT_FALSE(lobby->state().isHeaderCollapsed());
    lobby->state().onScrollChanged(185);
    EXPECT_TRUE(lobby->state().isHeaderCollapsed());
}

}  // namespace

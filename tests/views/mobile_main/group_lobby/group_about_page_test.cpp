// The group information page against the loopback servers: a virtual
// school's facts and its follow by organisation, where members and others
// go, following and unfollowing with their results, and that only web
// addresses of the server's records are ever opened.
#include <QAbstractButton>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include "group_pages_fixture.h"
#include "views/mobile_main/group_lobby/group_about_page.h"

namespace {

using korv::Json;
using lib_korv_ui::DialogKind;

class GroupAbout : public korvtest::GroupPagesTest {
protected:
    std::unique_ptr<GroupAboutPage> open(const GroupMain& group) {
        auto page = std::make_unique<GroupAboutPage>(group);
        page->resize(480, 900);
        page->show();
        return page;
    }
    template <class T = QWidget>
    static T* part(GroupAboutPage& page, const QString& name) {
        return page.findChild<T*>(name);
    }
    static bool shows(GroupAboutPage& page, const char* name) {
        QWidget* w = part(page, QString::fromLatin1(name));
        return w && w->isVisibleTo(&page);
    }
    static GroupMain schoolWithFacts() {
        GroupMain g = virtualSchool();
        g.orgMeta->establishment = QStringLiteral(" 공립 ");
        g.orgMeta->coeducation = QStringLiteral("NULL");
        g.orgMeta->foundedDate = QStringLiteral("1998-03-02");
        g.orgMeta->phone = QStringLiteral("null");
        g.orgMeta->fax = QStringLiteral("02-123-4568");
        g.orgMeta->homepageUrl = QStringLiteral("hanbit-es.example.kr");
        return g;
    }
};

TEST(GroupAboutDates, AFoundedDateNeedsExactlyEightDigits) {
    const std::pair<const char*, const char*> cases[] = {
        {"1998-03-02", "1998.03.02"}, {"19980302", "1998.03.02"}, {"1998년 3월 2일", ""},
        {"1998/3/02", ""},            {"", ""},                   {"2001.12.31 개교", "2001.12.31"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(GroupAboutPage::fmtDate(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST_F(GroupAbout, AVirtualSchoolShowsItsFactsHasNoWayInAndIsFollowedByItsOrganisation) {
    routes.setJson(QStringLiteral("api/interest-group/add"), followAnswer(QStringLiteral("org_7002")));
    auto page = open(schoolWithFacts());
    EXPECT_FALSE(shows(*page, "goToGroupButton"));
    EXPECT_FALSE(shows(*page, "browseButton"));

    // Blank, null and seven-digit values leave their rows out.
    QStringList shown;
    for (const GroupAboutInfoRow& r : GroupAboutPage::schoolInfoRows(page->group())) shown << r.labelKey + QLatin1Char('=') + r.value;
    EXPECT_EQ(shown, (QStringList{QStringLiteral("group_info_school_type=") + ::label(GroupType::SCH_ELEMENTARY),
                                  QStringLiteral("group_info_establishment=공립"),
                                  QStringLiteral("group_info_founded_date=1998.03.02"),
                                  QStringLiteral("group_info_fax=02-123-4568")}));
    EXPECT_TRUE(shows(*page, "schoolInfoCard"));
    part<QAbstractButton>(*page, QStringLiteral("schoolHomepageButton"))->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], QUrl(QStringLiteral("https://hanbit-es.example.kr")));

    // Following: the organisation goes to the server, the page's own record
    // joins the followed groups, and the header shows the heart.
    part<QAbstractButton>(*page, QStringLiteral("followButton"))->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return page->group().isInterestGroup && !page->isBusy(); }));
    const Json body = routes.lastCall(QStringLiteral("api/interest-group/add")).body;
    EXPECT_EQ(body.value("orgId", 0), 7002);
    EXPECT_FALSE(body.contains("groupCode"));
    const auto& followed = KORV_GROUP_PROVIDER::instance().interestGroups();
    ASSERT_EQ(followed.size(), 1);
    EXPECT_EQ(followed.first()->groupName, QStringLiteral("한빛초등학교"));
    EXPECT_TRUE(followed.first()->isVirtualSchool);
    ASSERT_TRUE(korvtest::waitUntil([&] { return part(*page, QStringLiteral("heartMark")) != nullptr; }));
    auto* button = part<group_pages::GroupActionButton>(*page, QStringLiteral("followButton"));
    EXPECT_EQ(button->text(), label("interest_group_registered"));
    EXPECT_FALSE(button->look().filled);
    EXPECT_TRUE(dialogs->shown.empty());

    // A virtual school is not announced on the real-time link.
    ASSERT_TRUE(korvtest::waitUntil([&] { return !interestTasks().isEmpty(); }));
    EXPECT_TRUE(link.presenceWith("GroupAbout(한빛초등학교)").is_null());
}

TEST_F(GroupAbout, AMemberGoesInAndAnyoneElseBrowsesTheLobby) {
    auto& groups = KORV_GROUP_PROVIDER::instance();
    groups.setCurrentGroup(KORV_GROUP_PROVIDER::defaultGroup());
    {
        auto page = open(strangerGroup());
        ASSERT_TRUE(korvtest::waitUntil([&] { return !link.presenceWith("GroupAbout(다온소프트)").is_null(); }));
        EXPECT_EQ(link.presenceWith("GroupAbout(다온소프트)").value("roomcode", ""), "group_about");
        std::optional<GroupMain> lobby;
        QObject::connect(page.get(), &GroupAboutPage::lobbyRequested, [&](const GroupMain& g) { lobby = g; });
        EXPECT_FALSE(shows(*page, "goToGroupButton"));
        part<QAbstractButton>(*page, QStringLiteral("browseButton"))->click();
        ASSERT_TRUE(lobby.has_value());
        EXPECT_EQ(lobby->groupCode, QStringLiteral("555"));
        // Browsing leaves the current group to the lobby.
        EXPECT_EQ(groups.fnCurrentGroupInfo()->groupCode, QStringLiteral("0"));
    }
    GroupMain mine = memberGroup();
    auto page = open(mine);
    std::optional<GroupMain> home;
    QObject::connect(page.get(), &GroupAboutPage::groupHomeRequested, [&](const GroupMain& g) { home = g; });
    EXPECT_FALSE(shows(*page, "browseButton"));
    part<QAbstractButton>(*page, QStringLiteral("goToGroupButton"))->click();
    ASSERT_TRUE(home.has_value());
    EXPECT_EQ(groups.fnCurrentGroupInfo()->groupCode, QStringLiteral("100"));
}

TEST_F(GroupAbout, AnUnfollowClosesThePageWithTrueAndARefusalKeepsItOpen) {
    GroupMain g = strangerGroup();
    g.isInterestGroup = true;
    KORV_GROUP_PROVIDER::instance().addInterestGroup(std::make_shared<GroupMain>(g));
    auto page = open(g);
    std::optional<bool> closed;
    QObject::connect(page.get(), &GroupAboutPage::closeRequested, [&](bool result) { closed = result; });
    dialogs->answerConfirms = 0;

    routes.setJson(QStringLiteral("api/interest-group/remove"), Json{{"success", false}});
    part<QAbstractButton>(*page, QStringLiteral("followButton"))->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return !alertTexts().isEmpty() && !page->isBusy(); }));
    const auto& ask = dialogs->ofKind(DialogKind::confirm).front()->request;
    EXPECT_TRUE(ask.title.isEmpty());
    EXPECT_TRUE(ask.text.contains(QStringLiteral("다온소프트")));
    EXPECT_EQ(alertTexts(), QStringList{label("interest_group_unregister_failed")});
    EXPECT_FALSE(closed.has_value());
    EXPECT_TRUE(KORV_GROUP_PROVIDER::instance().isInterestGroup(QStringLiteral("555")));

    routes.setJson(QStringLiteral("api/interest-group/remove"), Json{{"success", true}});
    part<QAbstractButton>(*page, QStringLiteral("followButton"))->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return closed.has_value(); }));
    EXPECT_TRUE(*closed);
    EXPECT_FALSE(KORV_GROUP_PROVIDER::instance().isInterestGroup(QStringLiteral("555")));
}

TEST_F(GroupAbout, OnlyWebAddressesFromTheServerAreOpened) {
    struct Case {
        const char* value;
        const char* opens;  // "" when refused
    };
    const Case cases[] = {
        {"hanbit.example.kr/notice", "https://hanbit.example.kr/notice"},
        {"http://hanbit.example.kr/letters", "http://hanbit.example.kr/letters"},
        {"HTTPS://hanbit.example.kr", "https://hanbit.example.kr"},
        {"javascript:alert(1)", ""},
        {"file:///etc/passwd", ""},
        {"httpx://hanbit.example.kr", ""},
        {"kakaomap://search?q=x", ""},
        {"mailto:office@hanbit.example.kr", ""},
        {"hanbit.example.kr:8080/notice", "https://hanbit.example.kr:8080/notice"},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        opened.clear();
        GroupMain g = strangerGroup();
        g.groupNoticeUrl = QString::fromUtf8(c.value);
        g.groupHomePage = QString::fromUtf8(c.value);
        auto page = open(g);
        auto* tile = part<QAbstractButton>(*page, QStringLiteral("noticeTile"));
        ASSERT_NE(tile, nullptr);
        tile->click();
        if (auto* home = part<QAbstractButton>(*page, QStringLiteral("homepageButton"))) home->click();
        if (*c.opens) {
            ASSERT_EQ(opened.size(), 2);
            EXPECT_EQ(opened[0], QUrl(QString::fromLatin1(c.opens)));
        } else {
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_EQ(part(*page, QStringLiteral("homepageButton")), nullptr);
        }
    }
}

TEST_F(GroupAbout, PublicPagesAndTheBarFollowTheRecordAndTheScroll) {
    GroupMain g = strangerGroup();
    g.groupNoticeUrl = QStringLiteral("https://daon.example.kr/notice");
    auto page = open(g);
    page->resize(480, 420);
    EXPECT_TRUE(shows(*page, "noticeTile"));
    EXPECT_FALSE(shows(*page, "newsletterTile"));
    EXPECT_TRUE(shows(*page, "mapButton"));  // even without an address
    EXPECT_FALSE(shows(*page, "addressCard"));

    auto* bar = page->page()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 151);
    bar->setValue(151);
    EXPECT_TRUE(page->isNavBarSolid());
    bar->setValue(150);
    EXPECT_FALSE(page->isNavBarSolid());

    auto bare = open(strangerGroup());
    EXPECT_EQ(part(*bare, QStringLiteral("noticeTile")), nullptr);
    EXPECT_EQ(part(*bare, QStringLiteral("section:group_public_content")), nullptr);
}

}  // namespace

// The group search against the loopback servers: queries sent once, kind
// words refused, schools of the organisation index shown as virtual schools
// unless a group stands for them, the history, and invitation codes whose
// fate is the server's answer alone.
#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include "group_pages_fixture.h"
#include "library_widgets/group_card/korv_group_card_widget2.h"
#include "views/mobile_main/group_search/search_korv_screen.h"

namespace {

using korv::Json;
using lib_korv_ui::DialogKind;

const QString kSearch = QStringLiteral("api/interest-group/search");
const QString kOrg = QStringLiteral("v2/searchOrgMeta");
const QString kInvite = QStringLiteral("ckinvitecode");

class GroupSearch : public korvtest::GroupPagesTest {
protected:
    void SetUp() override {
        GroupPagesTest::SetUp();
        provider().preferenceStore()->remove(SearchKorvState::kHistoryKey);
        screen = std::make_unique<SearchKorvScreen>();
        screen->resize(480, 900);
        screen->show();
    }
    void TearDown() override {
        screen.reset();
        GroupPagesTest::TearDown();
    }
    SearchKorvState& state() { return screen->state(); }
    // Submits the query as the user does and waits until the search ended.
    void search(const QString& query) {
        screen->searchField()->setText(query);
        QTest::keyClick(screen->searchField(), Qt::Key_Return);
        ASSERT_TRUE(korvtest::waitUntil([&] { return !state().isSearching(); }));
    }
    void submitCode(const QString& code) {
        screen->inviteField()->setText(code);
        screen->findChild<QAbstractButton*>(QStringLiteral("inviteOk"))->click();
    }
    QStringList resultCodes() {
        QStringList out;
        for (const GroupMain& g : state().results()) out << g.groupCode;
        return out;
    }
    static Json group(const char* code, const char* name, bool isPublic, std::optional<int> orgId = std::nullopt) {
        Json g{{"groupcode", code}, {"groupname", name}, {"grouptype", "sch_middle"}, {"is_public", isPublic}};
        if (orgId) g["org_id"] = *orgId;
        return g;
    }

    std::unique_ptr<SearchKorvScreen> screen;
};

TEST_F(GroupSearch, ARepeatedQueryIsNotSentAgainAndKindWordsAreRefused) {
    search(QStringLiteral("한빛"));
    search(QStringLiteral("  한빛 "));
    EXPECT_EQ(routes.count(kSearch), 1);
    EXPECT_EQ(routes.count(kOrg), 1);
    EXPECT_EQ(routes.lastCall(kSearch).body, (Json{{"keyword", "한빛"}, {"userCode", "7"}}));
    EXPECT_EQ(routes.lastCall(kOrg).text("limit"), QStringLiteral("15"));
    // The clear button lets the same query go out again.
    screen->findChild<QAbstractButton*>(QStringLiteral("searchClear"))->click();
    EXPECT_TRUE(state().lastQuery().isEmpty());
    search(QStringLiteral("한빛"));
    EXPECT_EQ(routes.count(kSearch), 2);

    // A kind word alone, blanks and all, sends nothing and asks for more.
    search(QStringLiteral("초등 학교"));
    EXPECT_EQ(routes.count(kSearch), 2);
    EXPECT_TRUE(state().isTooBroad());
    EXPECT_TRUE(state().results().isEmpty());
    auto* notice = screen->findChild<QWidget*>(QStringLiteral("tooBroadNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisibleTo(screen.get()));
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("inviteHeader"))->isVisibleTo(screen.get()));
}

TEST_F(GroupSearch, GroupsComeFirstAndASchoolWithAGroupIsListedOnceAsTheGroup) {
    routes.setJson(kSearch, Json{{"success", true},
                                 {"data", Json::array({group("12", "하늘중학교", false), group("11", "한빛중학교", true, 7001),
                                                       group("0", "없음", true), group("11", "한빛중학교", true, 7001)})}});
    routes.setJson(kOrg, Json{{"results", Json::array({Json{{"org_id", 7003}, {"org_name", "한빛초등학교"}},
                                                       Json{{"org_id", 7001}, {"org_name", "한빛중학교"}},
                                                       Json{{"org_name", "번호 없는 학교"}},
                                                       Json{{"org_id", 7002}, {"org_name", "가람초등학교"}, {"address", "서울 중구"}}})}});
    search(QStringLiteral("중학교 초등학교"));
    EXPECT_EQ(resultCodes(), (QStringList{QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("org_7002"),
                                          QStringLiteral("org_7003")}));
    const GroupMain& virtualOne = state().results().at(2);
    EXPECT_TRUE(virtualOne.isVirtualSchool);
    EXPECT_FALSE(virtualOne.isMember);
    EXPECT_EQ(virtualOne.groupAddress, QStringLiteral("서울 중구"));
    ASSERT_EQ(screen->resultCards().size(), 4);
    EXPECT_EQ(screen->resultCards().first()->objectName(), QStringLiteral("SRCH_GRP_11"));
    EXPECT_FALSE(screen->findChild<QWidget*>(QStringLiteral("inviteHeader"))->isVisibleTo(screen.get()));

    // Failed requests count as finding nothing: the invitation header returns.
    routes.setStatus(kSearch, 500);
    routes.setStatus(kOrg, 502);
    search(QStringLiteral("다른 학교"));
    EXPECT_TRUE(state().results().isEmpty());
    EXPECT_TRUE(screen->findChild<QWidget*>(QStringLiteral("inviteHeader"))->isVisibleTo(screen.get()));
}

TEST_F(GroupSearch, TheHistoryKeepsTheFiveNewestQueriesThatFoundSomething) {
    routes.setAnswer(kSearch, [](const korvtest::RestCall& c) {
        if (c.text("keyword") == QStringLiteral("없는곳")) return korvtest::Response::json(Json{{"success", true}, {"data", Json::array()}});
        return korvtest::Response::json(Json{{"success", true}, {"data", Json::array({Json{{"groupcode", "31"}, {"groupname", "그룹"}}})}});
    });
    search(QStringLiteral("없는곳"));
    EXPECT_TRUE(state().history().isEmpty());
    for (const char* q : {"가", "나", "다", "라", "마", "바"}) search(QString::fromUtf8(q));
    EXPECT_EQ(state().history(), (QStringList{"바", "마", "라", "다", "나"}));
    search(QStringLiteral("라"));
    EXPECT_EQ(state().history(), (QStringList{"라", "바", "마", "다", "나"}));
    // Stored for the next visit.
    SearchKorvState again(nullptr);
    EXPECT_EQ(again.history(), state().history());
}

TEST_F(GroupSearch, AnInvitationCodeIsCheckedByTheServerAndARefusalJoinsNothing) {
    const User before = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    bool toGroupList = false;
    QObject::connect(screen.get(), &SearchKorvScreen::groupListRequested, [&] { toGroupList = true; });

    // Letters cannot be typed; seven digits never reach the server.
    QTest::keyClicks(screen->inviteField(), QStringLiteral("12ab34567"));
    EXPECT_EQ(screen->inviteField()->text(), QStringLiteral("1234567"));
    screen->findChild<QAbstractButton*>(QStringLiteral("inviteOk"))->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return !state().isBusy(); }));
    EXPECT_EQ(alertTexts(), QStringList{label("invite_code_length_guide")});
    EXPECT_EQ(routes.count(kInvite), 0);

    struct Case {
        const char* name;
        korvtest::Response answer;
        const char* alert;
    };
    const Case refusals[] = {
        {"invalid", korvtest::Response::json(Json::array({Json{{"resultcode", "1"}}})), "invite_code_invalid"},
        {"own code", korvtest::Response::json(Json::array({Json{{"resultcode", "3"}}})), "invite_own_code_blocked"},
        {"server error", korvtest::Response::json(Json{{"error", "x"}}, 500), "invite_code_invalid"},
        {"empty answer", korvtest::Response::json(Json::array()), "invite_code_invalid"},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        dialogs->shown.clear();
        const korvtest::Response answer = c.answer;
        routes.setAnswer(kInvite, [answer](const korvtest::RestCall&) { return answer; });
        const int groupFetches = routes.count(QStringLiteral("getgroup3Gzip"));
        submitCode(QStringLiteral("12345678"));
        ASSERT_TRUE(korvtest::waitUntil([&] { return !state().isBusy() && !dialogs->shown.empty(); }));
        EXPECT_EQ(alertTexts(), QStringList{label(c.alert)});
        EXPECT_EQ(routes.count(QStringLiteral("getgroup3Gzip")), groupFetches);
        EXPECT_FALSE(toGroupList);
        EXPECT_EQ(KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode, before.userCode);
    }
    EXPECT_EQ(routes.lastCall(kInvite).body, (Json{{"usercode", "7"}, {"invitecode", "12345678"}}));
}

TEST_F(GroupSearch, AnAcceptedCodeWelcomesThenReloadsTheGroupsAndLeadsToTheGroupList) {
    routes.setJson(kInvite, Json::array({Json{{"resultcode", "0"}, {"usercode", "7"}, {"groupcode", "302"},
                                              {"groupname", "새봄수학학원"}, {"invitationname", "김학생"},
                                              {"roomassignmentmissing", true}}}));
    bool toGroupList = false;
    QObject::connect(screen.get(), &SearchKorvScreen::groupListRequested, [&] { toGroupList = true; });
    submitCode(QStringLiteral("20240501"));
    ASSERT_TRUE(korvtest::waitUntil([&] { return !dialogs->open(DialogKind::alert).empty(); }));
    const auto welcome = dialogs->open(DialogKind::alert).front();
    EXPECT_TRUE(welcome->request.text.startsWith(korv_localization::getLocalizedLabelWithParams(
        QStringLiteral("search_welcome_group_open"),
        {{QStringLiteral("name"), QStringLiteral("김학생")}, {QStringLiteral("groupName"), QStringLiteral("새봄수학학원")}})));
    EXPECT_TRUE(welcome->request.text.endsWith(label("invite_join_room_assignment_pending")));
    EXPECT_FALSE(state().isBusy());
    // Nothing is reloaded before the user has read the welcome.
    EXPECT_EQ(routes.count(QStringLiteral("getgroup3Gzip")), 0);
    EXPECT_FALSE(toGroupList);

    welcome->press(0);
    ASSERT_TRUE(korvtest::waitUntil([&] { return toGroupList; }, std::chrono::seconds(30)));
    EXPECT_GE(routes.count(QStringLiteral("getgroup3Gzip")), 1);
    EXPECT_FALSE(state().isLoadingShown());
    EXPECT_TRUE(dialogs->open(DialogKind::spinner).empty());
    EXPECT_EQ(dialogs->ofKind(DialogKind::spinner).size(), 1u);
}

TEST_F(GroupSearch, WhileAResultIsOpenNeitherAnotherResultNorACodeStarts) {
    routes.setJson(kSearch, Json{{"success", true}, {"data", Json::array({group("11", "한빛중학교", true), group("12", "하늘중학교", true)})}});
    search(QStringLiteral("중학"));
    QStringList pages;
    QObject::connect(&state(), &SearchKorvState::aboutRequested, [&](const GroupMain& g) { pages << g.groupCode; });
    static_cast<lib_korv_ui::KorvGroupCardWidget2*>(screen->resultCards().at(0))->tapped();
    state().openResult(1);
    state().checkInviteCode(QStringLiteral("12345678"));
    EXPECT_EQ(pages, QStringList{state().results().first().groupCode});
    EXPECT_EQ(routes.count(kInvite), 0);
    state().resultPageClosed();
    state().openResult(1);
    EXPECT_EQ(pages.size(), 2);
}

TEST_F(GroupSearch, OnlyASignedInUserIsOfferedTheGroupKinds) {
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("groupTypeBoard")), nullptr);
    QList<GroupType> asked;
    QObject::connect(screen.get(), &SearchKorvScreen::createGroupRequested, [&](const GroupMain& t) {
        asked << t.type;
        EXPECT_EQ(t.groupCode, QStringLiteral("0"));
        EXPECT_TRUE(t.groupName.isEmpty());
    });
    screen->findChild<QAbstractButton*>(QStringLiteral("kind:CORP"))->click();
    screen->findChild<QAbstractButton*>(QStringLiteral("kind:add"))->click();
    EXPECT_EQ(asked, (QList<GroupType>{GroupType::CORP, GroupType::UNDEFINED}));

    User nobody;
    nobody.userCode = QStringLiteral("0");
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(nobody);
    SearchKorvScreen signedOut;
    EXPECT_EQ(signedOut.findChild<QWidget*>(QStringLiteral("groupTypeBoard")), nullptr);
}

}  // namespace

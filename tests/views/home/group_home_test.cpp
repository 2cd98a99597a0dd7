// The group home: which tabs a group gets and in what order, which tab a
// start index lands on, switching from outside and by tapping (with the
// presence signal sent only when the place changes), the exit signal, and
// the alignment of the current group. The screen is also rendered to PNG.
#include <gtest/gtest.h>

#include <memory>

#include <QRegularExpression>

#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "models/room_structure.h"
#include "models/user.h"
#include "platform/app_settings.h"
#include "platform/preference_store.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/widget_snapshots.h"
#include "views/mobile_main/home/korv_group_home.h"
#include "views/mobile_main/screen_presence.h"

namespace {

using Tab = GroupHomeTab;

KORV_INTERFACE_PROVIDER& session() { return KORV_INTERFACE_PROVIDER::instance(); }

class GroupHomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        session().setPreferenceStore(korv::PreferenceStore::open(dir.file(QStringLiteral("prefs.ini"))));
        User me;
        me.userCode = QStringLiteral("u1");
        me.userName = QStringLiteral("Mina");
        me.groupCode = QStringLiteral("G1");
        session().setLoginUserInfo(me);
        KORV_GROUP_PROVIDER::instance().setUserGroups({group(QStringLiteral("G1"), GroupType::SCH_HIGH)});
        KORV_GROUP_PROVIDER::instance().setCurrentGroup(KORV_GROUP_PROVIDER::instance().userGroups().first());
        screen_presence::setSender([this](korv::Json signal, QString desc) -> QCoro::Task<bool> {
            sent.push_back(signal);
            descs << desc;
            co_return true;
        });
        KORV_SOCKETSERVICE_PROVIDER::instance().presenceSignal = korv::Json::object();
    }
    void TearDown() override {
        screen_presence::setSender({});
        session().publicUserChatData().clear();
        session().roomStructure().public_.clear();
        korv::AppSettings::instance().setValue(korv::AppSettings::kCrewList, QStringList());
        KORV_GROUP_PROVIDER::instance().setUserGroups({});
        session().setLoginUserInfo(User{});
        session().setPreferenceStore(nullptr);
    }
    static std::shared_ptr<GroupMain> group(const QString& code, GroupType type) {
        auto g = std::make_shared<GroupMain>(code, QString(), QString(), QStringLiteral("Group ") + code);
        g->type = type;
        return g;
    }
    static void addSharedRoom(const QString& groupCode) {
        auto room = std::make_shared<RoomMain>(groupCode, korv::TimePoint{}, korv::TimePoint{}, korv::TimePoint{},
                                               QStringLiteral("R_") + groupCode, QString(), QString(),
                                               QStringLiteral("room"), QStringLiteral("1"));
        session().publicUserChatData() << KorvChatData::create(
            {.groupCode = groupCode, .roomInfo = room, .roomType = QStringLiteral("1")});
    }
    std::unique_ptr<Korv_GroupHome> home(GroupType type, int tabIndex, const QString& code = QStringLiteral("G1")) {
        return std::make_unique<Korv_GroupHome>(true, *group(code, type), tabIndex);
    }
    korvtest::TempDir dir;
    std::vector<korv::Json> sent;
    QStringList descs;
};

TEST_F(GroupHomeTest, TabsFollowSharedRoomsSchoolKindAndStaff) {
    {
        auto plain = home(GroupType::CHURCH, 0);
        EXPECT_EQ(plain->computeTabs(), (QList<Tab>{Tab::personal, Tab::productionBoard}));
    }
    addSharedRoom(QStringLiteral("G1"));
    korv::AppSettings::instance().setValue(korv::AppSettings::kCrewList, QStringList{QStringLiteral("u1")});
    auto school = home(GroupType::SCH_HIGH, 0);
    EXPECT_EQ(school->roomCount(), 1);
    EXPECT_EQ(school->computeTabs(), (QList<Tab>{Tab::publicRooms, Tab::personal, Tab::productionBoard, Tab::announce,
                                                 Tab::schoolLife, Tab::shopping}));
    EXPECT_EQ(school->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^groupHomeTab_"))).size(), 6);
    // An academy gets the school icon on announcements but no school tabs.
    EXPECT_TRUE(Korv_GroupHome::isSchoolGroup(GroupType::EDU_ACADEMY));
    EXPECT_FALSE(home(GroupType::EDU_ACADEMY, 0)->computeTabs().contains(Tab::announce));
}

TEST_F(GroupHomeTest, StartIndexPicksFromTheComputedTabs) {
    struct Case {
        bool sharedRooms;
        int tabIndex;
        Tab shown;
    };
    const Case cases[] = {
        {false, 0, Tab::personal},        {false, 1, Tab::productionBoard}, {false, 9, Tab::personal},
        {true, 0, Tab::publicRooms},      {true, 1, Tab::personal},
    };
    for (const Case& c : cases) {
        session().publicUserChatData().clear();
        if (c.sharedRooms) addSharedRoom(QStringLiteral("G1"));
        auto screen = home(GroupType::CORP, c.tabIndex);
        EXPECT_EQ(screen->shownTab(), c.shown) << c.sharedRooms << " " << c.tabIndex;
        EXPECT_EQ(screen->computeTabs().indexOf(c.shown), screen->currentIndex());
    }
}

TEST_F(GroupHomeTest, SwitchingFromOutsideRemembersTheBoardAndWaitsForASharedRoom) {
    auto screen = home(GroupType::CORP, 0);
    korvtest::runTask(screen->navigateToTab(Tab::productionBoard, 7));
    EXPECT_EQ(getKorvPreferInt(QStringLiteral("recent_board"), QStringLiteral("G1"), QStringLiteral("board_main")), 7);
    EXPECT_EQ(screen->shownTab(), Tab::productionBoard);
    ASSERT_EQ(sent.size(), 1u);
    // Already on the board: only the preference changes.
    korvtest::runTask(screen->navigateToTab(Tab::productionBoard, 9));
    EXPECT_EQ(getKorvPreferInt(QStringLiteral("recent_board"), QStringLiteral("G1"), QStringLiteral("board_main")), 9);
    EXPECT_EQ(sent.size(), 1u);

    // Shared rooms asked for before the group has one: own rooms until it arrives.
    korvtest::runTask(screen->navigateToTab(Tab::publicRooms));
    EXPECT_EQ(screen->shownTab(), Tab::personal);
    addSharedRoom(QStringLiteral("G1"));
    session().notifyListeners();
    EXPECT_EQ(screen->shownTab(), Tab::publicRooms);
}

TEST_F(GroupHomeTest, TappingSendsThePlaceOnlyWhenItChanges) {
    auto screen = home(GroupType::SCH_HIGH, 0);
    const QList<Tab> tabs = screen->computeTabs();
    korvtest::runTask(screen->onTap(1, tabs));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["groupcode"], "G1");
    EXPECT_EQ(sent[0]["roomcode"], "production_board");
    EXPECT_EQ(screen->shownTab(), Tab::productionBoard);

    // The socket already reports the own rooms as the place: nothing is sent.
    KORV_SOCKETSERVICE_PROVIDER::instance().presenceSignal["roomcode"] = "personal_chatlist";
    korvtest::runTask(screen->onTap(0, tabs));
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(screen->shownTab(), Tab::personal);

    // A send that throws leaves the tab as it was.
    screen_presence::setSender([](korv::Json, QString) -> QCoro::Task<bool> {
        throw std::runtime_error("link down");
        co_return false;
    });
    korvtest::runTask(screen->onTap(2, tabs));
    EXPECT_EQ(screen->shownTab(), Tab::personal);
}

TEST_F(GroupHomeTest, LeavingSendsOneGroupListSignalAndUnregisters) {
    auto screen = home(GroupType::CORP, 0);
    EXPECT_EQ(session().groupHomeState(), screen.get());
    screen.reset();
    EXPECT_EQ(session().groupHomeState(), nullptr);
    // The group home's own exit signal, once (its chat tab sends its own).
    ASSERT_TRUE(korvtest::waitUntil([&] { return descs.contains(QStringLiteral("GROUPHOME.dispose")); }));
    ASSERT_EQ(descs.count(QStringLiteral("GROUPHOME.dispose")), 1);
    const korv::Json& exit = sent[descs.indexOf(QStringLiteral("GROUPHOME.dispose"))];
    EXPECT_EQ(exit["groupcode"], "grouplist");
    EXPECT_EQ(exit["roomcode"], "");
    EXPECT_EQ(exit["usercode"], "u1");
    EXPECT_EQ(KORV_SOCKETSERVICE_PROVIDER::instance().presenceSignal["groupcode"], "grouplist");

    // Nobody signed in: nothing is sent.
    const auto before = sent.size();
    session().setLoginUserInfo(User{});
    home(GroupType::CORP, 0).reset();
    korvtest::processEvents();
    EXPECT_EQ(sent.size(), before);
}

TEST_F(GroupHomeTest, OnlyAGroupOfTheUsersOwnBecomesCurrent) {
    auto& groups = KORV_GROUP_PROVIDER::instance();
    const auto g2 = group(QStringLiteral("G2"), GroupType::FAMILY);
    groups.setUserGroups({groups.userGroups().first(), g2});
    for (const QString& code : {QStringLiteral("0"), QStringLiteral("G9")}) {
        auto screen = home(GroupType::CORP, 0, code);
        EXPECT_EQ(groups.fnCurrentGroupInfo()->groupCode, QStringLiteral("G1")) << code.toStdString();
    }
    auto screen = home(GroupType::FAMILY, 0, QStringLiteral("G2"));
    // The provider's own record becomes current, not the screen's copy.
    EXPECT_EQ(groups.fnCurrentGroupInfo().get(), g2.get());
}

TEST_F(GroupHomeTest, RendersToPictures) {
    addSharedRoom(QStringLiteral("G1"));
    korvtest::snapshotInBothThemes(QStringLiteral("group_home"), [this] {
        auto* screen = new Korv_GroupHome(true, *group(QStringLiteral("G1"), GroupType::SCH_HIGH), 0);
        screen->resize(420, 640);
        return screen;
    });
}

}  // namespace

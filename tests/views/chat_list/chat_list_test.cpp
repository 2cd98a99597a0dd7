// The chat tab: which rooms a scope lists, search and
// tag filtering, display order and previews; the tags stored per group and
// carried between scopes; reconciliation with the server's room structure
// (a room is dropped only after a download of its group succeeded, a new
// room takes its newest stored message); presence signals.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListView>

#include "common/korv_time_text.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_group_provider.h"
#include "lib_talk/message_queue.h"
#include "models/chat_remote.h"
#include "models/message_pool.h"
#include "models/room_rows.h"
#include "services/groups/audience_profile_store.h"
#include "support/chat_pool_fixture.h"
#include "support/log_capture.h"
#include "support/scripted_dialogs.h"
#include "support/widget_snapshots.h"
#include "views/mobile_main/chat_list/chat_list_room_actions.h"
#include "views/mobile_main/chat_list/chat_list_rooms.h"
#include "views/mobile_main/chat_list/korv_chat_list_view.h"
#include "views/mobile_main/chat_list/korv_chat_member_list.h"
#include "views/mobile_main/chat_list/tag_admin_page.h"
#include "library_widgets/cards/korv_list_card.h"
#include "views/mobile_main/screen_presence.h"

namespace {

using korv::Json;
using korvtest::run;

class ChatListTest : public korvtest::ChatPoolTest {
protected:
    void SetUp() override {
        ChatPoolTest::SetUp();
        provider().setLoginState(true);
        auto g = std::make_shared<GroupMain>(QStringLiteral("100"), QString(), QString(), QStringLiteral("Hanbit School"));
        KORV_GROUP_PROVIDER::instance().setUserGroups({g});
        place(QStringLiteral("personal_chatlist"));
        screen_presence::setSender([this](Json signal, QString desc) -> QCoro::Task<bool> {
            sent.push_back(signal);
            descs << desc;
            co_return true;
        });
    }
    void TearDown() override {
        screen_presence::setSender({});
        provider().setLoginState(false);
        KORV_SOCKETSERVICE_PROVIDER::instance().presenceSignal = Json::object();
        ChatPoolTest::TearDown();
    }
    static void place(const QString& room) {
        KORV_SOCKETSERVICE_PROVIDER::instance().presenceSignal = Json{{"groupcode", "100"}, {"roomcode", room.toStdString()}};
    }
    // A held room with a name, a private kind and messages.
    static KorvChatDataPtr room(const QString& code, const QString& type, const QString& group, const QString& name,
                                const QString& privateKind = QStringLiteral("0")) {
        KorvChatDataPtr chat = addChat(code, type, group);
        // The user's own name for the room: the computed title of a room
        // without members would replace its server name.
        chat->getRoomInfo()->roomname = name;
        chat->getRoomInfo()->overrideRoomName = name;
        chat->getRoomInfo()->private_ = privateKind;
        return chat;
    }
    static QStringList codes(const QList<KorvChatDataPtr>& list) {
        QStringList out;
        for (const auto& c : list) out << c->getRoomInfo()->roomcode;
        return out;
    }
    GroupMain group() const { return *KORV_GROUP_PROVIDER::instance().userGroups().first(); }
    std::vector<Json> sent;
    QStringList descs;
};

TEST_F(ChatListTest, ScopesListTheirRoomsOnceAndTheMemoRoomUnderMyRoomsOfEveryGroup) {
    room(QStringLiteral("P1"), QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("Notices"));
    room(QStringLiteral("M1"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("Mine"));
    room(QStringLiteral("M1"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("Mine again"));
    room(QStringLiteral("SELF"), QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("Memo"), QStringLiteral("1"));
    room(QStringLiteral("X1"), QStringLiteral("2"), QStringLiteral("200"), QStringLiteral("Other group"));
    EXPECT_EQ(codes(chat_list_rooms::baseList(KORVROOMTYPE::public_, QStringLiteral("100"))), QStringList{"P1"});
    EXPECT_EQ(codes(chat_list_rooms::baseList(KORVROOMTYPE::personal, QStringLiteral("100"))),
              (QStringList{"M1", "SELF"}));
    EXPECT_EQ(codes(chat_list_rooms::baseList(KORVROOMTYPE::personal, QStringLiteral("200"))),
              (QStringList{"SELF", "X1"}));
    // The first context of a room code is the one listed.
    EXPECT_EQ(chat_list_rooms::baseList(KORVROOMTYPE::personal, QStringLiteral("100")).first(),
              provider().personalUserChatData().first());
}

TEST_F(ChatListTest, SearchMatchesEveryTermInNamesOrInMessagesWithNameMatchesFirst) {
    const auto math = room(QStringLiteral("A"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("math club"));
    const auto talk = room(QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("talk"));
    const auto split = room(QStringLiteral("C"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("math"));
    const auto both = room(QStringLiteral("D"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("club math"));
    talk->messages << msg(1, QStringLiteral("B"), QStringLiteral("8"), QStringLiteral("the math club meets"));
    split->messages << msg(2, QStringLiteral("C"), QStringLiteral("8"), QStringLiteral("see you at club"));
    both->messages << msg(3, QStringLiteral("D"), QStringLiteral("8"), QStringLiteral("math club"));
    const auto base = chat_list_rooms::baseList(KORVROOMTYPE::personal, QStringLiteral("100"));
    // C has "math" in its name and "club" only in its messages: not found.
    EXPECT_EQ(codes(chat_list_rooms::search(base, QStringLiteral("math club"))), (QStringList{"A", "D", "B"}));
    // A leading blank gives an empty first term, which every room matches.
    EXPECT_EQ(codes(chat_list_rooms::search(base, QStringLiteral(" talk"))), QStringList{"B"});
    EXPECT_EQ(codes(chat_list_rooms::search(base, QString())), codes(base));
}

TEST_F(ChatListTest, TagsFilterOnlyWhileSomeRoomCarriesThemAndCountUnreads) {
    const auto a = room(QStringLiteral("A"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("a"));
    const auto b = room(QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("b"));
    a->getRoomInfo()->tags = {QStringLiteral("class")};
    b->getRoomInfo()->tags = {QStringLiteral("class"), QStringLiteral("club")};
    b->serverUnreads = 3;
    const auto scope = chat_list_rooms::scopeChats(KORVROOMTYPE::personal, QStringLiteral("100"));
    const auto counts = chat_list_rooms::visibleTagCounts(scope);
    EXPECT_EQ(counts, (QMap<QString, int>{{QStringLiteral("class"), 2}, {QStringLiteral("club"), 1}}));
    EXPECT_EQ(codes(chat_list_rooms::filterByTag(scope, QStringLiteral("club"), counts)), QStringList{"B"});
    EXPECT_EQ(codes(chat_list_rooms::filterByTag(scope, QStringLiteral("gone"), counts)), (QStringList{"A", "B"}));
    EXPECT_EQ(chat_list_rooms::unreadCountsByTag(scope).value(QStringLiteral("club")), b->getUnReadCount());
    EXPECT_FALSE(chat_list_rooms::unreadCountsByTag(scope).contains(QStringLiteral("other")));
}

TEST_F(ChatListTest, DisplayOrderPutsPinnedFirstNewestFirstAndDropsDeleted) {
    const auto at = [](const KorvChatDataPtr& chat, qint64 code, const char* when) {
        chat->messages << msg(code, chat->getRoomInfo()->roomcode);
        chat->messages.last()->insertDate = korv::parseDateTime(QString::fromLatin1(when)).value();
    };
    const auto p1 = room(QStringLiteral("P1"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("p1"));
    const auto p2 = room(QStringLiteral("P2"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("p2"));
    const auto p3 = room(QStringLiteral("P3"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("p3"));
    const auto u1 = room(QStringLiteral("U1"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("u1"));
    const auto u2 = room(QStringLiteral("U2"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("u2"));
    const auto gone = room(QStringLiteral("G"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("g"));
    for (const auto& p : {p1, p2, p3}) p->getRoomInfo()->pined = true;
    gone->getRoomInfo()->isDeleted = true;
    at(p1, 1, "2024-05-01T01:00:00Z");
    at(p2, 2, "2024-05-02T01:00:00Z");
    at(u1, 3, "2024-05-03T01:00:00Z");
    at(u2, 4, "2024-05-04T01:00:00Z");
    at(gone, 5, "2024-05-05T01:00:00Z");
    const auto shown = chat_list_rooms::displayOrder(chat_list_rooms::baseList(KORVROOMTYPE::personal, QStringLiteral("100")));
    EXPECT_EQ(codes(shown), (QStringList{"P2", "P1", "P3", "U2", "U1"}));
}

TEST_F(ChatListTest, PreviewDropsBlankLinesAndMarksFailedSends) {
    auto m = msg(1, QStringLiteral("A"), QStringLiteral("8"), QStringLiteral("first\n  \n\nsecond"));
    EXPECT_EQ(chat_list_rooms::previewText(m.get()), QStringLiteral("first\nsecond"));
    m->isFailed = true;
    EXPECT_EQ(chat_list_rooms::previewText(m.get()), QStringLiteral("⚠ first\nsecond"));
    m->isFailed = false;
    m->isDeleted = true;
    EXPECT_EQ(chat_list_rooms::previewText(m.get()), korv_localization::getLocalizedLabel(QStringLiteral("deleted_message")));
    EXPECT_EQ(chat_list_rooms::previewText(nullptr), QString());
}

TEST_F(ChatListTest, TheAudiencePolicyListenerLivesWithTheTabAndRedrawsItOnAChange) {
    room(QStringLiteral("M1"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("m"));
    AudienceProfileStore& store = AudienceProfileStore::instance();
    const int before = store.listenerCount();
    {
        KorvChatListView view(group(), KORVROOMTYPE::personal, false);
        EXPECT_EQ(store.listenerCount(), before + 1);
        const int setups = view.setupCount();
        store.notifyListeners();  // as the link does when a member's profile changed
        EXPECT_GT(view.setupCount(), setups);
        store.clear();  // logout notifies as well
        EXPECT_GT(view.setupCount(), setups + 1);
    }
    EXPECT_EQ(store.listenerCount(), before);
    store.notifyListeners();  // nothing left to reach the gone view
}

TEST(ChatListConnectivity, EveryLinkThatComesUpFetchesNewMessagesEthernetIncluded) {
    const struct {
        QStringList kinds;
        bool fetches;
    } cases[] = {{{QStringLiteral("wifi")}, true},     {{QStringLiteral("mobile")}, true},
                 {{QStringLiteral("ethernet")}, true}, {{QStringLiteral("vpn"), QStringLiteral("wifi")}, true},
                 {{QStringLiteral("none")}, false},    {{}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(KorvChatListView::refetchesOnConnectivity(c.kinds), c.fetches) << c.kinds.join(QLatin1Char(',')).toStdString();
}

TEST_F(ChatListTest, TheOlderStoredTagSeedsBothScopesAndAChosenTagFollowsToTheOtherScope) {
    const auto ours = room(QStringLiteral("P1"), QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("p"));
    const auto mine = room(QStringLiteral("M1"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("m"));
    ours->getRoomInfo()->tags = {QStringLiteral("class"), QStringLiteral("club")};
    mine->getRoomInfo()->tags = {QStringLiteral("class")};
    setKorvPreferString(QStringLiteral("chatlist_selected_tag"), QStringLiteral("100"), QString(), QStringLiteral("club"));
    {
        KorvChatListView view(group(), KORVROOMTYPE::public_, false);
        EXPECT_EQ(view.selectedTag(), QStringLiteral("club"));
        EXPECT_EQ(getKorvPreferString(QStringLiteral("chatlist_selected_tag_mine"), QStringLiteral("100"), QString(), QString()),
                  QStringLiteral("club"));
    }
    place(QStringLiteral("public_chatlist"));
    KorvChatListView view(group(), KORVROOMTYPE::public_, false);
    view.setSelectedTag(QStringLiteral("class"));
    view.updateSearchedChatDrivers(QStringLiteral("tagSelected"));
    EXPECT_EQ(codes(view.searchedChatDrivers()), QStringList{"P1"});
    view.setRoomType(KORVROOMTYPE::personal);
    EXPECT_EQ(view.selectedTag(), QStringLiteral("class"));
    EXPECT_EQ(getKorvPreferString(QStringLiteral("chatlist_selected_tag_mine"), QStringLiteral("100"), QString(), QString()),
              QStringLiteral("class"));
    // A tag my rooms do not carry stays behind; so does any tag when the mode is off.
    view.setRoomType(KORVROOMTYPE::public_);
    view.setSelectedTag(QStringLiteral("club"));
    view.setRoomType(KORVROOMTYPE::personal);
    EXPECT_EQ(view.selectedTag(), QStringLiteral("class"));
    run(setKorvPreferBool(QStringLiteral("chatlist_tag_integrated"), QString(), QString(), false));
    view.setRoomType(KORVROOMTYPE::public_);
    view.setSelectedTag(std::nullopt);
    view.setRoomType(KORVROOMTYPE::personal);
    EXPECT_EQ(view.selectedTag(), QStringLiteral("class"));
}

TEST_F(ChatListTest, SearchAndFilterWaitWhileTheTabIsNotThePlace) {
    room(QStringLiteral("A"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("alpha"));
    room(QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("beta"));
    KorvChatListView view(group(), KORVROOMTYPE::personal, false);
    view.setSearchVisible(true);
    place(QStringLiteral("R9"));
    view.setSearchText(QStringLiteral("alpha"));
    EXPECT_EQ(codes(view.searchedChatDrivers()), (QStringList{"A", "B"}));
    place(QStringLiteral("personal_chatlist"));
    view.setSearchText(QStringLiteral("alph"));
    EXPECT_EQ(codes(view.searchedChatDrivers()), QStringList{"A"});
    // Hiding the search row clears the text and lists every room again.
    view.setSearchVisible(false);
    EXPECT_EQ(codes(view.searchedChatDrivers()), (QStringList{"A", "B"}));
    EXPECT_EQ(view.roomList()->model()->rowCount(), 2);
}

TEST_F(ChatListTest, TwoThousandRoomsSearchByWordsAndInitialsFilterByTagAndKeepPinsFirst) {
    // Every tenth room is a math club ("수학 동아리"), every hundredth carries the
    // tag "class", room 1500 is pinned.
    for (int i = 0; i < 2000; ++i) {
        const QString name = (i % 10 == 0 ? QStringLiteral("수학 동아리 ") : QStringLiteral("다온 반 ")) + QString::number(i);
        auto chat = room(QStringLiteral("R%1").arg(i), QStringLiteral("2"), QStringLiteral("100"), name);
        if (i % 100 == 0) chat->getRoomInfo()->tags = {QStringLiteral("class")};
        if (i == 1500) chat->getRoomInfo()->pined = true;
    }
    const auto base = chat_list_rooms::baseList(KORVROOMTYPE::personal, QStringLiteral("100"));
    ASSERT_EQ(base.size(), 2000);
    EXPECT_EQ(chat_list_rooms::displayOrder(base).constFirst()->getRoomInfo()->roomcode, QStringLiteral("R1500"));
    EXPECT_EQ(chat_list_rooms::search(base, QStringLiteral("수학")).size(), 200);
    EXPECT_EQ(codes(chat_list_rooms::search(base, QStringLiteral("수학 1900"))), QStringList{"R1900"});
    // Initial consonants look at the computed title (the members' names), not the room's name.
    EXPECT_TRUE(chat_list_rooms::search(base, QStringLiteral("ㅅㅎ")).isEmpty());
    const auto counts = chat_list_rooms::visibleTagCounts(base);
    EXPECT_EQ(counts.value(QStringLiteral("class")), 20);
    EXPECT_EQ(chat_list_rooms::filterByTag(base, QStringLiteral("class"), counts).size(), 20);
    // The tab lists them all.
    KorvChatListView view(group(), KORVROOMTYPE::personal, false);
    view.resize(420, 700);
    view.updateSearchedChatDrivers(QStringLiteral("test"));
    EXPECT_EQ(view.roomList()->model()->rowCount(), 2000);
}

// A server whose room structure answer the test sets.
class ScriptedRooms : public ChatRemote {
public:
    using Rooms = korv::rest::Result<QList<RoomMain>>;
    QCoro::Task<Rooms> getRoom3(QString, std::optional<korv::TimePoint>, bool, QString) override {
        if (fail) co_return Rooms::failure(korv::rest::Status::refused(503));
        co_return Rooms::success(answer);
    }
    QList<RoomMain> answer;
    bool fail = false;
};

TEST_F(ChatListTest, ReconcilingRemovesRoomsOnlyAfterASuccessfulDownloadAndAddsNewRoomsWithTheirNewestMessage) {
    ScriptedRooms server;
    ChatRemote::setInstance(&server);
    // A room held from an earlier run that the server no longer lists (room
    // codes are the integer keys of the local tables).
    const auto oldRoom = std::make_shared<RoomMain>(
        RoomMain::fromJson(Json{{"roomcode", "9001"}, {"roomtype", "2"}, {"groupcode", "100"}, {"roomname", "old"}}));
    provider().personalUserChatData() << KorvChatData::create(
        {.groupCode = QStringLiteral("100"), .roomInfo = oldRoom, .roomType = QStringLiteral("2")});
    run(model_room::recordRoomInfo({*oldRoom}, QStringLiteral("t"), true));
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_room WHERE roomcode = '9001'")), 1);
    ASSERT_TRUE(run(recordMessege({msg(40, QStringLiteral("9002"), QStringLiteral("8"), QStringLiteral("older")),
                                   msg(41, QStringLiteral("9002"), QStringLiteral("8"), QStringLiteral("newest"))},
                                  QStringLiteral("t"))));
    KorvChatListView view(group(), KORVROOMTYPE::personal, false);

    // Offline: nothing is removed.
    server.fail = true;
    run(view.updateRoomInfoFromServer());
    EXPECT_EQ(codes(provider().personalUserChatData()), QStringList{"9001"});

    server.fail = false;
    server.answer = {RoomMain::fromJson(Json{{"roomcode", "9002"}, {"roomtype", "2"}, {"groupcode", "100"}, {"roomname", "new"}}),
                     RoomMain::fromJson(Json{{"roomcode", "9003"}, {"roomtype", "2"}, {"groupcode", "300"}})};
    run(view.updateRoomInfoFromServer());
    EXPECT_EQ(codes(provider().personalUserChatData()), QStringList{"9002"});
    const KorvChatDataPtr added = provider().personalUserChatData().first();
    ASSERT_TRUE(added->getRecentMesage());
    EXPECT_EQ(added->getRecentMesage()->msgcode, QStringLiteral("41"));
    EXPECT_EQ(codes(view.searchedChatDrivers()), QStringList{"9002"});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_room WHERE roomcode = '9001'")), 0);

    // A room that arrived after that download survives a later failed one.
    const auto later = std::make_shared<RoomMain>(
        RoomMain::fromJson(Json{{"roomcode", "9004"}, {"roomtype", "2"}, {"groupcode", "100"}, {"roomname", "later"}}));
    provider().personalUserChatData() << KorvChatData::create(
        {.groupCode = QStringLiteral("100"), .roomInfo = later, .roomType = QStringLiteral("2")});
    server.fail = true;
    run(view.updateRoomInfoFromServer());
    EXPECT_EQ(codes(provider().personalUserChatData()), (QStringList{"9002", "9004"}));
}

TEST_F(ChatListTest, ReturningSendsTheArrivalSignalAndLeavingTheExitSignal) {
    {
        KorvChatListView view(group(), KORVROOMTYPE::personal, false);
        place(QStringLiteral("R1"));
        run(view.comebackFromCIF(QStringLiteral("closed"), QStringLiteral("R1")));
        ASSERT_FALSE(sent.empty());
        const Json& arrival = sent.front();
        EXPECT_EQ(arrival["roomcode"], "personal_chatlist");
        EXPECT_EQ(arrival["groupcode"], "100");
        EXPECT_EQ(arrival["description"], "comeback_From_CIF");
        EXPECT_EQ(arrival["usercode"], "7");
        EXPECT_EQ(KORV_SOCKETSERVICE_PROVIDER::instance().presenceSignal, arrival);
    }
    ASSERT_EQ(descs.count(QStringLiteral("CHATLIST.dispose")), 1);
    EXPECT_EQ(sent.back()["groupcode"], "grouplist");
}

TEST_F(ChatListTest, SocketTriggersAreReadOnlyAtTheTabAndClearedOnceActedOn) {
    korvtest::LogCapture log({DebugArea::PRINT, DebugArea::SOCKET});
    auto& link = KORV_SOCKETSERVICE_PROVIDER::instance();
    KorvChatListView view(group(), KORVROOMTYPE::personal, false);
    const auto trigger = [&](const char* chat, const char* task) {
        link.shouldExecFunction_ChatInterface_Trigger = QString::fromLatin1(chat);
        link.shouldExecFunction_Task_Trigger = QString::fromLatin1(task);
    };

    // Not the place: the triggers stay for whoever is.
    place(QStringLiteral("R1"));
    trigger("MESSAGE_DELETED", "TASK_UPDATE_SCHEDULE");
    run(view.onDataReceived());
    EXPECT_EQ(link.shouldExecFunction_ChatInterface_Trigger, QStringLiteral("MESSAGE_DELETED"));
    EXPECT_EQ(link.shouldExecFunction_Task_Trigger, QStringLiteral("TASK_UPDATE_SCHEDULE"));

    // At the tab: a deletion redraws, an unrelated task is only cleared.
    place(QStringLiteral("personal_chatlist"));
    const int setups = view.setupCount();
    run(view.onDataReceived());
    EXPECT_GT(view.setupCount(), setups);
    EXPECT_TRUE(link.shouldExecFunction_ChatInterface_Trigger.isEmpty());
    EXPECT_TRUE(link.shouldExecFunction_Task_Trigger.isEmpty());
    EXPECT_TRUE(log.has(QStringLiteral("MESSAGE_DELETED: IN CHATLIST")));

    // A member-entered trigger whose last frame is a chat frame is stale.
    link.lastReceivedSignal = Json{{"connectionCode", "msc"}, {"roomcode", "R1"}};
    trigger("INCOMMING", "");
    run(view.onDataReceived());
    EXPECT_TRUE(log.has(QStringLiteral("[TRIGGER-STALE] chatlist INCOMMING dropped (payload code=msc)")));
    EXPECT_TRUE(link.shouldExecFunction_ChatInterface_Trigger.isEmpty());
}

// The room preference and leave requests, recorded; answerOk decides the answer.
class RecordingRooms : public korvtest::FakeHttpHelper {
public:
    RecordingRooms(korvtest::FakeRest* rest, QStringList* bodies, bool* answerOk)
        : FakeHttpHelper(rest), _bodies(bodies), _ok(answerOk) {}
    QCoro::Task<std::optional<QString>> updateUserRoomInformation(QString jsonText) override {
        *_bodies << jsonText;
        if (!*_ok) co_return std::nullopt;
        co_return QStringLiteral("ok");
    }

private:
    QStringList* _bodies;
    bool* _ok;
};

class ChatRoomActionsTest : public ChatListTest {
protected:
    void SetUp() override {
        ChatListTest::SetUp();
        HttpHelper::setFactory([this] { return std::make_unique<RecordingRooms>(&rest, &bodies, &answerOk); });
        dialogs = korvtest::ScriptedDialogs::install();
    }
    void TearDown() override {
        korvtest::ScriptedDialogs::uninstall();
        ChatListTest::TearDown();
    }
    QStringList bodies;
    bool answerOk = true;
    std::shared_ptr<korvtest::ScriptedDialogs> dialogs;
};

TEST_F(ChatRoomActionsTest, TogglesStoreTheFlagPerRoomAndSendTheWholeRecordEachTime) {
    const auto chat = room(QStringLiteral("501"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("r"));
    chat->getRoomInfo()->tags = {QStringLiteral("class")};
    chat_room_actions::toggleRoomMute(chat);
    chat_room_actions::toggleRoomMute(chat);
    chat_room_actions::toggleRoomPin(chat);
    ASSERT_TRUE(korvtest::waitUntil([&] { return bodies.size() == 3; }));
    EXPECT_FALSE(chat->getRoomInfo()->mute);
    EXPECT_TRUE(chat->getRoomInfo()->pined);
    korvtest::processEvents();
    EXPECT_FALSE(getKorvPreferBool(QStringLiteral("notification_mute"), QStringLiteral("100"), QStringLiteral("501"), true));
    EXPECT_TRUE(getKorvPreferBool(QStringLiteral("notification_pined"), QStringLiteral("100"), QStringLiteral("501"), false));
    const Json first = Json::parse(bodies[0].toStdString());
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]["roomcode"], "501");
    EXPECT_EQ(first[0]["usercode"], "7");
    EXPECT_EQ(Json::parse(first[0]["preference"].get<std::string>()),
              (Json{{"mute", true}, {"pined", false}, {"favorite", false}, {"tags", {"class"}}}));
    // A batch of nothing asks nothing.
    run(chat_room_actions::updataUserRoomPreferenceBatch({}));
    EXPECT_EQ(bodies.size(), 3);
}

TEST_F(ChatRoomActionsTest, LeavingRemovesTheRoomHereOnlyAfterTheServerTookIt) {
    const auto chat = room(QStringLiteral("502"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("r"));
    KorvChatListView view(group(), KORVROOMTYPE::personal, false);
    dialogs->answerConfirms = 0;

    // Refused: the user is told and the room stays.
    answerOk = false;
    EXPECT_FALSE(run(chat_room_actions::leaveRoom(&view, chat)));
    EXPECT_EQ(codes(provider().personalUserChatData()), QStringList{"502"});
    ASSERT_EQ(dialogs->ofKind(lib_korv_ui::DialogKind::alert).size(), 1u);
    const Json sent = Json::parse(bodies.last().toStdString());
    EXPECT_EQ(sent[0]["del_yn"], "Y");
    EXPECT_EQ(sent[0]["roomcode"], "502");
    // The user's other rooms are never sent along.
    EXPECT_FALSE(sent[0].contains("userroomour"));

    answerOk = true;
    EXPECT_TRUE(run(chat_room_actions::leaveRoom(&view, chat)));
    EXPECT_TRUE(provider().personalUserChatData().isEmpty());
    EXPECT_EQ(dialogs->ofKind(lib_korv_ui::DialogKind::alert).size(), 1u);

    // Cancelling asks nothing of the server.
    const auto other = room(QStringLiteral("503"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("r"));
    const auto asked = bodies.size();
    dialogs->answerConfirms = 1;
    EXPECT_FALSE(run(chat_room_actions::leaveRoom(&view, other)));
    EXPECT_EQ(bodies.size(), asked);
}

class ChatMemberListTest : public ChatRoomActionsTest {
protected:
    // A group room of group 100 whose members are pool users; "0" is "no code".
    KorvChatDataPtr roomWith(const QStringList& codes, const QString& roomCode = QStringLiteral("0")) {
        const auto chat = room(roomCode, QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("3-2"));
        chat->getRoomInfo()->memberCodes = codes;
        return chat;
    }
    static QStringList codesOf(const QList<UserPtr>& users) {
        QStringList out;
        for (const auto& u : users) out << u->userCode;
        return out;
    }
    static int count(QWidget& page, const char* name) {
        return static_cast<int>(page.findChildren<QWidget*>(QString::fromLatin1(name)).size());
    }
};

TEST_F(ChatMemberListTest, GridListFoldAndAQueryOfEveryWord) {
    addPoolUser(QStringLiteral("100"), QStringLiteral("7"), QStringLiteral("Me"), QStringLiteral("1"));
    const char* names[] = {"Kim Minji", "Lee Minho", "Park Jisoo", "Choi Minji", "Jung Hana", "Kang Minji", "Yoon Seo"};
    QStringList codes{QStringLiteral("7")};
    for (int i = 0; i < 7; ++i) {
        addPoolUser(QStringLiteral("100"), QString::number(20 + i), QString::fromLatin1(names[i]));
        codes << QString::number(20 + i);
    }
    codes << QStringLiteral("21");  // listed twice: shown once
    KorvChatMemberList page(QStringLiteral("chat_partner"), roomWith(codes));
    EXPECT_EQ(page.shownMembers().size(), 8);
    EXPECT_EQ(count(page, "memberGridRow"), 2);
    page.setGridView(false);
    EXPECT_EQ(page.findChildren<lib_korv_ui::KorvListCardWidget*>().size(), 8);
    page.setExpanded(false);
    EXPECT_EQ(page.findChildren<lib_korv_ui::KorvListCardWidget*>().size(), 0);
    page.setExpanded(true);

    page.setSearchVisible(true);
    page.searchField()->setText(QStringLiteral("minji kim"));
    EXPECT_EQ(codesOf(page.shownMembers()), QStringList{"20"});
    page.searchField()->setText(QStringLiteral("minji  kim"));
    EXPECT_EQ(codesOf(page.shownMembers()), QStringList{"20"});
    // Hiding the row keeps the query and what it shows; the count stays that of all.
    page.setSearchVisible(false);
    EXPECT_EQ(codesOf(page.shownMembers()), QStringList{"20"});
    EXPECT_EQ(page.memberCount(), 8);
    page.searchField()->clear();
    EXPECT_EQ(page.shownMembers().size(), 8);
}

TEST_F(ChatMemberListTest, StaffRemoveAMemberOnlyWhenTheServerTookIt) {
    addPoolUser(QStringLiteral("100"), QStringLiteral("7"), QStringLiteral("Me"), QStringLiteral("1"));
    addPoolUser(QStringLiteral("100"), QStringLiteral("30"), QStringLiteral("Student"));
    const auto chat = roomWith({QStringLiteral("7"), QStringLiteral("30"), QStringLiteral("30")}, QStringLiteral("601"));
    KorvChatMemberList page(QStringLiteral("chat_partner"), chat);
    // Students come before staff.
    const UserPtr student = page.shownMembers().first();
    ASSERT_EQ(student->userCode, QStringLiteral("30"));

    // Signals to the members wait in the link's queue (no server here).
    const auto queued = [] { return KORV_SOCKETSERVICE_PROVIDER::instance().messageQueue().length(); };
    const int before = queued();
    answerOk = false;
    run(page.kickMember(student));
    korvtest::processEvents();
    EXPECT_EQ(queued(), before);
    EXPECT_TRUE(chat->getRoomInfo()->memberCodes.contains(QStringLiteral("30")));
    EXPECT_EQ(page.shownMembers().size(), 2);
    const Json sent = Json::parse(bodies.last().toStdString());
    EXPECT_EQ(sent[0]["usercode"], "30");
    EXPECT_EQ(sent[0]["del_yn"], "Y");
    EXPECT_EQ(sent[0]["userroomour"], "");

    answerOk = true;
    run(page.kickMember(student));
    EXPECT_TRUE(korvtest::waitUntil([&] { return queued() > before; }));
    EXPECT_FALSE(chat->getRoomInfo()->memberCodes.contains(QStringLiteral("30")));
    EXPECT_EQ(codesOf(page.shownMembers()), QStringList{"7"});
}

class TagAdminTest : public ChatListTest {
protected:
    std::unique_ptr<TagAdminPage> page(QList<KorvChatDataPtr> rooms, std::optional<QString> initial = std::nullopt) {
        return std::make_unique<TagAdminPage>(
            std::move(rooms),
            [this](KorvChatDataPtr chat) -> QCoro::Task<void> {
                saved << chat->getRoomInfo()->roomcode;
                if (failSaves) throw std::runtime_error("offline");
                co_return;
            },
            [this](QList<KorvChatDataPtr> chats) -> QCoro::Task<void> {
                batches << static_cast<int>(chats.size());
                if (failSaves) throw std::runtime_error("offline");
                co_return;
            },
            initial, GroupType::SCH_HIGH);
    }
    static QStringList tagsOf(const KorvChatDataPtr& chat) { return chat->getRoomInfo()->tags; }
    QStringList saved;
    QList<int> batches;
    bool failSaves = false;
};

TEST_F(TagAdminTest, NewTagsAreOnlyListedUntilARoomIsTickedAndStayWhenTheLastIsUnticked) {
    const auto a = room(QStringLiteral("701"), QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("a"));
    const auto b = room(QStringLiteral("702"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("b"));
    auto admin = page({a, b}, QStringLiteral("gone"));
    EXPECT_FALSE(admin->effectiveSelection());
    ASSERT_TRUE(admin->findChild<QWidget*>(QStringLiteral("tagIntroduction")));
    EXPECT_EQ(TagAdminPage::cleanTagName(QStringLiteral("  trip  ")), QStringLiteral("trip"));
    EXPECT_FALSE(TagAdminPage::cleanTagName(QStringLiteral("   ")));
    admin->createTag(QStringLiteral("  trip "));
    EXPECT_EQ(admin->effectiveSelection(), QStringLiteral("trip"));
    EXPECT_TRUE(admin->counts().isEmpty());
    EXPECT_TRUE(saved.isEmpty());

    run(admin->toggleRoomTag(QStringLiteral("trip"), a));
    EXPECT_EQ(tagsOf(a), QStringList{"trip"});
    EXPECT_EQ(saved, QStringList{"701"});
    EXPECT_FALSE(admin->pendingTags().contains(QStringLiteral("trip")));
    EXPECT_EQ(admin->unassignedRooms(false).size(), 1);

    // Unticking the last room keeps the tag (pending) and the room listed, unticked.
    run(admin->toggleRoomTag(QStringLiteral("trip"), a));
    EXPECT_TRUE(tagsOf(a).isEmpty());
    EXPECT_TRUE(admin->pendingTags().contains(QStringLiteral("trip")));
    EXPECT_EQ(admin->effectiveSelection(), QStringLiteral("trip"));
    EXPECT_EQ(admin->assignedRooms().size(), 1);
    admin->select(QStringLiteral("trip"));
    EXPECT_TRUE(admin->assignedRooms().isEmpty());
}

TEST_F(TagAdminTest, RenameMergesDeleteClearsAndAFailedSaveIsShownButKept) {
    const auto a = room(QStringLiteral("711"), QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("a"));
    const auto b = room(QStringLiteral("712"), QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("b"));
    const auto c = room(QStringLiteral("713"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("c"));
    a->getRoomInfo()->tags = {QStringLiteral("A"), QStringLiteral("B")};
    b->getRoomInfo()->tags = {QStringLiteral("A")};
    c->getRoomInfo()->tags = {QStringLiteral("B")};
    auto admin = page({a, b, c}, QStringLiteral("A"));
    run(admin->renameTag(QStringLiteral("A"), QStringLiteral("B")));
    EXPECT_EQ(tagsOf(a), QStringList{"B"});
    EXPECT_EQ(tagsOf(b), QStringList{"B"});
    EXPECT_EQ(admin->counts().value(QStringLiteral("B")), 3);
    EXPECT_EQ(admin->effectiveSelection(), QStringLiteral("B"));
    EXPECT_EQ(batches, QList<int>{2});

    QStringList messages;
    QObject::connect(admin.get(), &TagAdminPage::messageShown, [&](const QString& key) { messages << key; });
    run(admin->renameTag(QStringLiteral("B"), QStringLiteral(" B ")));
    EXPECT_EQ(messages, QStringList{"tag_rename_same_name"});

    failSaves = true;
    run(admin->deleteTag(QStringLiteral("B")));
    EXPECT_EQ(messages.last(), QStringLiteral("tag_save_failed"));
    EXPECT_TRUE(tagsOf(a).isEmpty());
    EXPECT_FALSE(admin->isSaving());
    failSaves = false;
    admin->createTag(QStringLiteral("C"));
    run(admin->deleteTag(QStringLiteral("C")));
    EXPECT_FALSE(admin->effectiveSelection());
    EXPECT_TRUE(admin->knownTags().isEmpty());
}

TEST_F(TagAdminTest, RendersToPictures) {
    const auto a = room(QStringLiteral("721"), QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("3-2 homeroom"));
    const auto b = room(QStringLiteral("722"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("Math club"));
    const auto c = room(QStringLiteral("723"), QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("Field trip"));
    a->getRoomInfo()->tags = {QStringLiteral("class")};
    korvtest::snapshotInBothThemes(QStringLiteral("tag_admin"), [this, a, b, c] {
        auto* admin = page({a, b, c}, QStringLiteral("class")).release();
        admin->setAddMode(true);
        admin->resize(420, 640);
        return admin;
    });
}

TEST_F(ChatMemberListTest, RendersToPictures) {
    addPoolUser(QStringLiteral("100"), QStringLiteral("7"), QStringLiteral("Me"), QStringLiteral("1"));
    QStringList codes{QStringLiteral("7")};
    const char* names[] = {"Kim Minji", "Lee Minho", "Park Jisoo", "Choi Yuna", "Jung Hana", "Kang Dohyun", "Yoon Seo"};
    for (int i = 0; i < 7; ++i) {
        addPoolUser(QStringLiteral("100"), QString::number(40 + i), QString::fromLatin1(names[i]));
        codes << QString::number(40 + i);
    }
    const auto chat = roomWith(codes);
    for (const bool grid : {true, false}) {
        korvtest::snapshotInBothThemes(grid ? QStringLiteral("member_list_grid") : QStringLiteral("member_list_cards"),
                                       [chat, grid] {
                                           auto* page = new KorvChatMemberList(QStringLiteral("chat_partner"), chat);
                                           page->resize(420, 640);
                                           page->setGridView(grid);
                                           return page;
                                       });
    }
}

TEST_F(ChatListTest, RendersToPictures) {
    const auto a = room(QStringLiteral("A"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("3-2 homeroom"));
    const auto b = room(QStringLiteral("B"), QStringLiteral("2"), QStringLiteral("100"), QStringLiteral("Math club"));
    a->messages << msg(1, QStringLiteral("A"), QStringLiteral("8"), QStringLiteral("Field trip forms are due Friday"));
    b->messages << msg(2, QStringLiteral("B"), QStringLiteral("8"), QStringLiteral("Practice moved to room 204"));
    b->serverUnreads = 4;
    a->getRoomInfo()->tags = {QStringLiteral("class")};
    b->getRoomInfo()->pined = true;
    korvtest::snapshotInBothThemes(QStringLiteral("chat_list"), [this] {
        // The screen of the other theme left: the tab is the place again.
        place(QStringLiteral("personal_chatlist"));
        auto* view = new KorvChatListView(group(), KORVROOMTYPE::personal, false);
        view->updateSearchedChatDrivers(QStringLiteral("build()"));
        view->resize(420, 640);
        return view;
    });
}

}  // namespace

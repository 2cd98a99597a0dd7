// Which messages the room bundles: the image cluster rule, the media lists
// the viewer gets, and the plan the room's list view asks per index (text and
// image bundles, what holds them open, their rows and grid).
#include "common/korv_time_text.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "services/chat_bubble/bubble_test_messages.h"
#include "services/chat_room/chat_bundle_plan.h"
#include "services/chat_room/chat_media_gallery.h"
#include "services/chat_room/image_coalesce_rule.h"
#include "support/chat_pool_fixture.h"
#include "support/scoped_time_zone.h"

using korv::Json;
using namespace std::chrono_literals;

namespace korvtest {
namespace {

struct FakeReactions : ChatReactionsSink {
    bool hasReactionUsers(const QString&, const QString& msgCode) override { return reacted.contains(msgCode); }
    QSet<QString> reacted;
};

struct FakeViewer : ChatMediaViewerSink {
    void openMediaViewer(QWidget*, QList<Json> items, int index, std::function<void(const QString&)>, const QString& room,
                         const QString& group) override {
        opened = items;
        openedAt = index;
        openedRoom = room + QLatin1Char('/') + group;
    }
    QList<Json> opened;
    int openedAt = -1;
    QString openedRoom;
};

class ChatBundleRulesTest : public ChatPoolTest {
protected:
    void SetUp() override {
        ChatPoolTest::SetUp();
        ChatReactionsSink::install(&reactions);
        ChatMediaViewerSink::install(&viewer);
        SCHEDULE_INTERFACE_PROVIDER::instance().schedulePool().clear();
    }
    void TearDown() override {
        ChatReactionsSink::install(nullptr);
        ChatMediaViewerSink::install(nullptr);
        SCHEDULE_INTERFACE_PROVIDER::instance().schedulePool().clear();
        ChatPoolTest::TearDown();
    }

    // Times are UTC wall-clock texts of one day ("10:00:50").
    static korv::TimePoint at(const char* time, const char* day = "2024-05-01") {
        const QString text = QString("%1T%2Z").arg(QLatin1String(day), QLatin1String(time));
        return *korv::parseDateTime(QStringView(text));
    }
    static ChatMessagePtr text(qint64 code, const QString& body, korv::TimePoint when, const char* user = "9") {
        auto m = std::make_shared<ChatMessage>(bubbletest::textMessage(body, QString::number(code)));
        m->insertDate = when;
        m->usercode = QString::fromLatin1(user);
        m->roomcode = QStringLiteral("40");
        return m;
    }
    static ChatMessagePtr image(qint64 code, korv::TimePoint when, const char* user = "9", int pictures = 1,
                                const QString& address = QString()) {
        auto m = text(code, QString(), when, user);
        for (int i = 0; i < pictures; ++i) {
            Json file = bubbletest::serverFile("IMAGE", address.isEmpty() ? QStringLiteral("c%1p%2").arg(code).arg(i) : address,
                                               "p.jpg");
            m->msgAttachmentImages << file;
        }
        return m;
    }
    // Newest first, as the room's list.
    static QList<ChatMessagePtr> newestFirst(QList<ChatMessagePtr> oldestFirst) {
        std::reverse(oldestFirst.begin(), oldestFirst.end());
        return oldestFirst;
    }
    void floodGuard(bool on) { run(setKorvPreferBool(QStringLiteral("chat_flood_guard"), QString(), QString(), on)); }
    static void scheduleOn(const ChatMessage& m) {
        SCHEDULE_INTERFACE_PROVIDER::instance().schedulePool()
            << KorvSchedule::fromJson(Json{{"start", "2999-01-01T10:00:00"}, {"title", "Trip"}, {"parent_type", "CHAT"},
                                           {"parent_code", m.msgcode.toStdString()}, {"origin_code", "40"}});
    }

    ScopedTimeZone zone{"UTC0"};
    FakeReactions reactions;
    FakeViewer viewer;
};

// ---------------------------------------------------------------- image clusters

TEST_F(ChatBundleRulesTest, NeighbouringSinglePicturesOfOneSenderCluster) {
    struct Case {
        const char* name;
        QList<ChatMessagePtr> oldestFirst;
        std::function<void(const QList<ChatMessagePtr>&)> change;
        QHash<QString, QString> keys;
    };
    const auto none = [](const QList<ChatMessagePtr>&) {};
    const QList<Case> cases = {
        {"chained 50 s gaps", {image(1, at("10:00:00")), image(2, at("10:00:50")), image(3, at("10:01:40"))}, none,
         {{"1", "1"}, {"2", "1"}, {"3", "1"}}},
        {"61 s apart", {image(1, at("10:00:00")), image(2, at("10:01:01"))}, none, {}},
        {"60 s apart", {image(1, at("10:00:00")), image(2, at("10:01:00"))}, none, {{"1", "1"}, {"2", "1"}}},
        {"across midnight", {image(1, at("23:59:45")), image(2, at("00:00:15", "2024-05-02"))}, none, {}},
        {"another sender", {image(1, at("10:00:00")), image(2, at("10:00:05"), "8")}, none, {}},
        {"two pictures in one", {image(1, at("10:00:00")), image(2, at("10:00:05"), "9", 2)}, none, {}},
        {"a reaction splits the run",
         {image(1, at("10:00:00")), image(2, at("10:00:05")), image(3, at("10:00:10")), image(4, at("10:00:15"))},
         [this](const QList<ChatMessagePtr>&) { reactions.reacted = {QStringLiteral("2")}; },
         {{"3", "3"}, {"4", "3"}}},
        {"a reply splits the run", {image(1, at("10:00:00")), image(2, at("10:00:05")), image(3, at("10:00:10"))},
         [](const QList<ChatMessagePtr>& l) { l[2]->replyCount = 1; }, {{"2", "1"}, {"1", "1"}}},
        {"a schedule splits the run", {image(1, at("10:00:00")), image(2, at("10:00:05")), image(3, at("10:00:10"))},
         [](const QList<ChatMessagePtr>& l) { scheduleOn(*l[2]); }, {{"2", "1"}, {"1", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reactions.reacted.clear();
        SCHEDULE_INTERFACE_PROVIDER::instance().schedulePool().clear();
        const QList<ChatMessagePtr> list = newestFirst(c.oldestFirst);
        c.change(c.oldestFirst);
        EXPECT_EQ(ImageCoalesceRule::clusterKeysOf(list), c.keys);
    }
}

TEST_F(ChatBundleRulesTest, ClusterMembersComeOldestFirstAndTheGuardSwitchesItAllOff) {
    const auto list = newestFirst({image(1, at("10:00:00")), image(2, at("10:00:20")), image(3, at("10:00:40")),
                                   image(4, at("10:05:00"))});
    const auto members = ImageCoalesceRule::clusterMembersOf(list, QStringLiteral("2"));
    ASSERT_TRUE(members.has_value());
    QStringList codes;
    for (const auto& m : *members) codes << m->msgcode;
    EXPECT_EQ(codes, (QStringList{"1", "2", "3"}));
    EXPECT_FALSE(ImageCoalesceRule::clusterMembersOf(list, QStringLiteral("4")).has_value());
    EXPECT_FALSE(ImageCoalesceRule::clusterMembersOf(list, QStringLiteral("99")).has_value());

    floodGuard(false);
    EXPECT_TRUE(ImageCoalesceRule::clusterKeysOf(list).isEmpty());
    EXPECT_FALSE(ImageCoalesceRule::clusterMembersOf(list, QStringLiteral("2")).has_value());
    for (const Json& item : ChatMediaGallery::buildRoomMedia(list, QStringLiteral("100"))) {
        EXPECT_EQ(item["bundlekey"], item["msgcode"]);
        EXPECT_TRUE(item["bundlekind"].is_null());
    }
}

// ---------------------------------------------------------------- media lists

TEST_F(ChatBundleRulesTest, RoomMediaListsPicturesAndVideosOnceWithoutBlockedFiles) {
    auto three = image(5, at("09:00:00"), "9", 3);
    three->msgAttachmentImages[1]["nsfw_status"] = "blocked";
    auto c1 = image(7, at("10:00:00")), c2 = image(8, at("10:00:10"));
    auto lone = image(9, at("11:00:00"));
    lone->optimisticTempCode = QStringLiteral("temporary_code_1_10000");
    auto video = text(6, QString(), at("09:30:00"));
    video->msgAttachmentVideos << bubbletest::serverFile("VIDEO", QStringLiteral("v1"), "a.mp4")
                               << bubbletest::serverFile("VIDEO", QStringLiteral("v2"), "b.mp4");
    auto hidden = image(4, at("08:00:00"));
    hidden->isDeleted = true;
    const auto list = newestFirst({image(9, at("08:30:00")), hidden, three, video, c1, c2, lone});

    const QList<Json> items = ChatMediaGallery::buildRoomMedia(list, QStringLiteral("100"));
    QStringList shown;
    for (const Json& i : items) {
        shown << QString::fromStdString(i["msgcode"].get<std::string>()) + ':' +
                     QString::fromStdString(i["content_type"].get<std::string>()) + ':' + QString::number(i["fileindex"].get<int>());
    }
    // Sorted by code, then kind and position; the blocked picture and the deleted message are left out.
    EXPECT_EQ(shown, (QStringList{"5:IMAGE:0", "5:IMAGE:2", "6:VIDEO:0", "6:VIDEO:1", "7:IMAGE:0", "8:IMAGE:0", "9:IMAGE:0"}));
    EXPECT_EQ(items[0]["bundlekind"], "message");
    EXPECT_EQ(items[4]["bundlekind"], "cluster");
    EXPECT_EQ(items[4]["bundlekey"], "7");
    EXPECT_EQ(items[5]["bundlekey"], "7");
    EXPECT_TRUE(items[6]["bundlekind"].is_null());
    EXPECT_EQ(items[6]["bundlekey"], "9");
    EXPECT_EQ(items[6]["optimisticTempCode"], "temporary_code_1_10000");
    EXPECT_FALSE(items[4].contains("optimisticTempCode"));
    EXPECT_EQ(items[3]["file"], bubbletest::serverFile("VIDEO", QStringLiteral("v2"), "b.mp4")["file"]);

    // Tapping picture 5 of the three-picture message opens its last shown one.
    auto chat = addChat(QStringLiteral("40"), QStringLiteral("1"));
    ChatMediaGallery::openRoomMediaViewer(chat, nullptr, 5, list, {}, three);
    ASSERT_EQ(viewer.openedAt, 1);
    EXPECT_EQ(viewer.opened[1]["fileindex"], 2);
    EXPECT_EQ(viewer.openedRoom, QStringLiteral("40/100"));
}

// ---------------------------------------------------------------- bundle plan

TEST_F(ChatBundleRulesTest, ShortTextsOfOneMemberCollapseIntoOneCardWithCounterRows) {
    const auto list = newestFirst({text(1, "hi", at("10:00:00")), text(2, " hi ", at("10:00:10")), text(3, "ok", at("10:00:20")),
                                   text(4, "later", at("10:05:00"))});
    chat_bundle::BundlePlanner planner(QStringLiteral("7"));
    using chat_bundle::ItemKind;
    EXPECT_EQ(planner.planFor(list, 0).kind, ItemKind::single);
    const auto head = planner.planFor(list, 1);
    EXPECT_EQ(head.kind, ItemKind::textBundle);
    EXPECT_EQ(head.bundle, (chat_bundle::Run{1, 3}));
    EXPECT_EQ(planner.planFor(list, 2).kind, ItemKind::folded);
    EXPECT_EQ(planner.planFor(list, 3).kind, ItemKind::folded);
    EXPECT_EQ(chat_bundle::BundlePlanner::keyOf(list, *head.bundle), QStringLiteral("1"));
    // hi (twice), then ok: a counter row under the repeated text.
    EXPECT_EQ(chat_bundle::textRows(list, *head.bundle, QStringLiteral("deleted")),
              (QList<chat_bundle::TextRow>{{2, 0}, {2, 2}, {1, 0}}));
    EXPECT_EQ(planner.bundleCopyTextFor(list, QStringLiteral("2"), {}), QStringLiteral("hi\nok"));

    // Expanded: single bubbles; the oldest carries the collapse control, the newest the run's translation.
    planner.marks().isExpanded = [](const QString& key) { return key == QLatin1String("1"); };
    EXPECT_EQ(planner.planFor(list, 3), (chat_bundle::ItemPlan{ItemKind::single, {}, QStringLiteral("1"), true, false}));
    EXPECT_EQ(planner.planFor(list, 1), (chat_bundle::ItemPlan{ItemKind::single, {}, {}, true, true}));
    EXPECT_FALSE(planner.bundleCopyTextFor(list, QStringLiteral("2"), {}).has_value());
}

TEST_F(ChatBundleRulesTest, MarkedMessagesHoldTheirRunOpen) {
    const auto list = newestFirst({text(1, "a", at("10:00:00")), text(2, "b", at("10:00:10")), text(3, "c", at("10:00:20"))});
    const QList<std::function<void(chat_bundle::Marks&)>> holds = {
        [](chat_bundle::Marks& m) { m.lastReadMarkerCode = QStringLiteral("2"); },
        [](chat_bundle::Marks& m) { m.highlightCode = QStringLiteral("1"); },
        [](chat_bundle::Marks& m) { m.jumpTarget = QStringLiteral("3"); },
        [](chat_bundle::Marks& m) { m.searchMatchCodes = {QStringLiteral("2")}; },
    };
    for (const auto& hold : holds) {
        chat_bundle::BundlePlanner planner(QStringLiteral("7"));
        ASSERT_EQ(planner.planFor(list, 0).kind, chat_bundle::ItemKind::textBundle);
        hold(planner.marks());
        for (int i = 0; i < 3; ++i) EXPECT_EQ(planner.planFor(list, i).kind, chat_bundle::ItemKind::single);
    }
}

TEST_F(ChatBundleRulesTest, RunLengthGapsAndTheGuardDecideWhatCollapses) {
    const auto flood = [](int n) {
        QList<ChatMessagePtr> l;
        for (int i = 0; i < n; ++i) l << text(100 + i, QStringLiteral("m%1").arg(i), at("10:00:00") + std::chrono::seconds(i));
        return newestFirst(l);
    };
    chat_bundle::BundlePlanner planner(QStringLiteral("7"));
    EXPECT_EQ(planner.bundleRunOf(flood(51), 0), (chat_bundle::Run{0, 50}));
    EXPECT_FALSE(planner.bundleRunOf(flood(52), 0).has_value());
    EXPECT_FALSE(planner.bundleRunOf(flood(52), 51).has_value());

    const auto apart = newestFirst({text(1, "a", at("10:00:00")), text(2, "b", at("10:01:01"))});
    EXPECT_FALSE(planner.bundleRunOf(apart, 0).has_value());
    const auto midnight = newestFirst({text(1, "a", at("23:59:50")), text(2, "b", at("00:00:05", "2024-05-02"))});
    EXPECT_FALSE(planner.bundleRunOf(midnight, 0).has_value());

    floodGuard(false);
    const auto three = flood(3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(planner.planFor(three, i), chat_bundle::ItemPlan{});
    EXPECT_FALSE(planner.bundleCopyTextFor(three, QStringLiteral("101"), {}).has_value());
}

TEST_F(ChatBundleRulesTest, TheUsersFreshMessagesStaySingleUntilTheListChangesAfterAMinute) {
    TestClock clock(at("10:00:30"));
    auto list = newestFirst({text(1, "hi", at("10:00:00"), "7"), text(2, "hi", at("10:00:10"), "7"),
                             text(3, "ok", at("10:00:20"), "7")});
    chat_bundle::BundlePlanner planner(QStringLiteral("7"));
    EXPECT_EQ(planner.planFor(list, 0).kind, chat_bundle::ItemKind::single);
    // Time alone changes nothing; the next change of the list does.
    clock.advance(2min);
    EXPECT_EQ(planner.planFor(list, 0).kind, chat_bundle::ItemKind::single);
    list.prepend(text(4, "from someone else", at("10:02:30"), "8"));
    EXPECT_EQ(planner.planFor(list, 1).kind, chat_bundle::ItemKind::textBundle);
}

TEST_F(ChatBundleRulesTest, ImageBundlesCountRepeatsAndLayOutTheirGrid) {
    const auto same = QStringLiteral("shared");
    const auto list = newestFirst({text(1, "before", at("09:00:00")), image(2, at("10:00:00"), "9", 1, same),
                                   image(3, at("10:00:05"), "9", 1, same)});
    chat_bundle::BundlePlanner planner(QStringLiteral("7"));
    const auto plan = planner.planFor(list, 0);
    ASSERT_EQ(plan.kind, chat_bundle::ItemKind::imageBundle);
    const auto tiles = chat_bundle::imageTiles(list, *plan.bundle);
    ASSERT_EQ(tiles.size(), 1);
    EXPECT_EQ(tiles[0].dup, 2);
    EXPECT_EQ(tiles[0].message->msgcode, QStringLiteral("2"));
    const auto grid = chat_bundle::layoutImageGrid(tiles, 420);
    EXPECT_DOUBLE_EQ(grid.columnWidth, (259.96 - 3) / 2);
    EXPECT_EQ(grid.decodeWidth, 257);
    EXPECT_DOUBLE_EQ(grid.size.width(), grid.columnWidth);  // one column

    // Expanding an image bundle centres on the message just older than the run.
    EXPECT_EQ(planner.centerTargetAfterToggle(list, QStringLiteral("2")), 2);
    EXPECT_FALSE(planner.centerTargetAfterToggle(list, QStringLiteral("1")).has_value());
}

TEST_F(ChatBundleRulesTest, GridColumnsAlternateAndTheirTailsAreBalanced) {
    auto tile = [](double w, double h) {
        chat_bundle::ImageTile t;
        t.width = w;
        t.height = h;
        return t;
    };
    // Narrow room: the factor stops at one half.
    EXPECT_DOUBLE_EQ(chat_bundle::layoutImageGrid({tile(1, 1)}, 100).columnWidth, (259.96 * 0.5 - 3) / 2);

    // A portrait beside a landscape picture: c × 1.5 and c / 1.5 high; the
    // tails meet at the lower column's upper bound, 2 × (c / 1.5).
    const auto grid = chat_bundle::layoutImageGrid({tile(100, 150), tile(150, 100)}, 420);
    const double c = grid.columnWidth;
    ASSERT_EQ(grid.tiles.size(), 2);
    EXPECT_DOUBLE_EQ(grid.tiles[1].x(), c + 3);
    EXPECT_NEAR(grid.tiles[0].height(), 4 * c / 3, 1e-9);
    EXPECT_NEAR(grid.tiles[1].height(), 4 * c / 3, 1e-9);
    EXPECT_DOUBLE_EQ(grid.size.width(), 2 * c + 3);
    EXPECT_NEAR(grid.size.height(), 4 * c / 3, 1e-9);

    // Too far apart to balance: a tall and a flat picture keep their heights.
    const auto uneven = chat_bundle::layoutImageGrid({tile(100, 300), tile(300, 100)}, 420);
    EXPECT_NEAR(uneven.tiles[0].height(), 2.4 * c, 1e-9);
    EXPECT_NEAR(uneven.tiles[1].height(), 0.5 * c, 1e-9);
}

}  // namespace
}  // namespace korvtest

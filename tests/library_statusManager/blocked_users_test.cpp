// The blocked users of the signed-in user against the loopback server: the
// change list since a watermark, the full list without one, the fall-back to
// the user's own record, and what the preferences keep.
#include <gtest/gtest.h>

#include "support/change_counter.h"

#include "lib_data/box_sync/local_data_epoch.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/preference_store.h"
#include "support/rest_fixture.h"
#include "support/temp_dir.h"

using korv::Json;
using namespace korvtest;

namespace {

class BlockedUsers : public RestTest {
protected:
    void SetUp() override {
        RestTest::SetUp();
        p().setPreferenceStore(korv::PreferenceStore::open(dir.file(QStringLiteral("prefs.ini"))));
        p().setMyBlockedUserCodes({});
        p()._resetBlockSyncWatermark();
    }
    void TearDown() override {
        p().setMyBlockedUserCodes({});
        p()._resetBlockSyncWatermark();
        p().setPreferenceStore(nullptr);
        RestTest::TearDown();
    }
    static KORV_INTERFACE_PROVIDER& p() { return KORV_INTERFACE_PROVIDER::instance(); }
    static Json item(const char* user, const char* del) { return Json{{"usercode", user}, {"del_yn", del}}; }
    void answerDelta(Json items, std::optional<std::string> servertime, int resultcode = 0) {
        Json body{{"resultcode", resultcode}, {"items", std::move(items)}};
        if (servertime) body["servertime"] = *servertime;
        rest.setJson(QStringLiteral("getblockdelta"), body);
    }
    QStringList stored() const {
        const auto text = p().preferenceStore()->getString(QStringLiteral("my_blocked_user_codes"));
        QStringList out;
        if (!text) return out;
        for (const auto& v : Json::parse(text->toStdString())) out << QString::fromStdString(v.get<std::string>());
        return out;
    }

    TempDir dir;
};

}  // namespace

TEST_F(BlockedUsers, TheEmptyCodeAndZeroAreNeverBlocked) {
    p().setMyBlockedUserCodes({QStringLiteral("3"), QString(), QStringLiteral("0"), QStringLiteral("3")});
    EXPECT_EQ(p().collectMyBlockedUserCodes(), QStringList{QStringLiteral("3")});
    EXPECT_TRUE(p().isUserBlocked(QStringLiteral("3")));
    EXPECT_FALSE(p().isUserBlocked(QString()));
    EXPECT_FALSE(p().isUserBlocked(QStringLiteral("0")));
    p().setUserBlockedLocal(QStringLiteral("0"), true);
    p().setUserBlockedLocal(QStringLiteral("5"), true);
    p().setUserBlockedLocal(QStringLiteral("3"), false);
    EXPECT_EQ(stored(), QStringList{QStringLiteral("5")});
}

TEST_F(BlockedUsers, WithoutAWatermarkTheAnswerReplacesTheSetAndAlwaysNotifies) {
    p().setMyBlockedUserCodes({QStringLiteral("3"), QStringLiteral("9")});
    answerDelta(Json::array({item("3", "N"), item("4", "Y"), item("0", "N"), item("6", "")}), "T1");
    korvtest::ChangeCounter changed(&p(), &KORV_INTERFACE_PROVIDER::changed);
    run(p().syncMyBlockedUserCodesDelta());
    EXPECT_EQ(rest.lastCall(QStringLiteral("getblockdelta")).text("since"), QString());
    EXPECT_EQ(rest.lastCall(QStringLiteral("getblockdelta")).text("usercode"), QStringLiteral("7"));
    EXPECT_EQ(p().collectMyBlockedUserCodes(), (QStringList{QStringLiteral("3"), QStringLiteral("6")}));
    EXPECT_EQ(stored(), p().collectMyBlockedUserCodes());
    EXPECT_EQ(p().blockSyncWatermark(), QStringLiteral("T1"));
    EXPECT_EQ(changed.count(), 1);

    // The same full list again (watermark dropped): listeners hear it anyway.
    p()._resetBlockSyncWatermark();
    answerDelta(Json::array({item("3", "N"), item("6", "N")}), "T2");
    run(p().syncMyBlockedUserCodesDelta());
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(BlockedUsers, AChangeListAppliesItsItemsAndNotifiesOnlyOnAChange) {
    p().setMyBlockedUserCodes({QStringLiteral("3")});
    answerDelta(Json::array(), "T1");
    run(p().syncMyBlockedUserCodesDelta());
    korvtest::ChangeCounter changed(&p(), &KORV_INTERFACE_PROVIDER::changed);

    // Lifting a block that is not there changes nothing; no servertime keeps the watermark.
    answerDelta(Json::array({item("8", "Y")}), std::nullopt);
    run(p().syncMyBlockedUserCodesDelta());
    EXPECT_EQ(rest.lastCall(QStringLiteral("getblockdelta")).text("since"), QStringLiteral("T1"));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(p().blockSyncWatermark(), QStringLiteral("T1"));

    answerDelta(Json::array({item("3", "Y"), item("4", "N"), item("", "N")}), std::nullopt);
    run(p().syncMyBlockedUserCodesDelta());
    EXPECT_EQ(p().collectMyBlockedUserCodes(), QStringList{QStringLiteral("4")});
    EXPECT_EQ(stored(), QStringList{QStringLiteral("4")});
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(p().blockSyncWatermark(), QStringLiteral("T1"));
}

TEST_F(BlockedUsers, ARefusedResultChangesNothingAndTheNextSyncAsksFromTheSamePoint) {
    // The first sync has no watermark: its answer is the whole set.
    answerDelta(Json::array({item("3", "N")}), "T1");
    run(p().syncMyBlockedUserCodesDelta());
    answerDelta(Json::array({item("4", "N")}), "T9", 1);
    run(p().syncMyBlockedUserCodesDelta());
    EXPECT_EQ(p().collectMyBlockedUserCodes(), QStringList{QStringLiteral("3")});
    EXPECT_EQ(p().blockSyncWatermark(), QStringLiteral("T1"));
    answerDelta(Json::array(), "T2");
    run(p().syncMyBlockedUserCodesDelta());
    EXPECT_EQ(rest.lastCall(QStringLiteral("getblockdelta")).text("since"), QStringLiteral("T1"));
}

TEST_F(BlockedUsers, AFailedRequestFallsBackToTheUsersOwnRecord) {
    p().setMyBlockedUserCodes({QStringLiteral("3")});
    answerDelta(Json::array(), "T1");
    run(p().syncMyBlockedUserCodesDelta());
    rest.setStatus(QStringLiteral("getblockdelta"), 500);
    rest.setJson(QStringLiteral("getuser"), Json::array({Json{{"usercode", "7"}, {"blockedusercodes", Json::array({"5", "6"})}}}));
    run(p().syncMyBlockedUserCodesDelta());
    EXPECT_EQ(p().collectMyBlockedUserCodes(), (QStringList{QStringLiteral("5"), QStringLiteral("6")}));
    EXPECT_EQ(p().blockSyncWatermark(), QString());
    EXPECT_EQ(p().preferenceStore()->getString(QStringLiteral("my_blocked_last_sync")), QString());
    EXPECT_FALSE(p().isBlockSyncInFlight());
}

TEST_F(BlockedUsers, ASecondCallWhileOneRunsReturnsAtOnce) {
    // The answer comes late, and refused.
    rest.setAnswer(QStringLiteral("getblockdelta"), [](const RestCall&) {
        Response late = Response::json(Json::object());
        late.status = 500;
        late.delayBeforeHead = std::chrono::milliseconds(1500);
        return late;
    });
    rest.setJson(QStringLiteral("getuser"), Json::array({Json{{"usercode", "7"}, {"blockedusercodes", Json::array({"5"})}}}));
    auto first = korv::startDetached([]() -> QCoro::Task<int> {
        co_await p().syncMyBlockedUserCodesDelta();
        co_return 0;
    }());
    ASSERT_TRUE(waitUntil([&] { return rest.count(QStringLiteral("getblockdelta")) == 1; }));
    run(p().syncMyBlockedUserCodesDelta());
    EXPECT_EQ(rest.count(QStringLiteral("getblockdelta")), 1);
    EXPECT_FALSE(first->isCompleted());
    // The first one's request fails and falls back to the full record.
    ASSERT_TRUE(waitUntil([&] { return first->isCompleted(); }));
    EXPECT_EQ(rest.count(QStringLiteral("getuser")), 1);
    EXPECT_EQ(p().collectMyBlockedUserCodes(), QStringList{QStringLiteral("5")});
}

TEST_F(BlockedUsers, AnAnswerForAnAccountThatLeftIsDropped) {
    rest.setAnswer(QStringLiteral("getblockdelta"), [](const RestCall&) {
        // The flush of a logout runs while the request is out.
        bumpLocalDataEpoch();
        return Response::json(Json{{"resultcode", 0}, {"items", Json::array({item("4", "N")})}, {"servertime", "T1"}});
    });
    run(p().syncMyBlockedUserCodesDelta());
    EXPECT_TRUE(p().collectMyBlockedUserCodes().isEmpty());
    EXPECT_EQ(p().blockSyncWatermark(), QString());
    EXPECT_FALSE(p().isBlockSyncInFlight());
}

TEST_F(BlockedUsers, TheStoredSetAndWatermarkComeBackWithoutNotifying) {
    p().setMyBlockedUserCodes({QStringLiteral("3"), QStringLiteral("4")});
    answerDelta(Json::array({item("3", "N"), item("4", "N")}), "T5");
    run(p().syncMyBlockedUserCodesDelta());
    p().preferenceStore()->persistNow();
    // Another run of the program: the same file, nothing in memory.
    p().setPreferenceStore(korv::PreferenceStore::open(dir.file(QStringLiteral("prefs.ini"))));
    p().preferenceStore()->setString(QStringLiteral("my_blocked_user_codes"), QStringLiteral("[\"3\",\"0\",\"\",\"4\"]"));
    korvtest::ChangeCounter changed(&p(), &KORV_INTERFACE_PROVIDER::changed);
    run(p().loadMyBlockedUserCodesFromLocal());
    EXPECT_EQ(p().collectMyBlockedUserCodes(), (QStringList{QStringLiteral("3"), QStringLiteral("4")}));
    EXPECT_EQ(p().blockSyncWatermark(), QStringLiteral("T5"));
    EXPECT_EQ(changed.count(), 0);
}

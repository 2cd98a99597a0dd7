// The audience profile store against a fetch the test answers by hand: one
// request per group at a time with the callers in between sharing one
// follow-up, answers dropped after a logout, refused groups never asked
// again, delta answers, and how long AudienceTargets waits for missing groups.
#include <gtest/gtest.h>

#include "platform/async.h"
#include "services/groups/audience_profile_store.h"
#include "services/groups/audience_targets.h"
#include "support/task_runner.h"
#include "support/test_clock.h"

using korv::Json;

namespace {

QCoro::Task<korv::Unit> ensure(QStringList codes) {
    co_await AudienceTargets::ensureReady(codes);
    co_return korv::Unit();
}

struct Asked {
    QString group;
    QString since;
    std::shared_ptr<korv::Completer<std::optional<Json>>> answer;
};

struct AudienceStoreTest : ::testing::Test {
    void SetUp() override {
        store.clear();
        store.setFetch([this](QString group, QString since) -> QCoro::Task<std::optional<Json>> {
            auto answer = korv::Completer<std::optional<Json>>::create();
            asked.push_back({group, since, answer});
            std::optional<Json> got = co_await answer->wait();
            co_return got;
        });
        listener = store.addListener([this] { ++notified; });
    }
    void TearDown() override {
        store.removeListener(listener);
        store.setFetch({});
        store.clear();
    }
    static Json profile(const char* id, const char* name, bool deleted = false) {
        return Json{{"profileid", id}, {"name", name}, {"del_yn", deleted ? "Y" : "N"}, {"policy", {{"reach", "all"}}}};
    }
    QStringList ids(const QString& group) const {
        QStringList out;
        for (const Json& p : store.profiles(group)) out << QString::fromStdString(p.value("id", std::string()));
        return out;
    }
    AudienceProfileStore& store = AudienceProfileStore::instance();
    std::vector<Asked> asked;
    int notified = 0;
    AudienceProfileStore::ListenerId listener = 0;
};

TEST_F(AudienceStoreTest, CallersDuringARunningRefreshShareOneFollowUpThatIsFullWhenAnyAskedForIt) {
    auto first = korv::startDetached([](AudienceProfileStore& s) -> QCoro::Task<korv::Unit> {
        co_await s.refresh(QStringLiteral("100"));
        co_return korv::Unit();
    }(store));
    ASSERT_EQ(asked.size(), 1u);
    std::vector<std::shared_ptr<korv::Completer<korv::Unit>>> waiting;
    for (bool full : {false, true, false}) {
        waiting.push_back(korv::startDetached([](AudienceProfileStore& s, bool f) -> QCoro::Task<korv::Unit> {
            co_await s.refresh(QStringLiteral("100"), f);
            co_return korv::Unit();
        }(store, full)));
    }
    EXPECT_EQ(asked.size(), 1u);
    asked[0].answer->complete(Json{{"profiles", Json::array({profile("p1", "Staff")})}, {"servertime", "T1"}});
    EXPECT_TRUE(first->isCompleted());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].since, QString());  // full, although the group is loaded with a cursor
    for (const auto& w : waiting) EXPECT_FALSE(w->isCompleted());
    asked[1].answer->complete(Json{{"profiles", Json::array({profile("p2", "Guests")})}, {"servertime", "T2"}});
    for (const auto& w : waiting) EXPECT_TRUE(w->isCompleted());
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(ids(QStringLiteral("100")), QStringList{QStringLiteral("p2")});  // a full answer replaces
    EXPECT_EQ(notified, 2);
}

TEST_F(AudienceStoreTest, DeltaAnswersRemoveDeletedProfilesAndKeepTheCursorWithoutAServerTime) {
    korvtest::runTask([](AudienceStoreTest* t) -> QCoro::Task<void> {
        auto run = korv::startDetached([](AudienceProfileStore& s) -> QCoro::Task<korv::Unit> {
            co_await s.refresh(QStringLiteral("100"));
            co_return korv::Unit();
        }(t->store));
        t->asked.back().answer->complete(
            Json{{"profiles", Json::array({profile("p1", "A"), profile("p2", "B"), 7})}, {"servertime", "T1"}});
        co_await run->wait();
        auto delta = korv::startDetached([](AudienceProfileStore& s) -> QCoro::Task<korv::Unit> {
            co_await s.refreshIfLoaded(QStringLiteral("100"));
            co_return korv::Unit();
        }(t->store));
        t->asked.back().answer->complete(Json{{"profiles", Json::array({profile("p1", "A", true), profile("p3", "C")})}});
        co_await delta->wait();
    }(this));
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].since, QStringLiteral("T1"));
    EXPECT_EQ(ids(QStringLiteral("100")), (QStringList{QStringLiteral("p2"), QStringLiteral("p3")}));
    // The cursor stayed: the next delta asks from T1 again.
    korv::runDetached(store.refresh(QStringLiteral("100")), "test");
    EXPECT_EQ(asked.back().since, QStringLiteral("T1"));
    asked.back().answer->complete(std::nullopt);
    // A group never loaded is not refreshed by refreshIfLoaded or on resume.
    korv::runDetached(store.refreshIfLoaded(QStringLiteral("200")), "test");
    korv::runDetached(store.refreshLoaded(QStringLiteral("200")), "test");
    EXPECT_EQ(asked.size(), 3u);
    // An error body is no answer: the group stays unloaded and is asked in full again.
    korvtest::runTask([](AudienceStoreTest* t) -> QCoro::Task<void> {
        auto run = korv::startDetached([](AudienceProfileStore& s) -> QCoro::Task<korv::Unit> {
            co_await s.refresh(QStringLiteral("400"));
            co_return korv::Unit();
        }(t->store));
        t->asked.back().answer->complete(Json{{"error", "busy"}});
        co_await run->wait();
    }(this));
    EXPECT_FALSE(store.isLoaded(QStringLiteral("400")));
    korv::runDetached(store.refresh(QStringLiteral("400")), "test");
    EXPECT_EQ(asked.back().since, QString());
    asked.back().answer->complete(std::nullopt);
}

TEST_F(AudienceStoreTest, ALogoutDropsTheAnswerOnItsWayAndARefusedGroupIsNotAskedAgainUntilThen) {
    korv::runDetached(store.refresh(QStringLiteral("100")), "test");
    store.clear();
    const int afterClear = notified;
    asked[0].answer->complete(Json{{"profiles", Json::array({profile("p1", "A")})}});
    EXPECT_FALSE(store.isLoaded(QStringLiteral("100")));
    EXPECT_EQ(notified, afterClear);

    korv::runDetached(store.refresh(QStringLiteral("300")), "test");
    asked.back().answer->complete(Json{{"_korvani_forbidden_not_member", true}});
    EXPECT_TRUE(store.isRefused(QStringLiteral("300")));
    EXPECT_EQ(notified, afterClear);
    const size_t before = asked.size();
    korv::runDetached(store.refresh(QStringLiteral("300"), true), "test");
    store.ensureLoaded(QStringLiteral("300"));
    EXPECT_EQ(asked.size(), before);
    store.clear();
    korv::runDetached(store.refresh(QStringLiteral("300")), "test");
    EXPECT_EQ(asked.size(), before + 1);
    asked.back().answer->complete(std::nullopt);
}

TEST_F(AudienceStoreTest, AListenerThatThrowsDoesNotStopTheOthersAndRemovedOnesAreNotCalled) {
    int later = 0;
    const auto bad = store.addListener([] { throw std::runtime_error("boom"); });
    const auto good = store.addListener([&later] { ++later; });
    store.notifyListeners();
    EXPECT_EQ(later, 1);
    store.removeListener(good);
    store.removeListener(bad);
    store.notifyListeners();
    EXPECT_EQ(later, 1);
}

TEST_F(AudienceStoreTest, EnsureReadyWaitsAtMostTwoSecondsForMissingGroupsAndOnlyRefreshesStaleOnes) {
    korvtest::TestClock clock;
    auto ready = korv::startDetached(ensure({QStringLiteral("100"), QString()}));
    ASSERT_EQ(asked.size(), 1u);
    clock.advance(std::chrono::milliseconds(1999));
    EXPECT_FALSE(ready->isCompleted());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(ready->isCompleted());  // the defaults decide; the fetch goes on
    asked[0].answer->complete(Json{{"profiles", Json::array()}, {"servertime", "T1"}});
    EXPECT_TRUE(store.isLoaded(QStringLiteral("100")));

    // Loaded and fresh: nothing is asked and nothing waits.
    auto fresh = korv::startDetached(ensure({QStringLiteral("100")}));
    EXPECT_TRUE(fresh->isCompleted());
    EXPECT_EQ(asked.size(), 1u);
    // Older than 60 s: refreshed in the background, not waited for.
    clock.advance(std::chrono::seconds(61));
    auto stale = korv::startDetached(ensure({QStringLiteral("100")}));
    EXPECT_TRUE(stale->isCompleted());
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].since, QStringLiteral("T1"));
    asked[1].answer->complete(std::nullopt);
}

}  // namespace

// Bulk member runs against the loopback server: the split into full and
// incremental fetches, pacing on a LOW line, the pending slot, re-runs after
// failed batches, the merge and the member-count reconciliation.
#include "group_fixture.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "models/group_main.h"

using korv::Json;
using namespace std::chrono_literals;

namespace korvtest {
namespace {

const QString kBulk = QStringLiteral("getgroupuserbulkGzip");

// "2024-09-01 08:MM:SS" for the n-th second after eight o'clock.
QString secondAfterEight(int n) {
    return QStringLiteral("2024-09-01 %1:%2:%3")
        .arg(8 + n / 3600, 2, 10, QLatin1Char('0'))
        .arg(n / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(n % 60, 2, 10, QLatin1Char('0'));
}

class BulkFetch : public GroupProviderTest {
protected:
    // Five groups of 600 members each; member times differ, so each group's
    // newest change names one member.
    void fillSchool(int perGroup = 600) {
        for (int g = 1; g <= 5; ++g) {
            const QString code = QStringLiteral("g%1").arg(g);
            addGroup(code, GroupType::SCH_MIDDLE);
            for (int i = 0; i < perGroup; ++i) {
                school.members[code] << member(code, QString::number(1000 * g + i), secondAfterEight(i));
            }
        }
        serveSchool(school);
    }
    int runBulk(KORV_GROUP_PROVIDER::BulkOptions options) { return run(groups().getGroupMemberListBulk(options)); }

    School school;
};

TEST_F(BulkFetch, SchoolOfThreeThousandFullThenIncrementalInPacedBatches) {
    fillSchool();
    // An empty pool: every group goes in one full request on a NORMAL line.
    EXPECT_EQ(runBulk({.desc = QStringLiteral("login")}), 3000);
    ASSERT_EQ(school.calls.size(), 1);
    EXPECT_EQ(groupsOf(school.calls[0]), (QStringList{"g1", "g2", "g3", "g4", "g5"}));
    EXPECT_EQ(school.calls[0].text("desc"), QStringLiteral("getGroupMemberListBulk(login/full-new-groups)"));
    EXPECT_EQ(groups().userPool().size(), 3005);  // and one assistant per group
    for (const auto& g : groups().userGroups()) {
        EXPECT_TRUE(groups().isGroupFullyLoaded(g->groupCode));
        EXPECT_EQ(g->groupMembers.size(), 601);
        EXPECT_EQ(g->groupMembers.last()->userCode, QStringLiteral("1"));
        EXPECT_EQ(g->groupMembers.last()->userType, QStringLiteral("0"));
    }
    // Other members' addresses are not kept.
    EXPECT_TRUE(groups().PickUserFromPool(QStringLiteral("g1"), QStringLiteral("1000"))->email.isEmpty());

    // Two members of g2 changed; on a LOW line every group goes incrementally,
    // in batches of three, 700 ms apart.
    school.members["g2"][5]["username"] = "renamed";
    school.members["g2"][5]["usermodifytime"] = "2024-09-02 10:00:00";
    school.members["g5"][7]["usermodifytime"] = "2024-09-02 11:00:00";
    budget().low = true;
    auto second = korv::startDetached(groups().getGroupMemberListBulk({.desc = QStringLiteral("sync")}));
    // The test clock stands still: move it on while the run waits between batches.
    ASSERT_TRUE(waitUntil([&] {
        if (second->isCompleted()) return true;
        clock.advance(50ms);
        return false;
    }));
    EXPECT_EQ(std::get<1>(second->result()), 2);
    ASSERT_EQ(school.calls.size(), 3);
    EXPECT_EQ(groupsOf(school.calls[1]), (QStringList{"g1", "g2", "g3"}));
    EXPECT_EQ(groupsOf(school.calls[2]), (QStringList{"g4", "g5"}));
    EXPECT_GE(school.callTimes[2] - school.callTimes[1], 700ms);
    const RestCall& batch = school.calls[1];
    EXPECT_EQ(batch.text("desc"), QStringLiteral("getGroupMemberListBulk(sync/incremental)"));
    // One cursor per group, and the one member changed at that time.
    EXPECT_EQ(batch.field("modifydates").size(), 3u);
    EXPECT_EQ(batch.field("boundaryseen")["g1"], Json::array({"1599"}));
    EXPECT_EQ(groups().PickUserFromPool(QStringLiteral("g2"), QStringLiteral("2005"))->userName,
              QStringLiteral("renamed"));
    EXPECT_EQ(groups().userPool().size(), 3005);
}

TEST_F(BulkFetch, BoundarySetIsSentUpToTwoHundredCodes) {
    for (const int shared : {200, 201}) {
        groups().resetForTesting();
        school = School{};
        addGroup(QStringLiteral("g1"));
        for (int i = 0; i < shared; ++i) {
            auto u = std::make_shared<User>(User::fromJson(member("g1", QString::number(100 + i), "2024-09-01 08:00:00")));
            groups().appendToPool(u);
        }
        serveSchool(school);
        runBulk({.desc = QStringLiteral("b")});
        ASSERT_EQ(school.calls.size(), 1) << shared;
        EXPECT_EQ(school.calls[0].field("modifydates").size(), 1u);
        EXPECT_EQ(school.calls[0].field("boundaryseen").is_null(), shared > 200) << shared;
        if (shared == 200) EXPECT_EQ(school.calls[0].field("boundaryseen")["g1"].size(), 200u);
    }
}

TEST_F(BulkFetch, GroupHoldingOnlyTheUserAndTheAssistantIsFetchedInFull) {
    addGroup(QStringLiteral("g1"));
    groups().appendToPool(std::make_shared<User>(User::fromJson(member("g1", "7", "2024-09-01 08:00:00"))));
    groups().appendToPool(KORV_GROUP_PROVIDER::assistantMember(QStringLiteral("g1")));
    school.members["g1"] << member("g1", "8", "2024-09-01 08:00:00");
    serveSchool(school);
    runBulk({.desc = QStringLiteral("b")});
    ASSERT_EQ(school.calls.size(), 1);
    EXPECT_TRUE(school.calls[0].text("desc").endsWith(QStringLiteral("/full-new-groups)")));
    EXPECT_TRUE(groups().isGroupFullyLoaded(QStringLiteral("g1")));
}

TEST_F(BulkFetch, CallsDuringARunShareOnePendingSlotLastOneWins) {
    fillSchool(3);
    auto first = korv::startDetached(groups().getGroupMemberListBulk({.desc = QStringLiteral("first")}));
    ASSERT_TRUE(groups().isBulkUpdating());
    EXPECT_EQ(runBulk({.desc = QStringLiteral("second"), .groupCode = QStringLiteral("g1")}), 0);
    EXPECT_EQ(runBulk({.desc = QStringLiteral("third"), .forceFullFetch = true, .groupCode = QStringLiteral("g2")}), 0);
    ASSERT_TRUE(waitUntil([&] { return first->isCompleted(); }));
    ASSERT_EQ(school.calls.size(), 2);
    EXPECT_EQ(school.calls[1].text("desc"), QStringLiteral("getGroupMemberListBulk(third)"));
    EXPECT_EQ(groupsOf(school.calls[1]), QStringList{"g2"});
    EXPECT_EQ(std::get<1>(first->result()), 15 + 3);
    EXPECT_FALSE(groups().isBulkUpdating());
}

TEST_F(BulkFetch, FailedBatchHandsLaterBatchesToOneReRunOfAllGroups) {
    LogCapture log({DebugArea::PRINT, DebugArea::BUDGET});
    for (int g = 1; g <= 7; ++g) {
        const QString code = QStringLiteral("g%1").arg(g);
        addGroup(code);
        for (const char* u : {"8", "9"}) {
            groups().appendToPool(std::make_shared<User>(User::fromJson(member(code, u, "2024-09-01 08:00:00"))));
            school.members[code] << member(code, u, "2024-09-01 08:00:00");
        }
    }
    school.failOn = {1};
    school.failStatus = 503;
    serveSchool(school);
    budget().low = true;
    budget().noteChatCriticalSyncDone();
    auto sync = korv::startDetached(groups().getGroupMemberListBulk({.desc = QStringLiteral("s")}));
    ASSERT_TRUE(waitUntil([&] {
        if (sync->isCompleted()) return true;
        clock.advance(50ms);
        return false;
    }));
    // The third batch (g7) is not sent; the re-run names it and covers all groups.
    EXPECT_TRUE(log.has(QStringLiteral("남은 1그룹은 이번 회차 중단, 한산해지면 재시도(1/3)")));
    EXPECT_EQ(groupsOf(school.calls[1]), (QStringList{"g4", "g5", "g6"}));
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(500ms);
        return school.calls.size() >= 5 && !groups().isBulkUpdating();
    }));
    EXPECT_EQ(school.calls[2].text("desc"), QStringLiteral("getGroupMemberListBulk(rearm_after_chunk_failure/incremental)"));
    EXPECT_EQ(groupsOf(school.calls[2]) + groupsOf(school.calls[3]) + groupsOf(school.calls[4]),
              (QStringList{"g1", "g2", "g3", "g4", "g5", "g6", "g7"}));
    // A clean run resets the count.
    EXPECT_EQ(groups().rearmCount(), 0);
    // Every group keeps one assistant, also through the failed run.
    for (const auto& g : groups().userGroups()) {
        EXPECT_EQ(std::count_if(g->groupMembers.cbegin(), g->groupMembers.cend(),
                                [](const auto& u) { return u->userCode == QLatin1String("1"); }),
                  1);
    }
}

TEST_F(BulkFetch, ReRunsStopAfterThreeWithoutACleanRun) {
    LogCapture log({DebugArea::BUDGET});
    for (int g = 1; g <= 4; ++g) {
        const QString code = QStringLiteral("g%1").arg(g);
        addGroup(code);
        groups().appendToPool(std::make_shared<User>(User::fromJson(member(code, "8", "2024-09-01 08:00:00"))));
    }
    school.failStatus = 503;
    for (int i = 0; i < 40; ++i) school.failOn << i;
    serveSchool(school);
    budget().low = true;
    budget().noteChatCriticalSyncDone();
    // Each failing run schedules one re-run; the re-run's own failure asks for
    // none while it runs.
    for (int k = 1; k <= 3; ++k) {
        runBulk({.desc = QStringLiteral("s")});
        EXPECT_EQ(groups().rearmCount(), k);
        ASSERT_TRUE(waitUntil([&] {
            clock.advance(500ms);
            return school.calls.size() == 2 * k && !groups().isBulkUpdating();
        }));
        EXPECT_EQ(school.calls.last().text("desc"), QStringLiteral("getGroupMemberListBulk(rearm_after_chunk_failure/incremental)"));
    }
    EXPECT_TRUE(log.has(QStringLiteral("(3/3)")));
    runBulk({.desc = QStringLiteral("s")});
    EXPECT_TRUE(log.has(QStringLiteral("재예약 상한 도달")));
    EXPECT_EQ(groups().rearmCount(), 3);
}

TEST_F(BulkFetch, LowLineDefersFullFetchesToTheRunnerOneGroupAtATime) {
    LogCapture log({DebugArea::BUDGET});
    for (int g = 1; g <= 3; ++g) {
        const QString code = QStringLiteral("n%1").arg(g);
        addGroup(code);
        school.members[code] << member(code, "8", "2024-09-01 08:00:00");
    }
    serveSchool(school);
    budget().low = true;
    auto sync = korv::startDetached(groups().getGroupMemberListBulk({.desc = QStringLiteral("s")}));
    ASSERT_TRUE(waitUntil([&] { return sync->isCompleted(); }));
    EXPECT_TRUE(school.calls.isEmpty());
    EXPECT_EQ(groups().deferredFullFetchQueue(), (QStringList{"n1", "n2", "n3"}));
    budget().noteChatCriticalSyncDone();
    ASSERT_TRUE(waitUntil([&] {
        clock.advance(500ms);
        return school.calls.size() == 3 && groups().deferredFullFetchQueue().isEmpty() && !groups().isBulkUpdating();
    }));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(groupsOf(school.calls[i]), QStringList{QStringLiteral("n%1").arg(i + 1)});
        EXPECT_EQ(school.calls[i].text("desc"),
                  QStringLiteral("getGroupMemberListBulk(deferred_fullFetch(n%1))").arg(i + 1));
    }
    EXPECT_TRUE(groups().isGroupFullyLoaded(QStringLiteral("n2")));
}

TEST_F(BulkFetch, DuplicateMembersKeepTheStrictlyNewerCopy) {
    addGroup(QStringLiteral("g1"));
    struct Case {
        const char* firstTime;
        const char* laterTime;
        const char* kept;
    };
    for (const Case& c : {Case{"2024-09-01 08:00:00", "2024-09-01 09:00:00", "later"},
                          Case{"2024-09-01 09:00:00", "2024-09-01 08:00:00", "first"},
                          Case{"garbage", "2024-09-01 09:00:00", "first"},
                          Case{"2024-09-01 08:00:00", "garbage", "first"}}) {
        const QList<User> answer{User::fromJson(member("g1", "8", c.firstTime, "first")),
                                 User::fromJson(member("g1", "8", c.laterTime, "later"))};
        EXPECT_EQ(groups().mergeReceivedMembers(answer, QStringLiteral("g1"), {}), 1);
        EXPECT_EQ(groups().PickUserFromPool(QStringLiteral("g1"), QStringLiteral("8"))->userName,
                  QString::fromLatin1(c.kept))
            << c.firstTime << " / " << c.laterTime;
    }
    EXPECT_EQ(poolCount(QStringLiteral("g1")), 2);  // the member and the assistant
}

TEST_F(BulkFetch, ForcedFetchOfAGroupAnsweringNobodyIsAskedAgain) {
    addGroup(QStringLiteral("g1"));
    serveSchool(school);
    run(groups().ensureGroupMembersLoaded(QStringLiteral("g1")));
    EXPECT_FALSE(groups().isGroupFullyLoaded(QStringLiteral("g1")));
    run(groups().ensureGroupMembersLoaded(QStringLiteral("g1")));
    EXPECT_EQ(school.calls.size(), 2);
    school.members["g1"] << member("g1", "8", "2024-09-01 08:00:00");
    run(groups().ensureGroupMembersLoaded(QStringLiteral("g1")));
    EXPECT_TRUE(groups().isGroupFullyLoaded(QStringLiteral("g1")));
    run(groups().ensureGroupMembersLoaded(QStringLiteral("g1")));
    EXPECT_EQ(school.calls.size(), 3);
    EXPECT_EQ(school.calls[2].text("desc"), QStringLiteral("getGroupMemberListBulk(ensureGroupMembersLoaded(g1))"));
}

TEST_F(BulkFetch, AnswerArrivingAfterALogoutFlushIsDropped) {
    fillSchool(3);
    auto fetch = korv::startDetached(groups().getGroupMemberListBulk({.desc = QStringLiteral("login")}));
    bumpLocalDataEpoch();
    ASSERT_TRUE(waitUntil([&] { return fetch->isCompleted(); }));
    EXPECT_EQ(school.calls.size(), 1);
    EXPECT_EQ(std::get<1>(fetch->result()), 0);
    EXPECT_TRUE(groups().userPool().isEmpty());
}

TEST_F(BulkFetch, ReconciliationFetchesShortGroupsOnceAndRetriesAfterAFailedSummary) {
    LogCapture log;
    addGroup(QStringLiteral("g1"));
    addGroup(QStringLiteral("g2"));
    for (const char* g : {"g1", "g2"}) {
        for (int i = 0; i < 12; ++i) {
            groups().appendToPool(std::make_shared<User>(User::fromJson(member(g, QString::number(10 + i), "2024-09-01 08:00:00"))));
        }
        // Neither the assistant nor a retired member counts.
        groups().appendToPool(KORV_GROUP_PROVIDER::assistantMember(QString::fromLatin1(g)));
        Json retired = member(g, "99", "2024-09-01 08:00:00");
        retired["del_yn"] = "Y";
        groups().appendToPool(std::make_shared<User>(User::fromJson(retired)));
    }
    serveSchool(school);
    const QString summary = QStringLiteral("api/group-sync/member-summary");
    routes.setStatus(summary, 500);
    run(groups().reconcileGroupMemberCounts());
    EXPECT_EQ(routes.count(summary), 1);

    routes.setJson(summary, Json{{"success", true},
                                 {"data", Json::array({Json{{"groupCode", "g1"}, {"memberCount", 12}},
                                                       Json{{"groupCode", "g2"}, {"memberCount", 13}}})}});
    run(groups().reconcileGroupMemberCounts());
    EXPECT_EQ(routes.count(summary), 2);
    ASSERT_EQ(school.calls.size(), 1);
    EXPECT_EQ(groupsOf(school.calls[0]), QStringList{"g2"});
    EXPECT_EQ(school.calls[0].text("desc"), QStringLiteral("getGroupMemberListBulk(reconcile-recovery)"));
    EXPECT_TRUE(log.has(QStringLiteral("리컨실 의미 불일치 의심 — group=g2")));
    // Once per process after a successful comparison.
    run(groups().reconcileGroupMemberCounts());
    EXPECT_EQ(routes.count(summary), 2);
}

}  // namespace
}  // namespace korvtest

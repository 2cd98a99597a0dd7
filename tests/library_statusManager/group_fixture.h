#pragma once
// The group provider over the loopback server and a real database: signed in
// as user "7", the fetch state and the network budget fresh for each test,
// and a member route that answers from a scripted school.
#include <map>

#include "common/korv_time_text.h"

#include "lib_data/network_budget/network_budget.h"
#include "library_statusManager/korv_group_provider.h"
#include "support/log_capture.h"
#include "support/pools_over_rest_fixture.h"

namespace korvtest {

class GroupProviderTest : public ChatPoolOverRestTest {
protected:
    void SetUp() override {
        ChatPoolOverRestTest::SetUp();
        groups().resetForTesting();
        NetworkBudget::resetForTesting();
        // No stored verdict: the line is NORMAL until a test says otherwise.
        budget().restoreAttempted = true;
    }
    void TearDown() override {
        auto& g = groups();
        g.resetForTesting();
        g.onBulkSyncDone = {};
        g.onSelfRemovedFromGroup = {};
        g.onGroupDataChanged = {};
        g.invalidateGroupWindows = {};
        g.getBaseUser = {};
        g.getLoginUser = {};
        NetworkBudget::resetForTesting();
        ChatPoolOverRestTest::TearDown();
    }

    static KORV_GROUP_PROVIDER& groups() { return KORV_GROUP_PROVIDER::instance(); }
    static NetworkBudget& budget() { return NetworkBudget::instance(); }

    static korv::Json member(const QString& group, const QString& code, const QString& time,
                             const QString& name = QString(), const char* type = "2") {
        return korv::Json{{"groupcode", group.toStdString()},
                          {"usercode", code.toStdString()},
                          {"username", (name.isEmpty() ? QStringLiteral("m") + code : name).toStdString()},
                          {"usertype", type},
                          {"usergrade", "1"},
                          {"userclass", "2"},
                          {"usernumber", "3"},
                          {"email", "x@example.com"},
                          {"del_yn", "N"},
                          {"usermodifytime", time.toStdString()}};
    }

    // The school behind the bulk route: members per group; a request with a
    // cursor for a group gets the members changed after it.
    struct School {
        std::map<QString, QList<korv::Json>> members;
        QList<RestCall> calls;
        QList<korv::SteadyPoint> callTimes;
        int failStatus = 0;      // answered to the calls listed in failOn
        QList<int> failOn;       // 0-based call numbers
    };
    void serveSchool(School& school) {
        routes.setAnswer(QStringLiteral("getgroupuserbulkGzip"), [&school](const RestCall& call) {
            const int n = static_cast<int>(school.calls.size());
            school.calls << call;
            school.callTimes << korv::steadyNow();
            if (school.failOn.contains(n)) return Response::json(korv::Json::object(), school.failStatus);
            korv::Json out = korv::Json::array();
            const korv::Json cursors = call.field("modifydates");
            for (const korv::Json& g : call.field("groupcodes")) {
                const QString code = QString::fromStdString(g.get<std::string>());
                std::optional<korv::TimePoint> since;
                if (cursors.is_object() && cursors.contains(g.get<std::string>())) {
                    // Cursors travel in the server's zone (nine hours ahead).
                    since = korv::parseDateTime(cursors[g.get<std::string>()].get<std::string>());
                    if (since) *since -= std::chrono::hours(9);
                }
                for (const korv::Json& m : school.members[code]) {
                    const auto t = korv::parseDateTime(m["usermodifytime"].get<std::string>());
                    if (!since || (t && *t > *since)) out.push_back(m);
                }
            }
            return Response::json(out);
        });
    }
    static QStringList groupsOf(const RestCall& call) {
        QStringList out;
        for (const korv::Json& g : call.field("groupcodes")) out << QString::fromStdString(g.get<std::string>());
        return out;
    }
    static int poolCount(const QString& group) {
        int n = 0;
        for (const auto& u : groups().userPool()) n += u->groupCode == group ? 1 : 0;
        return n;
    }
};

}  // namespace korvtest

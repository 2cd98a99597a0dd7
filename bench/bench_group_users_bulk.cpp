// The bulk member download of a 5,000-member school: "getgroupuserbulkGzip"
// through the general client against the loopback server, its answer
// gunzipped and read into User records. Baselines measured in the same run:
// gunzip plus QJsonDocument of the same body (no network, no records), and
// the client's own decode and record reading of that body without the network.
// Then the merge of a school's members into the user pool (search texts,
// member lists, the rows of korv_userpool): 3,000 members against 1,000 in
// the same run; a merge that scanned the pool per member would grow nine-fold.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include "common/gzip.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/http_helpers/http_helper_utils.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/group_main.h"
#include "platform/app_settings.h"
#include "lib_data/http_helpers/auth_session_hooks.h"
#include "support/loopback_server.h"
#include "support/rest_server.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

using korv::Json;
using namespace std::chrono_literals;

namespace {

Json schoolMembers(int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        const bool teacher = i % 25 == 0;
        list.push_back(Json{{"resultcode", "0"},
                            {"message", ""},
                            {"groupcode", "100"},
                            {"usercode", std::to_string(10000 + i)},
                            {"username", "학생 " + std::to_string(i)},
                            {"userdesc", ""},
                            {"usergrade", std::to_string(1 + i % 6)},
                            {"userclass", std::to_string(1 + i % 12)},
                            {"usernumber", std::to_string(1 + i % 30)},
                            {"userimage", "u" + std::to_string(i) + ".png"},
                            {"userimagebg", ""},
                            {"usertype", teacher ? "1" : "2"},
                            {"userdept", teacher ? "교무부" : ""},
                            {"userduty", ""},
                            {"subject", teacher ? "국어" : ""},
                            {"isnew", "0"},
                            {"del_yn", "N"},
                            {"relationusercodes", Json::array({std::to_string(20000 + i)})},
                            {"audienceprofileid", ""},
                            {"blockersusercodes", Json::array()},
                            {"blockedusercodes", Json::array()},
                            {"userinserttime", "2024-03-02 08:00:00"},
                            {"usermodifytime", "2024-09-01 08:00:00"}});
    }
    return list;
}

qint64 timeNs(const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed();
}

void BM_GroupUsersBulk_5000_ClientVsQJsonDocument(benchmark::State& state) {
    korvtest::trustTestCa();
    korvtest::LoopbackServer server;
    server.start();
    korvtest::RestServer rest(server);
    rest.addToken(QStringLiteral("tok-7"), QStringLiteral("7"));
    const Json members = schoolMembers(5000);
    rest.setJson(QStringLiteral("getgroupuserbulkGzip"), members);
    const QByteArray gz = korv::gzipCompress(QByteArray::fromStdString(members.dump()));

    korv::AppSettings::instance().setValue(korv::AppSettings::kServerHost, server.host());
    korv::AppSettings::instance().setValue(korv::AppSettings::kRestPort, server.httpsPort());
    korv::SharedHttpTransport::resetForTesting();
    User me;
    me.userCode = QStringLiteral("7");
    me.groupCode = QStringLiteral("100");
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(me);
    korv::AuthSessionHooks::instance().getValidAccessToken = []() -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("tok-7");
    };

    const QStringList groups{QStringLiteral("100")};
    auto download = [&] {
        HttpHelper h;
        const auto r = korvtest::runTask(
            h.getGroupUsersBulkDetailed(groups, QStringLiteral("getGroupMemberListBulk(bench)")), 60s);
        if (!r.ok() || r.value.size() != 5000) state.SkipWithError("bulk download failed");
        benchmark::DoNotOptimize(r.value.size());
    };
    auto baseline = [&] {
        const auto raw = korv::gzipDecompress(gz);
        const QJsonDocument doc = QJsonDocument::fromJson(*raw);
        benchmark::DoNotOptimize(doc.array().size());
    };
    auto parseOnly = [&] {
        const auto decoded = http_helper_utils::decodeGzipResponse(gz);
        QList<User> users;
        for (const Json& e : *decoded) users << User::fromJson(e);
        benchmark::DoNotOptimize(users.size());
    };
    download();  // warm: connection, token, caches

    qint64 clientNs = 0, baseNs = 0, parseNs = 0;
    int rounds = 0;
    for (auto _ : state) {
        clientNs += timeNs(download);
        baseNs += timeNs(baseline);
        parseNs += timeNs(parseOnly);
        ++rounds;
    }
    state.counters["gzip_kib"] = gz.size() / 1024.0;
    state.counters["client_ms"] = clientNs / 1e6 / rounds;
    state.counters["qjson_ms"] = baseNs / 1e6 / rounds;
    state.counters["parse_only_ms"] = parseNs / 1e6 / rounds;
    state.counters["client_over_qjson"] = static_cast<double>(clientNs) / static_cast<double>(baseNs);
    state.counters["parse_over_qjson"] = static_cast<double>(parseNs) / static_cast<double>(baseNs);

    korv::SharedHttpTransport::resetForTesting();
    korv::AuthSessionHooks::instance() = {};
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(User());
    korv::AppSettings::instance().reload();
}
BENCHMARK(BM_GroupUsersBulk_5000_ClientVsQJsonDocument)->Unit(benchmark::kMillisecond)->Iterations(10);

// Members of five groups; every tenth is a guardian linked to the student before it.
QList<User> schoolOf(int count) {
    QList<User> users;
    const Json list = schoolMembers(count);
    for (int i = 0; i < count; ++i) {
        Json m = list[static_cast<std::size_t>(i)];
        m["groupcode"] = "g" + std::to_string(i % 5);
        if (i % 10 == 9) {
            m["usertype"] = "3";
            m["relationusercodes"] = Json::array({std::to_string(10000 + i - 5)});
        } else {
            m["relationusercodes"] = Json::array();
        }
        users << User::fromJson(m);
    }
    return users;
}

// One merge into an empty pool, then one that updates every member.
double mergeMs(const QList<User>& users) {
    auto& groups = KORV_GROUP_PROVIDER::instance();
    groups.resetForTesting();
    QList<std::shared_ptr<GroupMain>> held;
    for (int g = 0; g < 5; ++g) {
        auto group = std::make_shared<GroupMain>(QStringLiteral("g%1").arg(g), QString(), QString(),
                                                 QStringLiteral("School %1").arg(g));
        group->type = GroupType::SCH_MIDDLE;
        held << group;
    }
    groups.setUserGroups(held);
    QElapsedTimer timer;
    timer.start();
    groups.mergeReceivedMembers(users, std::nullopt, {});
    groups.mergeReceivedMembers(users, std::nullopt, {});
    const double ms = timer.nsecsElapsed() / 1e6;
    if (groups.userPool().size() != users.size() + 5) throw std::runtime_error("wrong pool size");
    return ms;
}

void BM_MergeMembersIntoPool_3000_vs_1000(benchmark::State& state) {
    korvtest::TempDir dir;
    KorvDatabaseHelper helper(dir.file(QStringLiteral("pool")));
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    session.setDatabaseHelper(&helper);
    User me;
    me.userCode = QStringLiteral("7");
    session.setLoginUserInfo(me);
    const QList<User> small = schoolOf(1000);
    const QList<User> large = schoolOf(3000);
    mergeMs(small);  // warm: tables, labels
    double smallMs = 0, largeMs = 0;
    for (auto _ : state) {
        smallMs += mergeMs(small);
        largeMs += mergeMs(large);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["merge_1000_ms"] = smallMs / n;
    state.counters["merge_3000_ms"] = largeMs / n;
    state.counters["ratio_3000_over_1000"] = largeMs / smallMs;
    KORV_GROUP_PROVIDER::instance().resetForTesting();
    session.setDatabaseHelper(nullptr);
    session.setLoginUserInfo(User());
}
BENCHMARK(BM_MergeMembersIntoPool_3000_vs_1000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

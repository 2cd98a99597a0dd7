// Text sends through the whole outgoing pipeline (gates, message build,
// outbox rows in SQLite, keyed post, answer applied to the pools) against
// posting the same forms with the bare request client, to the loopback
// server in one run. Goal: the pipeline keeps at least half the bare rate.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include "lib_data/http_helpers/auth_session_hooks.h"
#include "lib_data/http_helpers/rest_request.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "models/room_main.h"
#include "platform/app_settings.h"
#include "platform/byte_stream.h"
#include "platform/http_client.h"
#include "services/chat_send/chat_message_send.h"
#include "support/loopback_server.h"
#include "support/rest_server.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

using namespace korv;
using namespace std::chrono_literals;

namespace {

QCoro::Task<void> pipelineSends(KorvChatDataPtr room, int count) {
    const User me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    for (int i = 0; i < count; ++i) {
        SendMessageOptions o;
        o.message = QStringLiteral("bench message %1").arg(i);
        o.silentBlock = true;
        const SendResult r = co_await apiQaivSendMessage(nullptr, me, room, o);
        if (!r.isSuccess()) throw std::runtime_error("send failed");
    }
}

QCoro::Task<void> bareSends(std::shared_ptr<http::HttpClientBase> client, QUrl url, int count) {
    for (int i = 0; i < count; ++i) {
        const rest::FormFields fields{{QStringLiteral("tempcode"), QStringLiteral("temporary_code_%1").arg(i)},
                                      {QStringLiteral("message"), QStringLiteral("bench message %1").arg(i)},
                                      {QStringLiteral("usercode"), QStringLiteral("7")},
                                      {QStringLiteral("roomcode"), QStringLiteral("5")},
                                      {QStringLiteral("msgversion"), QStringLiteral("0")}};
        auto request = http::makeRequest("POST", url, rest::encodeForm(fields));
        request->headers.set("Content-Type", "application/x-www-form-urlencoded");
        request->headers.set("Authorization", "Bearer tok-7");
        auto response = co_await client->send(request);
        const QByteArray body = co_await readAllBytes(response->stream);
        benchmark::DoNotOptimize(body.size());
    }
}

double perSecond(int count, const std::function<void()>& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    return count * 1e9 / static_cast<double>(timer.nsecsElapsed());
}

void BM_TextSends_PipelineVsBare(benchmark::State& state) {
    korvtest::trustTestCa();
    korvtest::LoopbackServer server;
    server.start();
    korvtest::RestServer rest(server);
    rest.addToken(QStringLiteral("tok-7"), QStringLiteral("7"));
    AppSettings::instance().setValue(AppSettings::kServerHost, server.host());
    AppSettings::instance().setValue(AppSettings::kRestPort, server.httpsPort());
    SharedHttpTransport::resetForTesting();
    AuthSessionHooks::instance().getValidAccessToken = []() -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("tok-7");
    };
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    User me;
    me.userCode = QStringLiteral("7");
    me.groupCode = QStringLiteral("100");
    me.userName = QStringLiteral("Me");
    session.setLoginUserInfo(me);
    korvtest::TempDir dir;
    KorvDatabaseHelper db(dir.file(QStringLiteral("app")));
    session.setDatabaseHelper(&db);
    const TimePoint now = nowMicros();
    auto roomInfo = std::make_shared<RoomMain>(QStringLiteral("100"), now, now, now, QStringLiteral("5"), QString(),
                                               QString(), QStringLiteral("bench"), QStringLiteral("1"));
    roomInfo->private_ = QStringLiteral("0");
    roomInfo->memberCodes = {QStringLiteral("7"), QStringLiteral("8")};
    KorvChatData::Init init;
    init.groupCode = QStringLiteral("100");
    init.roomInfo = roomInfo;
    init.roomType = QStringLiteral("1");
    auto room = KorvChatData::create(init);

    const QUrl url = rest::routeUrl(QStringLiteral("setchatonly"));
    std::shared_ptr<http::HttpClientBase> bare = http::HttpClient::create();
    constexpr int kSends = 1000;
    double pipelineSum = 0, bareSum = 0;
    int rounds = 0, bareConnections = 0, pipelineConnections = 0;
    for (auto _ : state) {
        int accepted = server.connectionsAccepted();
        bareSum += perSecond(kSends, [&] { korvtest::runTask(bareSends(bare, url, kSends), 300s); });
        bareConnections += server.connectionsAccepted() - accepted;
        accepted = server.connectionsAccepted();
        pipelineSum += perSecond(kSends, [&] { korvtest::runTask(pipelineSends(room, kSends), 300s); });
        pipelineConnections += server.connectionsAccepted() - accepted;
        session.chatMessagePool().clear();
        ++rounds;
    }
    state.counters["bare_per_s"] = bareSum / rounds;
    state.counters["pipeline_per_s"] = pipelineSum / rounds;
    // TLS connections each side opened: a pipeline that reconnects per send pays a handshake each time.
    state.counters["bare_connections"] = bareConnections;
    state.counters["pipeline_connections"] = pipelineConnections;
    state.counters["pipeline_over_bare"] = pipelineSum / bareSum;
    bare->close();
    session.setDatabaseHelper(nullptr);
    session.setLoginUserInfo(User());
    AuthSessionHooks::instance() = {};
    SharedHttpTransport::resetForTesting();
    AppSettings::instance().reload();
}

BENCHMARK(BM_TextSends_PipelineVsBare)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

#include <gtest/gtest.h>

#include "common/call_signal.h"
#include "common/debug_log.h"
#include "common/korv_json.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/app_settings.h"
#include "platform/preference_store.h"
#include "support/gtest_qt.h"
#include "support/loopback_server.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "support/test_clock.h"

using korv::AppSettings;
using korv::Json;

namespace {

TEST(CallSignal, NameNormalisation) {
    const struct {
        std::optional<QString> in;
        const char* out;
        bool dismiss;
    } cases[] = {
        {"  cancel ", "CALL_CANCEL", true},  {"CALL_CANCEL", "CALL_CANCEL", true},
        {"Cancel", "Cancel", false},  // case-sensitive: passes through trimmed
        {"reject", "CALL_REJECT", true},     {"terminate", "CALL_TERMINATE", true},
        {"hangup", "CALL_TERMINATE", true},  {"CALL_END", "CALL_TERMINATE", true},
        {"accept", "CALL_ACCEPTED", true},   {"accepted", "CALL_ACCEPTED", true},
        {"request", "CALL_REQUEST", false},  {"readytotalk", "CALL_READY", false},
        {"CALL_READY", "CALL_READY", false}, {"\tSOMETHING_ELSE\n", "SOMETHING_ELSE", false},
        {std::nullopt, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.value_or("<none>").toStdString());
        EXPECT_EQ(normalizeCallSignalName(c.in), c.out);
        EXPECT_EQ(isCallDismissSignal(c.in), c.dismiss);
    }
}

TEST(CallSignal, PayloadNormalisation) {
    const Json in = {{"call_uuid", 42},        {"calluuid", ""},         {"usercode", "U1"},
                     {"senderCode", nullptr},  {"reciver", "U2"},        {"groupcode", 7},
                     {"nameCaller", "Kim"},    {"calltype", "videvozu"}, {"msgCode", "request"},
                     {"callsignal", "cancel"}, {"extra", {{"a", 1}}}};
    const Json out = normalizeCallSignalData(in);
    EXPECT_EQ(out["calluuid"], "42");
    EXPECT_EQ(out["senderCode"], "U1");
    EXPECT_EQ(out["receiverCode"], "U2");
    EXPECT_EQ(out["groupCode"], "7");
    EXPECT_EQ(out["callerName"], "Kim");
    EXPECT_EQ(out["callerImage"], "");
    EXPECT_EQ(out["callType"], "videvozu");
    EXPECT_EQ(out["callSignal"], "cancel");  // "callsignal" comes before "msgCode"
    EXPECT_EQ(out["sessionId"], "");
    EXPECT_EQ(out["datetime"], "");
    EXPECT_EQ(out["roomCode"], "");
    EXPECT_EQ(out["extra"], in["extra"]);  // other entries kept
    EXPECT_EQ(out["usercode"], "U1");
    EXPECT_EQ(in["calluuid"], "");         // input unchanged
    EXPECT_EQ(out.size(), in.size() + 9);  // "calluuid" and "senderCode" existed

    // An empty "calluuid" falls through to "id".
    EXPECT_EQ(normalizeCallSignalData(Json{{"calluuid", ""}, {"id", "abc"}})["calluuid"], "abc");
    EXPECT_EQ(normalizeCallSignalData(Json::object())["callerName"], "");
}

TEST(CallSignal, RecentlyCancelledCallsKeepTheLast128) {
    registerCancelledCall("  ABC-Def-1 ");
    EXPECT_TRUE(isCallCancelledRecently(" abc-def-1 "));
    EXPECT_FALSE(isCallCancelledRecently(""));
    registerCancelledCall("   ");
    EXPECT_FALSE(isCallCancelledRecently("   "));

    // Re-registering does not refresh a call's place.
    registerCancelledCall("evict-first");
    for (int i = 0; i < 127; ++i) {
        registerCancelledCall(QStringLiteral("fill-%1").arg(i));
        registerCancelledCall("evict-first");
    }
    EXPECT_TRUE(isCallCancelledRecently("evict-first"));
    registerCancelledCall("one-more");
    EXPECT_FALSE(isCallCancelledRecently("evict-first"));
    EXPECT_TRUE(isCallCancelledRecently("fill-0"));
    EXPECT_TRUE(isCallCancelledRecently("one-more"));
}

class TravonTest : public ::testing::Test {
protected:
    void SetUp() override {
        KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(
            korv::PreferenceStore::open(dir.file("prefs.ini")));
        console.clear();
        setDebugConsoleSink([this](const QString& line) { console << line; });
    }
    void TearDown() override {
        setDebugConsoleSink({});
        KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(nullptr);
        AppSettings::instance().reload();
    }
    korv::PreferenceStore& store() {
        return *KORV_INTERFACE_PROVIDER::instance().preferenceStore();
    }
    void pointAt(korvtest::LoopbackServer& server) {
        AppSettings::instance().setValue(AppSettings::kServerHost, server.host());
        AppSettings::instance().setValue(AppSettings::kSocketTlsPort, server.httpsPort());
    }
    korvtest::TempDir dir;
    QStringList console;
};

TEST_F(TravonTest, AddressAndPortFollowTheOverride) {
    const QString host = AppSettings::instance().text(AppSettings::kServerHost);
    const struct {
        std::optional<qint64> override;
        QString url;
        int port;
    } cases[] = {
        {std::nullopt, "https://" + host + ":22320/api/x?a=1", 22320},
        {22320, "https://" + host + ":22320/api/x?a=1", 22320},
        {22317, "http://" + host + ":22317/api/x?a=1", 22317},
        {0, "https://" + host + ":22320/api/x?a=1", 22320},
        {-5, "https://" + host + ":22320/api/x?a=1", 22320},
        {70000, "https://" + host + ":22320/api/x?a=1", 22320},  // not a port
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        if (c.override) {
            store().setInt(kTravonPortOverrideKey, *c.override);
        } else {
            store().remove(kTravonPortOverrideKey);
        }
        EXPECT_EQ(travonHttpApiUri("/api/x?a=1").toString(), c.url);
        EXPECT_EQ(getActiveTravonPort(), c.port);
    }

    store().remove(kTravonPortOverrideKey);
    setActiveTravonPortOverride();
    EXPECT_EQ(store().getInt(kTravonPortOverrideKey), 22317);
    EXPECT_EQ(getActiveTravonPort(), 22317);
    clearActiveTravonPortOverride();
    EXPECT_FALSE(store().contains(kTravonPortOverrideKey));

    // Without a preference store there is no override and nothing fails.
    KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(nullptr);
    setActiveTravonPortOverride();
    clearActiveTravonPortOverride();
    EXPECT_EQ(getActiveTravonPort(), 22320);
    EXPECT_EQ(travonHttpApiUri("/p").scheme(), "https");
}

TEST_F(TravonTest, CallStateOverHttpsWithoutCredentials) {
    korvtest::trustTestCa();
    korvtest::LoopbackServer server;
    ASSERT_TRUE(server.start());
    pointAt(server);
    server.route("GET", "/api/call_status", [](const korvtest::RecordedRequest& r) {
        return korvtest::Response::json(
            {{"state", r.query.queryItemValue("calluuid", QUrl::FullyDecoded) == "a b/&c"
                           ? "ringing"
                           : "unknown"}});
    });
    EXPECT_EQ(korvtest::runTask(checkCallStateViaTravon("a b/&c")), "ringing");
    ASSERT_EQ(server.requests().size(), 1);
    const auto request = server.requests().first();
    EXPECT_TRUE(request.tls);
    EXPECT_FALSE(request.hasHeader("Authorization"));
    EXPECT_FALSE(request.hasHeader("Cookie"));
    EXPECT_EQ(request.target, "/api/call_status?calluuid=a%20b%2F%26c");
    EXPECT_TRUE(
        console.contains("[VOIP-DIAG] checkCallStateViaTravon: calluuid=a b/&c → state=ringing"));

    // The developer override moves the request to the plain port.
    store().setInt(kTravonPortOverrideKey, server.httpPort());
    EXPECT_EQ(korvtest::runTask(checkCallStateViaTravon("x")), "unknown");
    EXPECT_FALSE(server.requests().last().tls);
}

TEST_F(TravonTest, CallStateFallbacks) {
    korvtest::trustTestCa();
    korvtest::LoopbackServer server;
    ASSERT_TRUE(server.start());
    pointAt(server);
    korvtest::Response next;
    server.route("GET", "/api/call_status",
                 [&next](const korvtest::RecordedRequest&) { return next; });

    const struct {
        korvtest::Response answer;
        bool failOpen;
        const char* expected;
        bool logsFailure;
    } cases[] = {
        {korvtest::Response::json({{"state", "canceled"}}), false, "canceled", false},
        {korvtest::Response::json({{"other", 1}}), false, "unreachable", false},  // no state
        {korvtest::Response::json({{"state", "x"}}, 503), true, "active", false},
        {korvtest::Response::json({{"state", "x"}}, 404), false, "unreachable", false},
        {korvtest::Response::redirect("http://127.0.0.1:1/"), false, "unreachable", false},
        {korvtest::Response::json(Json::array({1})), false, "unreachable", true},
        {korvtest::Response::json({{"state", 5}}), true, "active", true},
        {korvtest::Response::text("not json"), false, "unreachable", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        next = c.answer;
        console.clear();
        EXPECT_EQ(korvtest::runTask(checkCallStateViaTravon("u1", c.failOpen)), c.expected);
        EXPECT_EQ(!console.filter("checkCallStateViaTravon 예외 (").isEmpty(), c.logsFailure);
    }
    EXPECT_EQ(server.requestsTo("/api/call_status").size(),
              static_cast<qsizetype>(std::size(cases)));

    // An empty uuid asks nothing.
    EXPECT_EQ(korvtest::runTask(checkCallStateViaTravon("", false)), "active");
    EXPECT_EQ(server.requestsTo("/api/call_status").size(),
              static_cast<qsizetype>(std::size(cases)));

    // Nobody listening.
    server.stop();
    EXPECT_EQ(korvtest::runTask(checkCallStateViaTravon("u2", false)), "unreachable");
    EXPECT_EQ(korvtest::runTask(checkCallStateViaTravon("u2")), "active");
}

TEST_F(TravonTest, CallStateTimesOutOnTheClock) {
    korvtest::TestClock clock;
    korvtest::LoopbackServer server;
    ASSERT_TRUE(server.start());
    pointAt(server);
    store().setInt(kTravonPortOverrideKey, server.httpPort());
    server.route("GET", "/api/call_status", [](const korvtest::RecordedRequest&) {
        korvtest::Response r = korvtest::Response::json({{"state", "ringing"}});
        r.stallAfterBytes = 3;  // head and part of the body, then nothing
        return r;
    });
    auto task = checkCallStateViaTravon("slow", false, std::chrono::milliseconds(1000));
    ASSERT_TRUE(korvtest::waitUntil([&] { return server.requests().size() == 1; }));
    // The limit ends the exchange as the clock reaches it, within advance().
    clock.advance(std::chrono::milliseconds(999));
    EXPECT_TRUE(console.filter("checkCallStateViaTravon").isEmpty());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(console.filter("checkCallStateViaTravon 예외").size(), 1);
    EXPECT_EQ(korvtest::runTask(std::move(task)), "unreachable");
    EXPECT_EQ(console.filter("checkCallStateViaTravon 예외 (unreachable): ").size(), 1);
}

}  // namespace

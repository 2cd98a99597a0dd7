#pragma once
// A fresh token store over an in-memory secure storage, on a test clock, with
// the loopback server standing in for the API server and its refresh route.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "common/debug_log.h"
#include "common/korv_json.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/app_settings.h"
#include "platform/secret_store.h"
#include "services/auth_service/auth_session_defaults.h"
#include "services/auth_service/token_store.h"
#include "support/gtest_qt.h"
#include "support/loopback_rest.h"
#include "support/loopback_server.h"
#include "support/task_runner.h"
#include "support/test_certificates.h"
#include "support/test_clock.h"

class AuthTest : public ::testing::Test {
protected:
    void SetUp() override {
        korvtest::useLoopbackRest(server);
        korv::AuthSessionHooks::instance() = korv::authSessionDefaults();
        KORV_DEVICE_PROVIDER::instance().setPackageInfo(PackageInfo{QStringLiteral("2.4.1"), QStringLiteral("77")});
        KORV_DEVICE_PROVIDER::instance().setDeviceId(QStringLiteral("device-1"));
        storage = std::make_shared<korv::MemorySecretStore>();
        TokenStore::resetForTesting(storage);
        setDebugAreaFlag(DebugArea::AUTH, true);
        setDebugConsoleSink([this](const QString& line) { logLines.append(line); });
    }
    void TearDown() override {
        setDebugConsoleSink(nullptr);
        setDebugAreaFlag(DebugArea::AUTH, false);
        korv::SharedHttpTransport::resetForTesting();
        korv::AppSettings::instance().reload();
        KORV_DEVICE_PROVIDER::instance().setDeviceId(std::nullopt);
        KORV_DEVICE_PROVIDER::instance().setPackageInfo(std::nullopt);
    }

    TokenStore& store() { return TokenStore::instance(); }

    // Seeds storage as a previous run left it; the access token expires after `ttl`.
    void seedStorage(const QString& access, const QString& refresh, korv::Micros ttl) {
        const auto at = korv::nowMicros() + ttl;
        storage->put(TokenStore::kAccessKey, access);
        storage->put(TokenStore::kRefreshKey, refresh);
        storage->put(TokenStore::kExpiresKey,
                     QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count()));
    }
    void loadSeeded(const QString& access, const QString& refresh, korv::Micros ttl) {
        seedStorage(access, refresh, ttl);
        ASSERT_TRUE(korvtest::runTask(store()._loadFromStorage()));
    }

    // The refresh route: answers with `answer` for every exchange.
    void routeRefresh(std::function<korvtest::Response(const korvtest::RecordedRequest&)> answer) {
        server.route("POST", QStringLiteral("/api/auth/refresh"), std::move(answer));
    }
    static korvtest::Response rotated(const std::string& access, const std::string& refresh, korv::Json expiresIn = 3600) {
        korv::Json body = {{"access_token", access}, {"expires_in", expiresIn}};
        if (!refresh.empty()) body["refresh_token"] = refresh;
        return korvtest::Response::json(body);
    }
    int refreshRequests() const { return server.requestsTo(QStringLiteral("/api/auth/refresh")).size(); }

    // Starts a task without waiting; its completion can be awaited later.
    static std::shared_ptr<korv::Completer<korv::Unit>> start(QCoro::Task<void> task) {
        return korv::startDetached(unit(std::move(task)));
    }
    static QCoro::Task<korv::Unit> unit(QCoro::Task<void> task) {
        co_await std::move(task);
        co_return korv::Unit{};
    }

    // Runs the event loop (not the test clock) until the completer is done.
    template <class T>
    T await(const std::shared_ptr<korv::Completer<T>>& c) {
        EXPECT_TRUE(korvtest::waitUntil([&] { return c->isCompleted(); }));
        return std::get<1>(c->result());
    }

    bool logMentions(const QString& text) const {
        for (const auto& l : logLines) {
            if (l.contains(text)) return true;
        }
        return false;
    }

    korvtest::TestClock clock;
    korvtest::LoopbackServer server;
    std::shared_ptr<korv::MemorySecretStore> storage;
    QStringList logLines;
};

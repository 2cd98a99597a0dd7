#pragma once
// A signed-in user talking to the loopback server's REST routes over TLS: the
// API host and REST port point at it, the access token is "tok-<user>", and
// the pool starts fresh for each test.
#include <gtest/gtest.h>

#include "lib_data/http_helpers/shared_http_transport.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/user.h"
#include "platform/app_settings.h"
#include "lib_data/http_helpers/auth_session_hooks.h"
#include "support/gtest_qt.h"
#include "support/log_capture.h"
#include "support/loopback_rest.h"
#include "support/loopback_server.h"
#include "support/rest_server.h"
#include "support/task_runner.h"
#include "support/test_certificates.h"
#include "support/test_clock.h"
#include "platform/async.h"

namespace korvtest {

// Undoes useLoopbackRest() and the sign-in below.
inline void leaveLoopbackRest() {
    korv::SharedHttpTransport::resetForTesting();
    korv::AuthSessionHooks::instance() = {};
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(User());
    korv::AppSettings::instance().reload();
}

// Signs the user in with the token "tok-<code>" (known to the server).
inline void signInOverRest(RestServer& rest, const QString& userCode, const QString& groupCode) {
    User me;
    me.userCode = userCode;
    me.groupCode = groupCode;
    me.userType = QStringLiteral("1");
    me.userName = QStringLiteral("Me");
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(me);
    const QString token = QStringLiteral("tok-") + userCode;
    rest.addToken(token, userCode);
    korv::AuthSessionHooks::instance() = {};
    korv::AuthSessionHooks::instance().getValidAccessToken = [token]() -> QCoro::Task<std::optional<QString>> {
        co_return token;
    };
}

class RestTest : public ::testing::Test {
protected:
    void SetUp() override {
        useLoopbackRest(server);
        signIn(QStringLiteral("7"));
    }
    void TearDown() override { leaveLoopbackRest(); }

    void signIn(const QString& userCode, const QString& groupCode = QStringLiteral("100")) {
        signInOverRest(rest, userCode, groupCode);
    }
    void signOut() {
        KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(User());
        korv::AuthSessionHooks::instance() = {};
    }

    template <class T>
    T run(QCoro::Task<T> task) {
        return runTask(std::move(task), std::chrono::seconds(30));
    }

    // Starts the task, waits until its request reached the route, moves the
    // test clock on by `by`, and waits for the task's result (a server that
    // does not answer stands for a slow one).
    template <class T>
    T runPastDeadline(TestClock& clock, QCoro::Task<T> task, const QString& route, std::chrono::milliseconds by) {
        const int before = rest.count(route);
        auto pending = korv::startDetached(std::move(task));
        EXPECT_TRUE(waitUntil([&] { return rest.count(route) > before; }));
        clock.advance(by);
        EXPECT_TRUE(waitUntil([&] { return pending->isCompleted(); }));
        if (pending->hasError()) std::rethrow_exception(std::get<2>(pending->result()));
        return std::get<1>(pending->result());
    }
    // An answer that does not come while a test runs.
    static Response silent() {
        Response r = Response::json(korv::Json::object());
        r.delayBeforeHead = std::chrono::minutes(5);
        return r;
    }

    LoopbackServer server;
    RestServer rest{server};
};

}  // namespace korvtest

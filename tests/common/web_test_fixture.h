#pragma once
// Loopback page server for the web helpers: TLS trusted, loopback hosts let
// through by the test allowance for the duration of a test.
#include <gtest/gtest.h>

#include "common/web_request.h"
#include "platform/app_settings.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"

namespace korvtest {

class WebFixture : public ::testing::Test {
protected:
    void SetUp() override {
        trustTestCa();
        ASSERT_TRUE(server.start());
        allowLoopback(true);
    }
    void TearDown() override { allowLoopback(false); }

    static void allowLoopback(bool on) { korv::allowLoopbackOutsideRequestsForTesting(on); }
    QString https(const QString& path) const { return server.url(path, true).toString(); }
    QString http(const QString& path) const { return server.url(path, false).toString(); }

    LoopbackServer server;
};

}  // namespace korvtest

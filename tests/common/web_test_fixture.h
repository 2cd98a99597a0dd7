#pragma once
// Loopback page server for the web helpers: TLS trusted, loopback hosts let
// through by the test allowance for the duration of a test.
#include <gtest/gtest.h>

#include "common/web_request.h"
#include "platform/app_settings.h"
#include "support/loopback_server.h"
#include "support/task_runner.h"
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

    // Sends a request of the test's own through the same manager and waits
    // for its answer: a request the code sent before it has reached the
    // server by then. Returns the requests the server got before it, markers
    // left out.
    QList<RecordedRequest> requestsBeforeMarker() {
        const QString path = QLatin1String(kMarkerPath) + QString::number(++_markers);
        korv::WebRequest marker;
        marker.url = server.url(path, false);
        marker.outside = false;
        EXPECT_NO_THROW(runTask(korv::sendWebRequest(marker)));
        QList<RecordedRequest> before;
        for (const RecordedRequest& r : server.requests()) {
            if (r.path == path) break;
            if (!r.path.startsWith(QLatin1String(kMarkerPath))) before << r;
        }
        return before;
    }

    QString https(const QString& path) const { return server.url(path, true).toString(); }
    QString http(const QString& path) const { return server.url(path, false).toString(); }

    LoopbackServer server;

private:
    static constexpr const char* kMarkerPath = "/test-marker-";
    int _markers = 0;
};

}  // namespace korvtest

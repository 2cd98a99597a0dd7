#pragma once
// A fresh shared pool pointed at the loopback server, which stands in for the
// API server (host and REST port settings point at its TLS side).
#include <gtest/gtest.h>

#include "lib_data/http_helpers/http_client_with_timeout.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/app_settings.h"
#include "lib_data/http_helpers/auth_session_hooks.h"
#include "support/gtest_qt.h"
#include "support/loopback_rest.h"
#include "support/loopback_server.h"
#include "support/task_runner.h"
#include "support/test_certificates.h"

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        korvtest::useLoopbackRest(server);
        korv::AuthSessionHooks::instance() = {};
        KORV_DEVICE_PROVIDER::instance().setPackageInfo(std::nullopt);
    }
    void TearDown() override {
        korv::SharedHttpTransport::resetForTesting();
        korv::AuthSessionHooks::instance() = {};
        korv::AppSettings::instance().reload();
    }

    struct Answer {
        korv::http::ResponsePtr response;
        QByteArray body;
        int status() const { return response->statusCode; }
        QByteArray header(const QByteArray& name) const { return response->headers.valueOr(name); }
        const korv::TransportObservation& observation() const {
            const auto* o = korv::HttpClientWithTimeout::observationOf(*response);
            EXPECT_NE(o, nullptr);
            static korv::TransportObservation none;
            return o ? *o : none;
        }
    };

    static QCoro::Task<Answer> sendTask(std::shared_ptr<korv::http::HttpClientBase> client,
                                        korv::http::RequestPtr request, korv::TaskContext context = {}) {
        auto response = co_await client->send(request, context);
        auto body = co_await korv::readAllBytes(response->stream);
        co_return Answer{response, body};
    }
    Answer call(std::shared_ptr<korv::http::HttpClientBase> client, korv::http::RequestPtr request,
                korv::TaskContext context = {}) {
        return korvtest::runTask(sendTask(std::move(client), std::move(request), std::move(context)));
    }
    std::shared_ptr<korv::HttpClientWithTimeout> requestClient(std::chrono::seconds timeout = std::chrono::seconds(30),
                                                               bool replay = true,
                                                               korv::PoolLane lane = korv::PoolLane::general) {
        return std::make_shared<korv::HttpClientWithTimeout>(korv::SharedHttpTransport::clientForWrapper(lane),
                                                             timeout, replay);
    }
    korv::http::RequestPtr get(const QString& path, bool tls = true) {
        return korv::http::makeRequest("GET", server.url(path, tls));
    }
    korv::http::RequestPtr post(const QString& path, const QByteArray& body = "{}") {
        auto r = korv::http::makeRequest("POST", server.url(path), body);
        r->headers.set("Content-Type", "application/json");
        return r;
    }

    korvtest::LoopbackServer server;
};

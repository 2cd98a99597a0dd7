#include <gtest/gtest.h>

#include "lib_data/http_helpers/body_policies.h"
#include "lib_data/http_helpers/transport_retry.h"
#include "support/gtest_qt.h"
#include "support/task_runner.h"

using namespace korv;
using namespace std::chrono_literals;

namespace {

struct Script {
    std::vector<std::function<int()>> steps;  // each returns or throws
    int calls = 0;
    std::vector<Micros> pauses;
    QStringList log;

    int run(TransportRetryOptions options, std::function<bool(const int&)> retryOnResult = {}) {
        options.sleep = [this](Micros d) -> QCoro::Task<void> {
            pauses.push_back(d);
            co_return;
        };
        return korvtest::runTask(withTransportRetry<int>(
            [this]() -> QCoro::Task<int> { co_return steps[static_cast<size_t>(calls++)](); }, "send",
            [this](const QString& l) { log << l; }, options, std::move(retryOnResult)));
    }
};

int socketError() { throw SocketException("Connection refused"); }

TEST(TransportRetry, RepeatsTransportFailuresWithGrowingPauses) {
    Script s{{socketError, socketError, [] { return 7; }}};
    EXPECT_EQ(s.run({.maxAttempts = 3}), 7);
    EXPECT_EQ(s.pauses, (std::vector<Micros>{1s, 2s}));
    EXPECT_TRUE(s.log[0].startsWith("[재시도] send 1/3 전송 실패(SocketException: Connection refused) → 1000ms 뒤"));

    Script last{{socketError, socketError}};
    EXPECT_THROW(last.run({}), SocketException) << "the second of two attempts raises";
    EXPECT_EQ(last.calls, 2);

    Script once{{socketError}};
    EXPECT_THROW(once.run({.maxAttempts = 0}), SocketException);
    EXPECT_EQ(once.calls, 1);

    Script aborted{{[]() -> int { throw http::RequestAbortedException(QUrl("https://h/x")); }}};
    EXPECT_THROW(aborted.run({}), http::RequestAbortedException) << "an aborted request is never repeated";
    EXPECT_EQ(aborted.calls, 1);
}

TEST(TransportRetry, SyntheticResultsAndBudget) {
    auto isSynthetic = [](const int& v) { return v == 408; };
    Script s{{[] { return 408; }, [] { return 408; }}};
    EXPECT_EQ(s.run({}, isSynthetic), 408) << "returned unchanged on the last attempt";
    EXPECT_EQ(s.calls, 2);

    Script spent{{[]() -> int {
        korvtest::processEvents();
        throw TimeoutException("slow");
    }}};
    EXPECT_THROW(spent.run({.totalBudget = Micros(0)}), TimeoutException);
    EXPECT_EQ(spent.calls, 1);
    EXPECT_TRUE(spent.log[0].contains("썼으므로 재시도 않음"));
}

TEST(TransportRetry, WhatCountsAsATransportFailure) {
    struct Case {
        std::exception_ptr error;
        bool transport;
    };
    const Case cases[] = {
        {std::make_exception_ptr(SocketException("x")), true},
        {std::make_exception_ptr(TlsException("x")), true},
        {std::make_exception_ptr(BodyStallTimeoutException(false, 10)), true},
        {std::make_exception_ptr(http::ClientException("Connection RESET by peer")), true},
        {std::make_exception_ptr(http::ClientException("Bad state")), false},
        {std::make_exception_ptr(http::RequestAbortedException(QUrl())), false},
        {std::make_exception_ptr(std::runtime_error("parse")), false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(isTransportFailure(cases[i].error), cases[i].transport) << i;
}

}  // namespace

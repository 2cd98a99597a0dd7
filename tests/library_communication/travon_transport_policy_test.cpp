// The transport policy: which links may go plain, the TLS connect time-out
// ladder and how failures are booked.
#include <gtest/gtest.h>

#include "library_communication/travon_transport_policy.h"
#include "platform/app_settings.h"
#include "support/gtest_qt.h"

namespace {

TravonConnectError socketError(std::optional<int> code, const QString& message = QStringLiteral("error")) {
    TravonConnectError e;
    e.type = TravonConnectError::Type::socket;
    e.message = message;
    e.osErrorCode = code;
    return e;
}

TravonConnectError timeoutError() {
    TravonConnectError e;
    e.type = TravonConnectError::Type::timeout;
    return e;
}

TEST(TravonTransportPolicy, PlainOnlyOnADeveloperPortToThisMachine) {
    const struct {
        const char* host;
        int port;
        bool tls;
    } cases[] = {
        {"api.example.net", 22320, true}, {"127.0.0.1", 22320, true},      {"127.0.0.1", 22317, false},
        {"localhost", 22317, false},      {"::1", 22317, false},           {"api.example.net", 22317, true},
        {"10.0.0.5", 22317, true},        {"192.168.1.20", 5555, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
        EXPECT_EQ(TravonTransportPolicy::usesTls(QString::fromLatin1(c.host), c.port), c.tls);
    }
    TravonTransportPolicy policy;
    for (std::optional<qint64> none : {std::optional<qint64>{}, std::optional<qint64>{0}, std::optional<qint64>{-5}}) {
        EXPECT_EQ(policy.resolveTravonPort(none), 22320);
    }
    EXPECT_EQ(policy.resolveTravonPort(22317), 22317);
}

TEST(TravonTransportPolicy, TimeoutsInARowLengthenTheNextConnectUntilAnotherFailure) {
    QStringList lines;
    TravonTransportPolicy policy([&](const QString& l) { lines << l; });
    EXPECT_EQ(policy.tlsConnectTimeout().count(), 7);
    policy.recordTlsFailure(timeoutError());
    EXPECT_EQ(policy.tlsConnectTimeout().count(), 15);
    policy.recordTlsFailure(timeoutError());
    EXPECT_EQ(policy.tlsConnectTimeout().count(), 30);
    policy.recordTlsFailure(timeoutError());
    EXPECT_EQ(policy.tlsConnectTimeout().count(), 30);
    policy.recordTlsFailure(socketError(111));
    EXPECT_EQ(policy.tlsConnectTimeout().count(), 7);
    EXPECT_EQ(policy.tlsFailureCount(), 4);
    policy.recordTlsSuccess();
    EXPECT_EQ(policy.describeState(22320, true),
              QStringLiteral("transport=tls port=22320 tlsFail=0/3 fallbackUntil=- lastFail=connect-refused net=on"));

    // Without a network nothing is counted, whatever the error.
    policy.setNetworkAvailable(false);
    policy.recordTlsFailure(timeoutError());
    EXPECT_EQ(policy.tlsFailureCount(), 0);
    EXPECT_EQ(policy.consecutiveTlsTimeouts(), 0);
    EXPECT_EQ(policy.lastFailureKind(), TravonFailureKind::networkDown);
}

TEST(TravonTransportPolicy, FailureClasses) {
    const struct {
        TravonConnectError error;
        TravonFailureKind kind;
    } cases[] = {
        {socketError(10061), TravonFailureKind::connectRefused},
        {socketError(113), TravonFailureKind::networkDown},
        {socketError(111, QStringLiteral("Failed host lookup")), TravonFailureKind::networkDown},
        {socketError(std::nullopt, QStringLiteral("Connection refused")), TravonFailureKind::connectRefused},
        {socketError(std::nullopt), TravonFailureKind::socket},
        {timeoutError(), TravonFailureKind::timeout},
        {TravonConnectError{TravonConnectError::Type::tlsCertificate, {}, {}, {}}, TravonFailureKind::tls},
        {TravonConnectError{}, TravonFailureKind::unrelated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error.toString().toStdString());
        EXPECT_EQ(TravonTransportPolicy::classifyFailure(c.error), c.kind);
    }
}

}  // namespace

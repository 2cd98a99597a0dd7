// A demo server to try Korvani by hand: a seeded school community served
// over HTTPS (REST) and TLS (real-time link) on free loopback ports.
//   korv_demo_server [--settings FILE]
// With --settings it writes there the installation settings a Korvani run
// needs to reach it (server host and ports, and the demo CA as the extra
// trusted CA, written beside that file). It prints the account to sign in
// with, then "DEMO SERVER READY" once it listens.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <cstdio>

#include "support/account_desk.h"
#include "support/demo_school.h"
#include "support/loopback_server.h"
#include "support/realtime_server.h"
#include "support/rest_server.h"
#include "support/test_certificates.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype at = args.indexOf(QStringLiteral("--settings"));
    const QString settingsFile = at >= 0 ? args.value(at + 1) : QString();

    korvtest::LoopbackServer web;
    korvtest::RealtimeServer link;
    if (!web.start() || !link.start()) {
        std::fprintf(stderr, "demo server: could not listen on the loopback ports\n");
        return 1;
    }
    korvtest::RestServer rest(web);
    const korvtest::DemoSchool school;
    school.install(rest);
    // ---- accounts: registration, password reset and the outside sign-in
    // pages; the demo account can reset its password, a newcomer register.
    korvtest::AccountDesk desk;
    {
        const korvtest::DemoAccount demo = korvtest::DemoSchool::account();
        desk.addAccount({demo.email, demo.password, demo.userCode});
        desk.setProviderPerson(QStringLiteral("kakao"), {demo.email});
        desk.setProviderPerson(QStringLiteral("naver"), {demo.email});
        desk.setProviderPerson(QStringLiteral("google"), {demo.email});
    }
    desk.mailSink = [](const QString& email, const QString& code) {
        std::printf("Mail to %s: code %s\n", qPrintable(email), qPrintable(code));
        std::fflush(stdout);
    };
    desk.install(rest, {}, [&](const korvtest::AccountDesk::Account& a) { return school.signInRecord(a.email, rest); });

    if (!settingsFile.isEmpty()) {
        const QString dir = QFileInfo(settingsFile).absolutePath();
        QDir().mkpath(dir);
        const QString ca = korvtest::writeTestCaFile(dir);
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.setValue(QStringLiteral("server/host"), web.host());
        settings.setValue(QStringLiteral("server/rest_port"), web.httpsPort());
        settings.setValue(QStringLiteral("server/socket_tls_port"), link.tlsPort());
        settings.setValue(QStringLiteral("server/socket_plain_port"), link.plainPort());
        settings.setValue(QStringLiteral("tls/extra_ca_file"), ca);
        settings.sync();
    }
    const korvtest::DemoAccount account = korvtest::DemoSchool::account();
    std::printf("Demo school: %lld groups, %d rooms, %d members, %d messages\n",
                static_cast<long long>(school.groupCodes().size()), school.roomCount(), school.userCount(),
                school.messageCount());
    std::printf("Sign in with  e-mail: %s  password: %s\n", qPrintable(account.email), qPrintable(account.password));
    std::printf("REST https://127.0.0.1:%u  real-time 127.0.0.1:%u (TLS)\n", web.httpsPort(), link.tlsPort());
    std::printf("Mailed codes are printed here; outside sign-in pages answer as the demo account.\n");
    std::printf("DEMO SERVER READY\n");
    std::fflush(stdout);
    return app.exec();
}

// The program as a newcomer meets it: a real Korvani process with nobody
// signed in, pointed at the demo school, signs in with the demo account
// through its login screen and announces the sign-in on the real-time link.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSettings>

#include "support/demo_school.h"
#include "support/loopback_server.h"
#include "support/program_environment.h"
#include "support/realtime_server.h"
#include "support/rest_server.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

using korv::Json;

TEST(DemoSignIn, TheProgramSignsInToTheDemoSchoolAndAnnouncesIt) {
    korvtest::TempDir home;
    korvtest::LoopbackServer web;
    korvtest::RealtimeServer link;
    ASSERT_TRUE(web.start());
    ASSERT_TRUE(link.start());
    korvtest::RestServer rest(web);
    const korvtest::DemoSchool school;
    school.install(rest);

    QSettings settings(home.path() + QStringLiteral("/config/Korvani/Korvani/settings.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("server/host"), web.host());
    settings.setValue(QStringLiteral("server/rest_port"), web.httpsPort());
    settings.setValue(QStringLiteral("server/socket_tls_port"), link.tlsPort());
    settings.setValue(QStringLiteral("tls/extra_ca_file"), korvtest::writeTestCaFile(home.path()));
    settings.sync();

    QProcess program;
    program.setProcessEnvironment(korvtest::programEnvironment(home.path()));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(KORV_PROGRAM), {QStringLiteral("--sign-in-stdin")});
    ASSERT_TRUE(program.waitForStarted());
    const auto account = korvtest::DemoSchool::account();
    program.write((account.email + QLatin1Char('\n') + account.password + QLatin1Char('\n')).toUtf8());
    program.closeWriteChannel();

    const auto signedIn = [&] { return link.presenceWith("LOGIN()"); };
    const bool seen = korvtest::waitUntil([&] { return !signedIn().is_null(); }, std::chrono::seconds(60));
    program.kill();
    program.waitForFinished();
    const QByteArray output = program.readAll();
    ASSERT_TRUE(seen) << output.toStdString();
    EXPECT_EQ(signedIn().value("usercode", ""), account.userCode.toStdString());
    EXPECT_EQ(rest.count(QStringLiteral("loginuser")), 1);
    // The school's groups and rooms were fetched with the sign-in's token.
    EXPECT_GE(rest.count(QStringLiteral("getgroup3Gzip")), 1);
    EXPECT_GE(rest.count(QStringLiteral("getroom3Gzip")), 1);
    EXPECT_FALSE(rest.lastCall(QStringLiteral("getroom3Gzip")).user.isEmpty());
    // No token reached the program's output.
    const QByteArray bearer = rest.lastCall(QStringLiteral("getroom3Gzip")).request.header("Authorization");
    ASSERT_TRUE(bearer.startsWith("Bearer demo-"));
    EXPECT_FALSE(output.contains(bearer.mid(7))) << "token in the program's output";
}

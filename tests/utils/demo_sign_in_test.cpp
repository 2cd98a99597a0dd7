// The program as a newcomer meets it: a real Korvani process with nobody
// signed in, pointed at the demo school, signs in with the demo account
// through its login screen, announces the sign-in on the real-time link,
// reaches the group list (its presence on the link) and enters a group.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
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
    const QString entered = school.groupCodes().first();
    // Each screen on the way in is saved as a picture under the build folder.
    const QString screens = QCoreApplication::applicationDirPath() + QStringLiteral("/../program_screens/demo_sign_in");
    QDir(screens).removeRecursively();
    program.start(QStringLiteral(KORV_PROGRAM), {QStringLiteral("--sign-in-stdin"), QStringLiteral("--enter-group"),
                                                 entered, QStringLiteral("--screens-to"), screens});
    ASSERT_TRUE(program.waitForStarted());
    const auto account = korvtest::DemoSchool::account();
    program.write((account.email + QLatin1Char('\n') + account.password + QLatin1Char('\n')).toUtf8());
    program.closeWriteChannel();

    const auto signedIn = [&] { return link.presenceWith("LOGIN()"); };
    // The group list's own presence: "group list init" with the network kind and lifecycle state.
    const auto atGroupList = [&] {
        for (const Json& f : link.framesWithCode(QStringLiteral("msc"))) {
            if (f.value("description", "").rfind("group list init_[", 0) == 0) return f;
        }
        return Json();
    };
    QByteArray output;
    const QByteArray enteredLine = "[ROUTE] group home " + entered.toUtf8();
    const bool seen = korvtest::waitUntil(
        [&] {
            output += program.readAll();
            return !signedIn().is_null() && !atGroupList().is_null() && output.contains(enteredLine) &&
                   output.contains("_Korv_GroupHome.png");
        },
        std::chrono::seconds(60));
    program.kill();
    program.waitForFinished();
    output += program.readAll();
    ASSERT_TRUE(seen) << output.toStdString();
    EXPECT_EQ(atGroupList().value("groupcode", ""), "grouplist");
    EXPECT_EQ(atGroupList().value("usercode", ""), account.userCode.toStdString());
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

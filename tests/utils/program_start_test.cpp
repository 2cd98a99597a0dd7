// The program as a user starts it: a real Korvani process with a stored
// session in its database comes up, restores the session and opens the
// real-time link to the configured server, announcing itself as that user.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSettings>

#include "lib_data/korv_sqlite_db.h"
#include "support/gtest_qt.h"
#include "support/program_environment.h"
#include "support/realtime_server.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

using korv::Json;

TEST(ProgramStart, AStoredSessionComesBackAndOpensTheLinkAsItsUser) {
    korvtest::TempDir home;
    korvtest::RealtimeServer server;
    ASSERT_TRUE(server.start());

    // The installation settings point at the loopback server and trust its CA.
    QSettings settings(home.path() + QStringLiteral("/config/Korvani/Korvani/settings.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("server/host"), server.host());
    settings.setValue(QStringLiteral("server/socket_tls_port"), server.tlsPort());
    settings.setValue(QStringLiteral("tls/extra_ca_file"), korvtest::writeTestCaFile(home.path()));
    settings.sync();

    // The session a previous sign-in stored.
    {
        KorvDatabaseHelper db(home.path() + QStringLiteral("/data/Korvani/Korvani"));
        const Json user{{"usercode", "7"}, {"username", "Kim"}, {"groupcode", "100"}, {"email", "kim@school.example"}};
        const qint64 written = korvtest::runTask(db.insert(
            QStringLiteral("korv_user"), QStringLiteral("7"),
            Json{{"usercode", "7"}, {"data", user.dump()}, {"login_status", "confirmed"}, {"data_load_complete", 1}}));
        ASSERT_GT(written, 0);
    }

    QProcess program;
    program.setProcessEnvironment(korvtest::programEnvironment(home.path()));
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(KORV_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());

    const auto launched = [&] { return server.presenceWith("APP_LAUNCHED"); };
    const bool seen = korvtest::waitUntil([&] { return !launched().is_null(); }, std::chrono::seconds(30));
    program.kill();
    program.waitForFinished();
    ASSERT_TRUE(seen) << program.readAll().toStdString();
    EXPECT_EQ(launched().value("usercode", ""), "7");
    EXPECT_EQ(launched().value("groupcode", ""), "grouplist");
    EXPECT_TRUE(server.isTls(server.lastConnection()));
}

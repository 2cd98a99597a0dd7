#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "platform/file_launcher.h"
#include "support/gtest_qt.h"
#include "support/private_bus.h"
#include "support/task_runner.h"

namespace {

// Stands in for the desktop's file manager on a private bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString& startupId) { shown << uris.join(',') + '|' + startupId; }
};

TEST(FileLauncherTest, RevealAsksTheFreedesktopFileManager) {
    korvtest::PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty()) << "dbus-daemon did not start";
    QDBusConnection service = QDBusConnection::connectToBus(bus.address, QStringLiteral("file-manager"));
    QDBusConnection client = QDBusConnection::connectToBus(bus.address, QStringLiteral("client"));
    ASSERT_TRUE(service.isConnected() && client.isConnected());
    FakeFileManager manager;
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

    korv::DesktopFileLauncher launcher(client);
    korvtest::runTask(launcher.reveal(QStringLiteral("/home/u/문서/a b.pdf")));
    EXPECT_EQ(manager.shown, QStringList{"file:///home/u/%EB%AC%B8%EC%84%9C/a%20b.pdf|"});
    korvtest::runTask(launcher.share(QStringLiteral("/tmp/x.txt"), QStringLiteral("text/plain"), QStringLiteral("x.txt"), {}));
    EXPECT_EQ(manager.shown.last(), "file:///tmp/x.txt|");

    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
}

}  // namespace

#include "file_launcher_test.moc"

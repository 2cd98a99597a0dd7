// Test entry: a QApplication on the offscreen platform with every standard
// location inside a private temporary home, so parallel test processes never
// share preferences, databases or caches. Secure storage is an in-memory
// store.
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "library_widgets/text_attachment/text_attachment_rich_body.h"
#include "platform/secret_store.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/korvtest-XXXXXX"));
    if (home.isValid()) {
        const QByteArray h = home.path().toUtf8();
        qputenv("HOME", h);
        qputenv("XDG_CONFIG_HOME", h + "/config");
        qputenv("XDG_DATA_HOME", h + "/data");
        qputenv("XDG_CACHE_HOME", h + "/cache");
        qputenv("XDG_RUNTIME_DIR", h + "/runtime");
        QDir().mkpath(home.path() + QStringLiteral("/runtime"));
        QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QStandardPaths::setTestModeEnabled(true);
    // As the program does: the reader's page scheme exists before the application.
    TextAttachmentRichBody::registerUrlScheme();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Korvani"));
    QApplication::setApplicationName(QStringLiteral("Korvani"));
    // Tokens stay in memory: no test may ever reach a real keyring.
    korv::SecretStore::setInstance(std::make_shared<korv::MemorySecretStore>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

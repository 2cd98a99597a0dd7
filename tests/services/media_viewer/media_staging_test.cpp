// What the media viewer may read: only the configured server's http(s)
// addresses, and local files only inside this program's own folders.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/app_settings.h"
#include "services/media_viewer/media_staging.h"
#include "support/temp_dir.h"

TEST(MediaStaging, OnlyTheServersAddressesAreFetched) {
    korv::AppSettings::instance().setValue(korv::AppSettings::kServerHost, QStringLiteral("school.example"));
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://school.example/getimage?code=1", true},
        {"http://School.Example/getfile?code=2", true},
        {"https://evil.example/getimage?code=1", false},
        {"https://user:pw@school.example/x", false},
        {"file:///etc/passwd", false},
        {"ftp://school.example/x", false},
        {"/home/me/picture.jpg", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(media_staging::isServerUrl(QString::fromLatin1(c.url)), c.allowed) << c.url;
    korv::AppSettings::instance().setValue(korv::AppSettings::kServerHost, QString());
    EXPECT_FALSE(media_staging::isServerUrl(QStringLiteral("https://school.example/x")));
    korv::AppSettings::instance().reload();
}

TEST(MediaStaging, LocalPathsOnlyInsideTheProgramsFolders) {
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/staging-test");
    ASSERT_TRUE(QDir().mkpath(cache));
    QFile own(cache + QStringLiteral("/own.jpg"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.close();
    korvtest::TempDir outside;
    QFile foreign(outside.file(QStringLiteral("foreign.jpg")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.close();
    // A link inside the cache that leads outside is judged by where it leads.
    QFile::link(foreign.fileName(), cache + QStringLiteral("/link.jpg"));

    EXPECT_TRUE(media_staging::isProgramFile(own.fileName()));
    EXPECT_FALSE(media_staging::isProgramFile(foreign.fileName()));
    EXPECT_FALSE(media_staging::isProgramFile(cache + QStringLiteral("/link.jpg")));
    EXPECT_FALSE(media_staging::isProgramFile(cache + QStringLiteral("/../staging-test/missing.jpg")));
    EXPECT_FALSE(media_staging::isProgramFile(QStringLiteral("own.jpg")));
    EXPECT_FALSE(media_staging::isProgramFile(QStringLiteral("/etc/passwd")));
    QDir(cache).removeRecursively();
}

// Only an edited photo this program wrote (its own folder under the staging
// folder, a real file) is removed, with its folder.
TEST(MediaStaging, RemovesOnlyItsOwnEditedPhotos) {
    const auto editFolder = [] {
        QByteArray pattern = QFile::encodeName(media_staging::folder() + QStringLiteral("/korv-photo-edit-XXXXXX"));
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        return QFile::decodeName(pattern);
    };
    const auto write = [](const QString& path) {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    const QString own = editFolder() + QStringLiteral("/edited.png");
    write(own);
    const QString otherName = editFolder() + QStringLiteral("/notes.txt");
    write(otherName);
    korvtest::TempDir outside;
    const QString foreign = outside.file(QStringLiteral("edited.jpg"));
    write(foreign);
    const QString link = editFolder() + QStringLiteral("/edited.jpg");
    ASSERT_TRUE(QFile::link(foreign, link));

    EXPECT_TRUE(media_staging::removeEditedPhoto(own));
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(own).absolutePath())) << "its private folder goes too";
    for (const QString& kept : {otherName, foreign}) {
        EXPECT_FALSE(media_staging::removeEditedPhoto(kept)) << kept.toStdString();
        EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
    }
    EXPECT_FALSE(media_staging::removeEditedPhoto(link));
    EXPECT_TRUE(QFileInfo::exists(foreign));
    EXPECT_FALSE(media_staging::removeEditedPhoto(QString()));
    QDir(QFileInfo(otherName).absolutePath()).removeRecursively();
    QDir(QFileInfo(link).absolutePath()).removeRecursively();
}

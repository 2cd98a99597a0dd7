// One copy per user: the lock is the user's, and a lock that cannot even be
// tried never lets a copy run as the first.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QFile>

#include "platform/peer_credentials.h"
#include "platform/single_instance.h"
#include "support/temp_dir.h"

TEST(SingleInstance, TheNamesAreTheUsersAndTheFirstCopyHoldsTheLock) {
    korvtest::TempDir dir;
    SingleInstanceGuard first(dir.path());
    EXPECT_EQ(userRuntimeName(), QStringLiteral("korvani-") + QString::number(::getuid()));
    EXPECT_TRUE(first.lockPath().endsWith(userRuntimeName() + ".lock"));
    ASSERT_EQ(first.acquire(), SingleInstanceGuard::Outcome::first);
    EXPECT_TRUE(QFile::exists(first.serverPath()));
}

TEST(SingleInstance, ALockThatCannotBeTakenIsDeniedNeverFirst) {
    korvtest::TempDir dir;
    // A folder that cannot exist: its parent is a file.
    QFile blocker(dir.file("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SingleInstanceGuard guard(dir.file("not-a-folder/run"));
    EXPECT_EQ(guard.acquire(), SingleInstanceGuard::Outcome::denied);
}

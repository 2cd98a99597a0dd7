// One copy per user: the lock is the user's, a lock that cannot even be
// tried never lets a copy run as the first, and a later start's app links
// reach the first copy.
#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>

#include <QFile>
#include <QThread>

#include "platform/peer_credentials.h"
#include "platform/single_instance.h"
#include "support/task_runner.h"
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

// A later start hands its app links to the first copy, which takes nothing
// else of what it sends.
TEST(SingleInstance, ALaterStartHandsOnlyItsAppLinksToTheFirstCopy) {
    korvtest::TempDir dir;
    SingleInstanceGuard first(dir.path());
    ASSERT_EQ(first.acquire(), SingleInstanceGuard::Outcome::first);
    QStringList received;
    bool raised = false;
    QObject::connect(&first, &SingleInstanceGuard::linksReceived, [&](const QStringList& links) { received = links; });
    QObject::connect(&first, &SingleInstanceGuard::raiseRequested, [&] { raised = true; });

    std::optional<SingleInstanceGuard::Outcome> later;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        SingleInstanceGuard second(dir.path());
        later = second.acquire({QStringLiteral("--sign-in-stdin"), QStringLiteral("korvani://signin/kakao?state=s&code=c"),
                                QStringLiteral("https://elsewhere.example/"), QStringLiteral("korvani://x\nraise")});
    }));
    thread->start();
    ASSERT_TRUE(korvtest::waitUntil([&] { return raised && thread->isFinished(); }));
    thread->wait();
    EXPECT_EQ(later, SingleInstanceGuard::Outcome::handedOver);
    EXPECT_EQ(received, QStringList{QStringLiteral("korvani://signin/kakao?state=s&code=c")});
}

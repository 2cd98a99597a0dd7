// Staged attachments, answer drafts on disk and the withdrawal rule.
#include <gtest/gtest.h>

#include <QStandardPaths>

#include <QDir>
#include <QFile>

#include "common/korv_time_text.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"
#include "views/desktop_main/box/models/box_response_drafts.h"

TEST(PendingAttachments, KeysAreUniqueAndTheSweepSparesRecentAndKeptOnes) {
    korvtest::TestClock clock(*korv::parseDateTime(std::string_view("2025-03-01T10:00:00Z")));
    PendingAttachments::clear();
    const QString kept = PendingAttachments::put("kept", "a.png");
    const QString a = PendingAttachments::put("aa", "a.png");
    const QString b = PendingAttachments::put("bbb", "b.png");
    EXPECT_NE(a, b);
    EXPECT_TRUE(PendingAttachments::pendingIdRe().match(a).hasMatch());
    clock.advance(std::chrono::seconds(2));
    const QString recent = PendingAttachments::put("c", "c.png");

    clock.advance(std::chrono::seconds(57));  // a and b staged 59 s ago
    PendingAttachments::retainOnly({kept});
    EXPECT_EQ(PendingAttachments::count(), 4);
    clock.advance(std::chrono::seconds(2));  // 61 s
    PendingAttachments::retainOnly({kept});
    EXPECT_EQ(PendingAttachments::count(), 2);
    EXPECT_TRUE(PendingAttachments::get(kept));
    EXPECT_TRUE(PendingAttachments::get(recent));
    EXPECT_FALSE(PendingAttachments::get(a));
    PendingAttachments::clear();
    EXPECT_EQ(PendingAttachments::count(), 0);
}

// A response code names a folder under the draft root only when it is digits
// or a temporary code, and a folder that resolves outside the root is kept.
TEST(BoxResponseDraftStore, DeletesOnlyInsideTheDraftRoot) {
    for (const char* bad : {"", "..", "../x", "12/../../etc", "/tmp", "12a", "temporary_boxcode_1"}) {
        EXPECT_FALSE(BoxResponseDraftStore::dirFor(QString::fromLatin1(bad))) << bad;
    }
    EXPECT_TRUE(BoxResponseDraftStore::dirFor(QStringLiteral("123")));
    EXPECT_TRUE(BoxResponseDraftStore::dirFor(QStringLiteral("temporary_boxcode_12345")));

    korvtest::TempDir outside;
    QFile precious(outside.file(QStringLiteral("keep.txt")));
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.write("x");
    precious.close();
    // A logout empties the root whole: it lies in the program's own data, never among the user's documents.
    const QString root = BoxResponseDraftStore::draftRoot();
    EXPECT_TRUE(root.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QLatin1Char('/')));
    EXPECT_FALSE(root.startsWith(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QLatin1Char('/')));
    ASSERT_TRUE(QDir().mkpath(root));
    const QString linked = root + QStringLiteral("/98765");
    QFile::remove(linked);
    ASSERT_TRUE(QFile::link(outside.file(QString()), linked));
    korvtest::runTask(BoxResponseDraftStore::clear(QStringLiteral("900"), QStringLiteral("98765")));
    EXPECT_TRUE(QFile::exists(outside.file(QStringLiteral("keep.txt"))));
    QFile::remove(linked);

    const QString own = root + QStringLiteral("/98766");
    ASSERT_TRUE(QDir().mkpath(own + QStringLiteral("/page")));
    korvtest::runTask(BoxResponseDraftStore::clear(QStringLiteral("900"), QStringLiteral("98766")));
    EXPECT_FALSE(QFile::exists(own));
}

TEST(ResponseRequests, OnlyOpenRequestsOfTheOwnersOwnBoxWithAnotherLeftCanBeWithdrawn) {
    const QString box = QStringLiteral("BOXMESSAGE");
    const std::optional<QString> working = QStringLiteral("WORKING");
    EXPECT_TRUE(canCancelResponseRequest(2, "N", working, box, true, "31", "N", "READ"));
    const struct {
        int active;
        const char* boxType;
        std::optional<QString> boxStatus;
        bool owner;
        const char* code;
        const char* status;
    } refused[] = {
        {1, "BOXMESSAGE", working, true, "31", "READ"},        // the last request
        {2, "BOXMESSAGE", working, true, "31", "DONE"},        // already submitted
        {2, "FORM_BOXMESSAGE", working, true, "31", "READ"},   // another type
        {2, "BOXMESSAGE", QStringLiteral("LOCKED"), true, "31", "READ"},
        {2, "BOXMESSAGE", working, false, "31", "READ"},       // not the owner
        {2, "BOXMESSAGE", working, true, "temporary_boxcode_12345", "READ"},
    };
    for (const auto& r : refused) {
        EXPECT_FALSE(canCancelResponseRequest(r.active, "N", r.boxStatus, r.boxType, r.owner, r.code, "N", r.status))
            << r.code << " " << r.status;
    }
}

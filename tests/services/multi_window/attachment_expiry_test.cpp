// The set of gone attachment addresses changes only after the caller's step,
// once per address, and an addition posted before a logout stays out.
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "services/multi_window/attachment_expiry_service.h"
#include "support/task_runner.h"

namespace {

class AttachmentExpiryTest : public ::testing::Test {
protected:
    void SetUp() override { AttachmentExpiryService::clearForTesting(); }
    void TearDown() override { AttachmentExpiryService::clearForTesting(); }
};

TEST_F(AttachmentExpiryTest, AdditionLandsAfterTheCallersStepAndNotifiesOnce) {
    const QString url = QStringLiteral("https://h/getfile?code=gone");
    QSignalSpy changed(&AttachmentExpiryService::instance(), &AttachmentExpiryService::changed);
    AttachmentExpiryService::markExpired(url);
    AttachmentExpiryService::markExpired(url);
    AttachmentExpiryService::markExpired(QString());
    EXPECT_FALSE(AttachmentExpiryService::isExpired(url)) << "not inside the caller's own step";
    ASSERT_TRUE(korvtest::waitUntil([&] { return AttachmentExpiryService::isExpired(url); }));
    korvtest::processEvents();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(AttachmentExpiryService::isExpired(QString()));

    AttachmentExpiryService::markExpired(url);  // already known: nothing posted
    korvtest::processEvents();
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AttachmentExpiryTest, AnAdditionPostedBeforeLogoutIsDropped) {
    const QString url = QStringLiteral("https://h/getfile?code=late");
    AttachmentExpiryService::markExpired(url);
    AttachmentExpiryService::clearForLogout();
    korvtest::processEvents();
    EXPECT_FALSE(AttachmentExpiryService::isExpired(url));
}

}  // namespace

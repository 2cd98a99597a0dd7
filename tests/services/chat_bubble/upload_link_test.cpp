// A bubble of a message being sent mirrors the upload registry's handle.
#include <gtest/gtest.h>

#include "models/user.h"
#include "services/chat_bubble/bubble_test_messages.h"
#include "services/chat_bubble/bubble_upload_link.h"
#include "services/chat_bubble/cif_bubble_bridge.h"
#include "services/chat_send/chat_upload_progress_registry.h"

namespace {

struct UploadLinkTest : ::testing::Test {
    void TearDown() override { ChatUploadProgressRegistry::instance().clear(); }
};

TEST_F(UploadLinkTest, ABubbleOfAnUploadingMessageShowsTheRegistrysProgressAndCancel) {
    auto handle = std::make_shared<ChatUploadProgressHandle>();
    handle->tempCode = QStringLiteral("temporary_code_77");
    handle->progress.setValue(0.25);
    handle->statusText.setValue(QStringLiteral("Waiting"));
    ChatUploadProgressRegistry::instance().add(handle, {QStringLiteral("/tmp/a.png")});

    ChatMessage message = bubbletest::textMessage(QStringLiteral("photo"), QStringLiteral("temporary_code_77"));
    const User sender;
    const ChatBubbleData first = CifBubbleBridge::buildRecord(message, sender, {});
    ASSERT_TRUE(first.upload);
    EXPECT_DOUBLE_EQ(first.upload->progress(), 0.25);
    EXPECT_EQ(first.upload->statusText(), QStringLiteral("Waiting"));

    // The registry stays the source: its changes reach the bubble, and every
    // rebuild of the bubble shares the one state.
    int changes = 0;
    QObject::connect(first.upload.get(), &BubbleUploadState::changed, [&changes] { ++changes; });
    handle->progress.setValue(0.8);
    handle->statusText.setValue(std::nullopt);
    EXPECT_DOUBLE_EQ(first.upload->progress(), 0.8);
    EXPECT_TRUE(first.upload->statusText().isEmpty());
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(CifBubbleBridge::buildRecord(message, sender, {}).upload, first.upload);

    // The cancel action cancels the registry's upload once, as the user.
    ASSERT_TRUE(first.onCancelUpload);
    first.onCancelUpload();
    EXPECT_TRUE(handle->cancelToken->isCompleted());
    EXPECT_EQ(handle->cancelReason, QStringLiteral("user_cancel"));

    // A message whose upload the registry does not hold has none; a state the
    // screen passes wins.
    EXPECT_FALSE(CifBubbleBridge::buildRecord(bubbletest::textMessage(QStringLiteral("x")), sender, {}).upload);
    BubbleBuildArgs args;
    args.upload = std::make_shared<BubbleUploadState>();
    EXPECT_EQ(CifBubbleBridge::buildRecord(message, sender, args).upload, args.upload);

    // An answer sent through the optimistic code reaches the same handle.
    ChatMessage confirmed = bubbletest::textMessage(QStringLiteral("photo"), QStringLiteral("9001"));
    confirmed.optimisticTempCode = QStringLiteral("temporary_code_77");
    EXPECT_EQ(CifBubbleBridge::buildRecord(confirmed, sender, {}).upload, first.upload);
}

}  // namespace

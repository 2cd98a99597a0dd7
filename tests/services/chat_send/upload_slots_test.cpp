#include <gtest/gtest.h>

#include "lib_data/localization/korv_localization.h"
#include "platform/async.h"
#include "services/chat_send/chat_upload_progress_registry.h"
#include "support/task_runner.h"

namespace {

using korv::Json;

// An upload that runs until the test lets it end.
struct HeldUpload {
    korv::SignalPtr release = korv::Signal::create();
    bool started = false;
    bool fail = false;
    std::function<QCoro::Task<QList<Json>>()> action() {
        return [this]() -> QCoro::Task<QList<Json>> {
            started = true;
            co_await release->wait();
            if (fail) throw std::runtime_error("upload broke");
            co_return QList<Json>{Json{{"filename", "f"}}};
        };
    }
};

TEST(ChatUploadSlots, AThirdUploadWaitsLabelledThenGetsItsTextBack) {
    UploadSemaphore gate(2);
    HeldUpload a, b, c, d;
    a.fail = true;
    auto ra = korv::startDetached(_withChatUploadSlot(nullptr, a.action(), &gate));
    auto rb = korv::startDetached(_withChatUploadSlot(nullptr, b.action(), &gate));
    UploadStatusText third, fourth;
    third.setValue(QStringLiteral("3 of 3"));
    auto rc = korv::startDetached(_withChatUploadSlot(&third, c.action(), &gate));
    auto rd = korv::startDetached(_withChatUploadSlot(&fourth, d.action(), &gate));
    const QString waiting = korv_localization::getLocalizedLabel(QStringLiteral("upload_waiting"));
    EXPECT_EQ(third.value(), waiting);
    EXPECT_FALSE(c.started);
    fourth.setValue(QStringLiteral("changed meanwhile"));

    // A failing upload still frees its slot; the oldest waiter starts.
    a.release->complete(korv::Unit{});
    ASSERT_TRUE(korvtest::waitUntil([&] { return c.started; }));
    EXPECT_TRUE(ra->hasError());
    EXPECT_EQ(third.value(), QStringLiteral("3 of 3"));
    b.release->complete(korv::Unit{});
    ASSERT_TRUE(korvtest::waitUntil([&] { return d.started; }));
    EXPECT_EQ(fourth.value(), QStringLiteral("changed meanwhile"));
    c.release->complete(korv::Unit{});
    d.release->complete(korv::Unit{});
    ASSERT_TRUE(korvtest::waitUntil([&] { return rc->isCompleted() && rd->isCompleted(); }));
    EXPECT_EQ(gate.inUse(), 0);
}

TEST(ChatUploadSlots, CancelCallbacksExistOnlyForRegisteredBubblesAndCancelOnce) {
    auto& registry = ChatUploadProgressRegistry::instance();
    registry.clear();
    EXPECT_FALSE(chatUploadCancelFor(QStringLiteral("temporary_code_none")));
    auto handle = std::make_shared<ChatUploadProgressHandle>();
    handle->tempCode = QStringLiteral("temporary_code_1");
    registry.add(handle, {QStringLiteral("/a.png"), QStringLiteral("/b.png")});
    int cancels = 0;
    handle->cancelToken->onComplete([&](const auto&) { ++cancels; });
    const auto cancel = chatUploadCancelFor(handle->tempCode);
    ASSERT_TRUE(cancel);
    (*cancel)();
    (*cancel)();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(handle->cancelReason, QStringLiteral("user_cancel"));
    EXPECT_EQ(collectOptimisticTempCodesByAttachMaps({Json{{"file", "/b.png"}}, Json{{"file", "/c.png"}}}),
              QStringList{handle->tempCode});
    registry.remove(handle->tempCode);
    EXPECT_FALSE(registry.byPath(QStringLiteral("/a.png")));
}

}  // namespace

#include <gtest/gtest.h>

#include "platform/byte_stream.h"
#include "support/gtest_qt.h"

namespace {

// Live copies of a listener's state. Read through a global, never through the
// listener itself, which the fault being tested would already have freed.
int liveListenerCopies = 0;
int liveAfterCancel = -1;
struct LiveCopy {
    LiveCopy() { ++liveListenerCopies; }
    LiveCopy(const LiveCopy&) { ++liveListenerCopies; }
    ~LiveCopy() { --liveListenerCopies; }
};

TEST(ByteStreamTest, AListenerThatCancelsFromItsOwnCallOutlivesTheCall) {
    auto stream = korv::ByteStream::create();
    korv::ByteStream* raw = stream.get();
    stream->listen(
        [raw, held = LiveCopy()](const QByteArray&) {
            raw->cancel();
            liveAfterCancel = liveListenerCopies;
        },
        [](std::exception_ptr) {}, [] {});
    stream->add(QByteArrayLiteral("one"));
    stream->add(QByteArrayLiteral("two"));
    EXPECT_EQ(liveAfterCancel, 1);
    // Dropped once its call returned.
    EXPECT_EQ(liveListenerCopies, 0);
}

TEST(ByteStreamTest, ChunksReachTheListenerInOrderUntilTheEnd) {
    auto stream = korv::ByteStream::create();
    QByteArray got;
    bool done = false;
    stream->listen([&got](const QByteArray& c) { got += c; }, [](std::exception_ptr) {}, [&done] { done = true; });
    stream->add(QByteArrayLiteral("ab"));
    stream->add(QByteArrayLiteral("cd"));
    stream->close();
    EXPECT_EQ(got, QByteArrayLiteral("abcd"));
    EXPECT_TRUE(done);
}

}  // namespace

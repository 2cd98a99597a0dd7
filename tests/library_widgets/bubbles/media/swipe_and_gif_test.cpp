// Swipe to reply and the GIF play window, on a clock the test drives.
#include <QTest>
#include <gtest/gtest.h>

#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/file_cache_manager.h"
#include "library_widgets/bubbles/media/gif_play_control.h"
#include "library_widgets/bubbles/media/image_bubble.h"
#include "library_widgets/bubbles/media/media_picture_store.h"
#include "library_widgets/bubbles/media/media_watch.h"
#include "library_widgets/bubbles/media/swipe_reply.h"
#include "library_widgets/foundation/korv_haptic.h"
#include "support/gtest_qt.h"
#include "support/loopback_rest.h"
#include "support/task_runner.h"
#include "support/test_clock.h"
#include "media_test_support.h"

using namespace bubbles;
using namespace bubbles::media;
using namespace mediatest;
using namespace std::chrono_literals;

namespace {

class SwipeReplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        lib_korv_ui::setHapticPulseSink([this](lib_korv_ui::HapticPulse) { ++pulses; });
        korvtest::runTask(setKorvPreferBool(QStringLiteral("korv_haptic_enabled"), {}, {}, true));
    }
    void TearDown() override { lib_korv_ui::setHapticPulseSink({}); }

    ScopedPreferences preferences;
    korvtest::TestClock clock;
    RecordingHandler handler;
    SwipeReplyTracker tracker{message(QStringLiteral("m7")), &handler};
    int pulses = 0;
};

TEST_F(SwipeReplyTest, ShortDragShowsTheIconAndSpringsBackWithoutReply) {
    tracker.dragUpdate(-50);
    EXPECT_DOUBLE_EQ(tracker.offset(), -50);
    EXPECT_TRUE(tracker.iconVisible());
    EXPECT_DOUBLE_EQ(tracker.iconOpacity(), 50.0 / 60);
    EXPECT_EQ(tracker.replyIconRect(QRectF(0, 0, 100, 40)), QRectF(120, 10, 20, 20));
    tracker.dragEnd();
    EXPECT_TRUE(handler.calls.isEmpty());
    EXPECT_EQ(pulses, 0);
    clock.advance(96ms);
    EXPECT_NEAR(tracker.offset(), -50 * (1 - 96.0 / 200), 1e-9);
    int finished = 0;
    QObject::connect(&tracker, &SwipeReplyTracker::springBackFinished, [&] { ++finished; });
    clock.advance(120ms);
    EXPECT_EQ(finished, 1);
    EXPECT_DOUBLE_EQ(tracker.offset(), 0);
    EXPECT_FALSE(tracker.springingBack());
}

TEST_F(SwipeReplyTest, LongDragStopsAt80PulsesOnceAndReplies) {
    for (int i = 0; i < 10; ++i) tracker.dragUpdate(-10);
    EXPECT_DOUBLE_EQ(tracker.offset(), -80);
    EXPECT_EQ(pulses, 1);
    // Dragged back before release: still armed.
    tracker.dragUpdate(60);
    EXPECT_DOUBLE_EQ(tracker.offset(), -20);
    EXPECT_TRUE(tracker.armed());
    tracker.dragEnd();
    EXPECT_EQ(handler.calls, QStringList{"swipe:m7"});
    EXPECT_FALSE(tracker.armed());
}

TEST_F(SwipeReplyTest, RightDragAndVerticalDragDoNothing) {
    tracker.dragUpdate(40);
    EXPECT_DOUBLE_EQ(tracker.offset(), 0);
    // Pointer input: a mostly vertical movement is left to the list.
    tracker.press({100, 100});
    EXPECT_FALSE(tracker.move({97, 130}));
    EXPECT_FALSE(tracker.move({20, 160}));
    tracker.release();
    EXPECT_DOUBLE_EQ(tracker.offset(), 0);
    // A horizontal one is taken from the press point on.
    tracker.press({100, 100});
    EXPECT_TRUE(tracker.move({70, 102}));
    EXPECT_DOUBLE_EQ(tracker.offset(), -30);
    EXPECT_TRUE(tracker.move({30, 104}));
    tracker.release();
    EXPECT_EQ(handler.calls, QStringList{"swipe:m7"});
}

TEST_F(SwipeReplyTest, WithoutHapticPreferenceStillReplies) {
    korvtest::runTask(setKorvPreferBool(QStringLiteral("korv_haptic_enabled"), {}, {}, false));
    tracker.dragUpdate(-70);
    tracker.dragEnd();
    EXPECT_EQ(pulses, 0);
    EXPECT_EQ(handler.calls, QStringList{"swipe:m7"});
}

TEST(SwipeReplyRows, WhichRowsTakeTheSwipe) {
    ChatBubbleData d = message(QStringLiteral("abc"));
    EXPECT_EQ(SwipeReplyTracker::keyFor(d.msgcode), QStringLiteral("swipe_abc"));
    EXPECT_TRUE(SwipeReplyTracker::applies(d, true));
    EXPECT_FALSE(SwipeReplyTracker::applies(d, false));
    for (MessageType t : {MessageType::system, MessageType::deleted, MessageType::call}) {
        d.type = t;
        EXPECT_FALSE(SwipeReplyTracker::applies(d, true));
    }
    d.type = MessageType::image;
    d.bundlePos = BubbleBundlePos::middle;
    EXPECT_FALSE(SwipeReplyTracker::applies(d, true));
}

// Two 2x2 frames, red then blue, 100 ms each.
QByteArray twoFrameGif() {
    static const unsigned char bytes[] = {
        0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x02, 0x00, 0x02, 0x00, 0x80, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00,
        0xff, 0x21, 0xff, 0x0b, 0x4e, 0x45, 0x54, 0x53, 0x43, 0x41, 0x50, 0x45, 0x32, 0x2e, 0x30, 0x03, 0x01, 0x00,
        0x00, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02,
        0x00, 0x00, 0x02, 0x03, 0x04, 0x08, 0x14, 0x00, 0x21, 0xf9, 0x04, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x2c, 0x00,
        0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x02, 0x03, 0x4c, 0x98, 0x14, 0x00, 0x3b};
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

class GifPlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        korvtest::useLoopbackRest(server);
        server.route("GET", QStringLiteral("/getimage"), [](const korvtest::RecordedRequest& req) {
            korvtest::Response r;
            const bool still = req.query.queryItemValue(QStringLiteral("type")) == QLatin1String("chat_thumb_w256");
            r.body = still ? pngBytes(QSize(8, 8), Qt::green) : twoFrameGif();
            r.header("Content-Type", still ? "image/png" : "image/gif");
            return r;
        });
        server.route("HEAD", QStringLiteral("/getimage"), [](const korvtest::RecordedRequest&) {
            return korvtest::Response{};
        });
        korv::ForeverCacheManager::instance().emptyCache();
        MediaPictureStore::instance().clearForTesting();
    }
    void TearDown() override { MediaRowWatch::clearForTesting(); }

    GifPlayControl::Params params(korv::Micros age) const {
        GifPlayControl::Params p;
        p.gifUrl = server.url(QStringLiteral("/getimage?type=chat&code=party.gif")).toString();
        p.stillUrl = server.url(QStringLiteral("/getimage?type=chat_thumb_w256&code=party")).toString();
        p.sentAt = clock.now() - age;
        return p;
    }

    korvtest::LoopbackServer server;
    korvtest::TestClock clock;
};

TEST_F(GifPlayTest, PlaysForTheRestOfTheWindowThenStops) {
    GifPlayControl control(params(5s));
    int relayouts = 0;
    BubbleContext ctx;
    ctx.relayout = [&] { ++relayouts; };
    control.attach(ctx);
    EXPECT_TRUE(control.isPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(control.frameState() != GifPlayControl::FrameState::loading, 10000);
    ASSERT_EQ(control.frameState(), GifPlayControl::FrameState::ready);
    EXPECT_EQ(control.frameCount(), 2);
    EXPECT_EQ(control.currentFrame().pixel(0, 0), 0xFFFF0000u);
    clock.advance(100ms);
    EXPECT_EQ(control.currentFrame().pixel(0, 0), 0xFF0000FFu) << "frames advance on the clock";
    clock.advance(14800ms);
    EXPECT_TRUE(control.isPlaying());
    EXPECT_EQ(relayouts, 0);
    clock.advance(100ms);
    EXPECT_FALSE(control.isPlaying());
    EXPECT_EQ(relayouts, 1) << "the row lays out again to show the still picture";
}

TEST_F(GifPlayTest, OldOrFutureMessages) {
    EXPECT_FALSE(GifPlayControl(params(20s)).isPlaying());
    EXPECT_FALSE(GifPlayControl(params(1h)).isPlaying());
    // A message time ahead of this clock plays until 20 s after it.
    GifPlayControl future(params(-10s));
    EXPECT_TRUE(future.isPlaying());
    clock.advance(29900ms);
    EXPECT_TRUE(future.isPlaying());
    clock.advance(100ms);
    EXPECT_FALSE(future.isPlaying());
}

TEST_F(GifPlayTest, ImageBubbleSharesOneControlPerMessageAndShowsTheStillLater) {
    ImageBubbleKind kind;
    const auto p = params(1s);
    ImageItem item = picture(p.gifUrl, 8, 8);
    item.thumbW256 = p.stillUrl;
    item.filename = QStringLiteral("party.gif");
    ChatBubbleData d = imageMessage({item});
    d.time = p.sentAt;
    int relayouts = 0;
    BubbleContext ctx;
    ctx.relayout = [&] { ++relayouts; };
    auto first = std::make_unique<BubbleBlock>(kind.content(d, ctx, 0));
    const auto second = kind.content(d, ctx, 0);
    auto control = GifPlayControl::forMessage(d.msgcode, p);
    EXPECT_TRUE(control->isPlaying()) << "laying out again does not restart the decision";
    QTRY_VERIFY_WITH_TIMEOUT(control->frameState() == GifPlayControl::FrameState::ready, 10000);
    clock.advance(19s);
    EXPECT_FALSE(control->isPlaying());
    EXPECT_GE(relayouts, 1);
    // The still picture is asked for and arrives; painted with the GIF mark.
    kind.content(d, ctx, 0);
    const int before = relayouts;
    QTRY_VERIFY_WITH_TIMEOUT(relayouts > before, 10000);
    const QImage painted = paintBlock(kind.content(d, ctx, 0));
    EXPECT_EQ(painted.pixel(painted.width() / 2, painted.height() / 2), 0xFF00FF00u);
    EXPECT_NE(painted.pixel(painted.width() - 20, painted.height() - 17), 0xFF00FF00u) << "the GIF mark";
    control.reset();
}

}  // namespace

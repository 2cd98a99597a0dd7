// The collapsed bundles as the room's list draws them: rows stacked with a
// counter row, and the image grid with its expand button.
#include <QImage>
#include <QPainter>

#include "common/korv_time_text.h"
#include "library_widgets/chat_room/chat_bundle_blocks.h"
#include "models/chat_message.h"
#include "services/chat_bubble/bubble_test_messages.h"
#include "support/gtest_qt.h"
#include "support/session_fixture.h"
#include "support/widget_snapshots.h"

namespace korvtest {
namespace {

class ChatBundleBlocksTest : public SessionTest {
protected:
    static ChatMessagePtr message(qint64 code, const QString& body, int second, const char* user = "9") {
        auto m = std::make_shared<ChatMessage>(bubbletest::textMessage(body, QString::number(code)));
        m->insertDate = *korv::parseDateTime(QStringView(u"2024-05-01T10:00:00Z")) + std::chrono::seconds(second);
        m->usercode = QString::fromLatin1(user);
        return m;
    }
    static void save(const bubbles::BubbleBlock& block, const QString& name) {
        QImage image(block.size.toSize().expandedTo(QSize(1, 1)) * 2, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2);
        image.fill(QColor(0xE9, 0xEE, 0xF5));
        QPainter painter(&image);
        block.paint(painter, QPointF());
        painter.end();
        image.save(widgetSnapshotDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
};

TEST_F(ChatBundleBlocksTest, ATextBundleStacksItsRowsWithACounterUnderARepeat) {
    // Newest first: ok, hi, hi.
    const QList<ChatMessagePtr> list{message(3, "ok", 20), message(2, "hi", 10), message(1, "hi", 0)};
    int toggles = 0;
    chat_room_bundles::BundleBlockInput in;
    in.list = &list;
    in.run = {0, 2};
    in.myCode = QStringLiteral("7");
    in.onToggle = [&] { ++toggles; };
    bubbles::BubbleContext ctx;
    ctx.availableWidth = 420;
    const bubbles::BubbleBlock block = chat_room_bundles::textBundleBlock(in, ctx);
    save(block, QStringLiteral("chat_text_bundle"));
    // Two bubbles and a counter row between them.
    ASSERT_GT(block.size.height(), 2 * chat_room_bundles::kCounterRowHeight);
    const auto counter = std::find_if(block.pieces.begin(), block.pieces.end(), [](const bubbles::BubblePiece& p) {
        return qFuzzyCompare(p.rect.height(), chat_room_bundles::kCounterRowHeight);
    });
    ASSERT_NE(counter, block.pieces.end());
    EXPECT_GT(counter->rect.width(), 0);
    EXPECT_LT(counter->rect.bottom(), block.size.height());
}

TEST_F(ChatBundleBlocksTest, AnImageBundleIsAGridWithAnExpandButton) {
    QList<ChatMessagePtr> list;
    for (int i = 0; i < 3; ++i) {
        auto m = message(10 + i, QString(), i * 5);
        m->msgAttachmentImages << bubbletest::serverFile("IMAGE", QStringLiteral("pic%1").arg(i), "p.jpg");
        list.prepend(m);
    }
    int toggles = 0;
    QList<int> tapped;
    chat_room_bundles::BundleBlockInput in;
    in.list = &list;
    in.run = {0, 2};
    in.myCode = QStringLiteral("7");
    in.onToggle = [&] { ++toggles; };
    bubbles::BubbleContext ctx;
    ctx.availableWidth = 420;
    const bubbles::BubbleBlock block = chat_room_bundles::imageBundleBlock(
        in, ctx, [&](const ChatBubbleData& data, int localIdx) { tapped << data.msgcode.toInt() * 10 + localIdx; });
    save(block, QStringLiteral("chat_image_bundle"));
    // The button sits over the grid's top-right corner, on top of the tiles.
    ASSERT_FALSE(block.hits.empty());
    const bubbles::BubbleHit& button = block.hits.back();
    const bubbles::BubbleHit* top = block.hitAt(button.rect.center());
    ASSERT_NE(top, nullptr);
    top->onTap({});
    EXPECT_EQ(toggles, 1);
    // The first tile is the oldest picture.
    block.hits.front().onTap({});
    EXPECT_EQ(tapped, QList<int>{100});
}

}  // namespace
}  // namespace korvtest

#include <gtest/gtest.h>

#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/bubbles/bubble_list_model.h"
#include "library_widgets/reply_thread/reply_thread_sheet.h"
#include "models/chat_message.h"
#include "models/message_pool.h"

namespace {

using namespace std::chrono;

ChatMessagePtr threadMessage(const QString& code, const QString& parent, korv::TimePoint at) {
    auto m = std::make_shared<ChatMessage>(std::nullopt, "text " + code, code, "", "T1", "R1", "", "U1", at);
    m->parent = parent;
    return m;
}

class RecordingMediaSink : public reply_thread::ReplyThreadMediaSink {
public:
    void openMediaViewer(QWidget*, korv::Json items, int index) override {
        opened.push_back({items, index});
    }
    std::vector<std::pair<korv::Json, int>> opened;
};

const korv::TimePoint kThreadStart = time_point_cast<korv::Micros>(sys_days{year{2026} / 3 / 2} + hours{1});

}  // namespace

TEST(ReplyThread, ListsTheParentAndItsRepliesWithCaptionsAndTimeLabels) {
    auto parent = threadMessage("100", "", kThreadStart);
    auto first = threadMessage("101", "100", kThreadStart + minutes(5));
    auto second = threadMessage("102", "100", kThreadStart + minutes(5) + seconds(10));
    reply_thread::ReplyThreadSheet sheet({parent, {first, second}, "G1", nullptr, nullptr});
    ASSERT_EQ(sheet.model()->rowCount(), 3);
    EXPECT_EQ(sheet.model()->recordAt(0)->msgcode, "100");
    EXPECT_EQ(sheet.model()->recordAt(2)->msgcode, "102");
    // The parent always shows its time; the second reply shares the first's minute.
    EXPECT_NE(sheet.model()->recordAt(0)->timeLabel.value_or("pass"), "pass");
    EXPECT_NE(sheet.model()->recordAt(1)->timeLabel.value_or("pass"), "pass");
    EXPECT_EQ(sheet.model()->recordAt(2)->timeLabel.value_or("pass"), "pass");
    // The texts come from the label tables, not the keys.
    EXPECT_NE(reply_thread::ReplyThreadSheet::captionFor(0, 2), "original_message");
    EXPECT_FALSE(reply_thread::ReplyThreadSheet::captionFor(0, 2).isEmpty());
    EXPECT_TRUE(reply_thread::ReplyThreadSheet::captionFor(1, 2).endsWith(" 2"));
    EXPECT_TRUE(reply_thread::ReplyThreadSheet::captionFor(2, 2).isEmpty());
}

TEST(ReplyThread, RepliesFromThePoolAreLiveOnesOldestFirstByNumericCode) {
    MessagePool pool;
    auto parent = threadMessage("100", "", kThreadStart);
    auto late = threadMessage("1000", "100", kThreadStart);
    auto early = threadMessage("999", "100", kThreadStart);
    auto gone = threadMessage("500", "100", kThreadStart);
    gone->isDeleted = true;
    auto other = threadMessage("501", "7", kThreadStart);
    for (const auto& m : {parent, late, early, gone, other}) pool.append(m);
    const auto replies = reply_thread::repliesFromPool(pool, "100");
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], early);
    EXPECT_EQ(replies[1], late);
}

TEST(ReplyThread, ImageTapsOpenVideosFirstAndSkipProtectedOrDeletedReplies) {
    RecordingMediaSink sink;
    reply_thread::ReplyThreadMediaSink::install(&sink);
    auto parent = threadMessage("100", "", kThreadStart);
    auto media = threadMessage("101", "100", kThreadStart);
    media->msgAttachmentImages = {korv::Json{{"file", "i1"}}, korv::Json{{"file", "i2"}}, korv::Json{{"file", "i3"}}};
    media->msgAttachmentVideos = {korv::Json{{"file", "v1"}, {"thumb_w256", "t1"}}, korv::Json{{"file", "v2"}}};
    auto hidden = threadMessage("102", "100", kThreadStart);
    hidden->isProtected = true;
    hidden->msgAttachmentImages = {korv::Json{{"file", "h"}}};
    reply_thread::ReplyThreadSheet sheet({parent, {media, hidden}, "G1", nullptr, nullptr});

    sheet.handler()->onImageTap(*sheet.model()->recordAt(1), 2);
    sheet.handler()->onImageTap(*sheet.model()->recordAt(2), 0);
    reply_thread::ReplyThreadMediaSink::install(nullptr);
    ASSERT_EQ(sink.opened.size(), 1u);
    const auto& [items, index] = sink.opened[0];
    EXPECT_EQ(index, 1);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]["type"], "VIDEO");
    EXPECT_EQ(items[0]["thumb"], "t1");
    EXPECT_EQ(items[1]["thumb"], "v2");
}

TEST(ReplyThread, PickingAMessageReportsItOnlyWhenFound) {
    auto parent = threadMessage("100", "", kThreadStart);
    auto reply = threadMessage("101", "100", kThreadStart);
    reply_thread::ReplyThreadSheet sheet({parent, {reply}, "G1", nullptr, nullptr});
    QStringList picked;
    QObject::connect(&sheet, &reply_thread::ReplyThreadSheet::messagePicked,
                     [&picked](ChatMessagePtr m) { picked << m->msgcode; });
    sheet.handler()->onBubbleLongPress(*sheet.model()->recordAt(1), {}, nullptr);
    sheet.handler()->onReplyTap("100");
    sheet.handler()->onReplyTap("nowhere-" + QString::number(kThreadStart.time_since_epoch().count()));
    EXPECT_EQ(picked, (QStringList{"101", "100"}));
}

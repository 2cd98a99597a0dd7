#pragma once
// The reply thread: a sheet listing a message and all its replies as chat
// bubbles. A reply's pictures open in the media viewer; a quote tap or a long
// press closes the sheet and asks the chat to jump to that message. The
// reply-count chip under a bubble is the bubble frame's own.
//
// The room screen opens it from its handler's onReplyCountTap:
//   auto replies = reply_thread::repliesFromPool(KORV_INTERFACE_PROVIDER::instance().chatMessagePool(), parent->msgcode);
//   co_await reply_thread::showReplyThread(this, parent, replies, groupcode,
//                                          [this](ChatMessagePtr m) { jumpTo(m); }, roomGroup, &palette.bubbleTheme);
#include <functional>
#include <memory>
#include <vector>

#include <QWidget>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "common/sink_slot.h"
#include "services/chat_bubble/chat_bubble_data.h"

struct BubbleTheme;
class ChatMessage;
class GroupMain;
class MessagePool;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

namespace bubbles {
class BubbleListModel;
class BubbleListView;
}  // namespace bubbles

namespace reply_thread {

// The media viewer (installed at start-up by the viewer's owner).
class ReplyThreadMediaSink : public SinkSlot<ReplyThreadMediaSink> {
public:
    static constexpr const char* kSinkName = "ReplyThreadMediaSink";
    virtual ~ReplyThreadMediaSink() = default;
    // Items: maps with "file", "thumb", "type" ("IMAGE"/"VIDEO") and "owner".
    virtual void openMediaViewer(QWidget* context, korv::Json items, int index) { notWired("openMediaViewer"); }
};

// The non-deleted replies to parentCode in the pool, oldest first by their
// code read as a number (0 when it is not one).
std::vector<ChatMessagePtr> repliesFromPool(const MessagePool& pool, const QString& parentCode);

// The viewer's items for a message's videos (when it has any) or pictures.
korv::Json mediaItemsFor(const ChatMessage& message, const QString& ownerName);

class ReplyThreadBubbleActionHandler : public QObject, public BubbleActionHandler {
    Q_OBJECT
public:
    ReplyThreadBubbleActionHandler(std::vector<ChatMessagePtr> entries, QString groupcode, QWidget* context);

    // The thread's entry with that code, else the app-wide pool's, else none.
    ChatMessagePtr _lookup(const QString& msgcode) const;

    void onImageTap(const ChatBubbleData& data, int index) override;
    void onReplyTap(const QString& msgcode) override;
    void onBubbleLongPress(const ChatBubbleData& data, QPoint globalPos, QWidget* context) override;

Q_SIGNALS:
    // The sheet closes, then the chat jumps.
    void messagePicked(ChatMessagePtr message);

private:
    void pick(const QString& msgcode);
    std::vector<ChatMessagePtr> _entries;
    QString _groupcode;
    QWidget* _context;
};

struct ReplyThreadConfig {
    ChatMessagePtr parent;
    std::vector<ChatMessagePtr> replies;
    QString groupcode;
    const GroupMain* roomGroup = nullptr;
    const BubbleTheme* theme = nullptr;  // the chat palette's; none: the fixed light look
};

class ReplyThreadSheet : public QWidget {
    Q_OBJECT
public:
    explicit ReplyThreadSheet(ReplyThreadConfig config, QWidget* parent = nullptr);
    ~ReplyThreadSheet() override;

    ReplyThreadBubbleActionHandler* handler() const { return _handler; }
    bubbles::BubbleListModel* model() const { return _model; }
    bubbles::BubbleListView* list() const { return _list; }
    // The caption above an entry: "original_message" for 0, "reply_2 N" for 1, none after.
    static QString captionFor(int entryIndex, int replyCount);

Q_SIGNALS:
    void closeRequested();
    void messagePicked(ChatMessagePtr message);

private:
    ReplyThreadConfig _config;
    ReplyThreadBubbleActionHandler* _handler;
    bubbles::BubbleListModel* _model;
    bubbles::BubbleListView* _list;
};

// Shows the sheet; completes when it has closed. A picked message closes it
// first, then onJumpToMessage runs.
QCoro::Task<void> showReplyThread(QWidget* context, ChatMessagePtr parent, std::vector<ChatMessagePtr> replies,
                                  QString groupcode, std::function<void(ChatMessagePtr)> onJumpToMessage,
                                  const GroupMain* roomGroup = nullptr, const BubbleTheme* theme = nullptr);

}  // namespace reply_thread

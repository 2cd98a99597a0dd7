#include "utils/chat_room_action_screens_app.h"

#include <vector>

#include <QPointer>

#include "common/room_group_context.h"
#include "library_widgets/chat_room/chat_palette.h"
#include "library_widgets/reply_thread/reply_thread_sheet.h"
#include "models/chat_message.h"
#include "models/room_main.h"
#include "library_widgets/schedule/schedule_feedback.h"
#include "platform/async.h"
#include "services/schedule/schedule_extraction_service.h"

void AppChatRoomActionScreens::openReplyThread(QWidget* context, QList<ChatMessagePtr> replies, QString groupCode,
                                               ChatMessagePtr parent, std::function<void(QString)> onSelect) {
    if (!context || !parent) return;
    std::vector<ChatMessagePtr> entries(replies.begin(), replies.end());
    // The sheet keeps a plain pointer to the group; the task holds it alive.
    std::shared_ptr<GroupMain> group;
    if (const auto room = parent->roomInfo()) group = room_group_context::roomGroupOrDetached(*room);
    auto jump = [onSelect = std::move(onSelect)](ChatMessagePtr picked) {
        if (picked && onSelect) onSelect(picked->msgcode);
    };
    auto show = [](QWidget* ctx, ChatMessagePtr p, std::vector<ChatMessagePtr> list, QString code,
                   std::function<void(ChatMessagePtr)> onJump, std::shared_ptr<GroupMain> g) -> QCoro::Task<void> {
        const BubbleTheme* theme = &currentChatPalette().bubbleTheme;
        co_await reply_thread::showReplyThread(ctx, std::move(p), std::move(list), std::move(code), std::move(onJump),
                                               g.get(), theme);
    };
    korv::runDetached(show(context, std::move(parent), std::move(entries), std::move(groupCode), std::move(jump),
                           std::move(group)),
                      "openReplyThread");
}

void AppChatRoomActionScreens::openSchedulesOf(QWidget* context, ChatMessagePtr message) {
    if (!context || !message) return;
    auto run = [](QPointer<QWidget> ctx, ChatMessagePtr m) -> QCoro::Task<void> {
        const ExtractionResult result = co_await ScheduleExtractionService::extract(m);
        if (!ctx) co_return;
        if (const auto guidance = result.guidanceMessage(!m->msgAttachmentImages.isEmpty())) {
            schedule_feedback::showScheduleFeedback(ctx.data(), *guidance);
        }
    };
    korv::runDetached(run(QPointer<QWidget>(context), std::move(message)), "openSchedulesOf");
}

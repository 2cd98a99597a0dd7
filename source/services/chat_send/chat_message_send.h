#pragma once
// The one entry through which a chat message leaves this device for a room:
// gates, room creation, the message under a temporary code, the record post
// and the server's answer applied to the message and the pools.
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "models/korv_chat_data.h"
#include "models/user.h"
#include "services/chat_send/send_result.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;
class QWidget;

struct SendMessageOptions {
    QString message;
    std::optional<QList<korv::Json>> attachmentImageFiles;
    std::optional<QList<korv::Json>> attachedContentFiles;
    std::optional<QString> content_type;
    ChatMessagePtr chatMessage;
    bool isNew = false;
    bool isReplyMode = false;
    ChatMessagePtr replyTargetMessage;
    std::optional<QString> resendTempCode;
    bool silentBlock = false;
    // The sender "1" is the group's own account as the server issues it (the
    // box check's notices); no other caller may send in its name.
    bool asGroupAccount = false;
};

QCoro::Task<SendResult> apiQaivSendMessage(QWidget* context, User sender, KorvChatDataPtr room,
                                           SendMessageOptions options);

// Puts the message into the user's pool and its room's list, replacing an
// entry of the same code.
void _addOrUpdateChatPool(const ChatMessagePtr& message, bool showFailureToast = false);
// The message text for an attachment kind (a label in the current language).
QString attachmentLabelFor(const QString& contentType, const QList<korv::Json>& records);

// The session's link previews (maps with "url"), kept until logout.
QList<korv::Json>& sessionLinkPreviews();

// The service the chat screens send through; owned by the composition root.
class ChatSendService {
public:
    static ChatSendService& instance();
    QCoro::Task<SendResult> send(QWidget* context, KorvChatDataPtr room, SendMessageOptions options);
    // Sends a failed message again under its temporary code (same outbox entry and id).
    QCoro::Task<SendResult> resend(QWidget* context, KorvChatDataPtr room, ChatMessagePtr failed);
};

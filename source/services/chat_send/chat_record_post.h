#pragma once
// Makes one outgoing message a stored message on the server: registers it in
// the chat outbox, uploads its local files through the upload slots, posts it
// to "setchatonly" under the outbox's client message id and settles the
// outbox entry from the answer.
#include <memory>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "lib_data/chat_outbox/chat_outbox.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;
class KorvChatData;
using KorvChatDataPtr = std::shared_ptr<KorvChatData>;
class User;
class QWidget;

struct RecordPostOptions {
    bool isPrebakedMessge = false;
    bool suppressSendSound = false;
    // The sender "1" is the group's own account as the server issues it; only
    // a caller acting for that account may post in its name.
    bool asGroupAccount = false;
};

// Sender "1" is allowed only with asGroupAccount.
bool mayPostAs(const QString& senderCode, bool asGroupAccount);

// {"result": the server's list, "content_type": kind or null,
//  "content_hash_info": {"IMAGE": [...], "DATA": [...]}}, or {"error": ...}
// for a sender that may not post.
QCoro::Task<korv::Json> apiChatMessage_Record(QWidget* context, User sender, KorvChatDataPtr room,
                                              ChatMessagePtr message, RecordPostOptions options = {});

ChatOutboxPayload _buildOutboxPayload(const ChatMessage& message, const KorvChatData& room, bool prebaked);
QCoro::Task<void> _settleOutboxFromResponse(QString clientMsgId, QList<korv::Json> result);
// Writes server names, URLs and thumbnails into the records that carry "msgcode".
void _stampAttachmentUrlsFromAck(ChatMessage& message, const QString& kind, const korv::Json& answer);

// The image type read from the file's content ("jpg", "png", ...); empty when unknown.
QString imageExtensionFromContent(const QString& path);

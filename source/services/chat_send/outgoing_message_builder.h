#pragma once
// Local outgoing messages: built under a temporary code, not pooled here.
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;
class User;

// The seven attachment lists of a message, each absent or a list of records.
struct OutgoingAttachments {
    std::optional<QList<korv::Json>> images, videos, sounds, documents, archives, executables, undefined;
};

// Picked images win over content records of kind "IMAGE"; content records of
// another kind travel beside them.
OutgoingAttachments _resolveOutgoingAttachments(const std::optional<QList<korv::Json>>& contentFiles,
                                                const std::optional<QList<korv::Json>>& imageFiles,
                                                const std::optional<QString>& contentType);

struct OutgoingMessageFields {
    std::optional<QString> boxCode;
    QString text;
    OutgoingAttachments attachments;
    QString tempCode;
    QString senderImage;
    QString senderName;
    QString roomCode;
    QString messageType = QStringLiteral("instant");
    QString senderCode;
    qint64 msgVersion = 0;
    QList<korv::Json> linkDatas;
    QString parentCode;
};
ChatMessagePtr _buildChatMessage(const OutgoingMessageFields& fields);

// A plain text message as the signed-in user, room "undefined" until the caller sets it.
QCoro::Task<ChatMessagePtr> gen_SimpleChatMessage(QString text, std::optional<QString> boxCode = std::nullopt,
                                                  QString messageType = QStringLiteral("instant"));
QCoro::Task<ChatMessagePtr> gen_SimpleChatMessage_overrideSender(User sender, QString text, QString messageType,
                                                                 std::optional<QString> boxCode = std::nullopt);

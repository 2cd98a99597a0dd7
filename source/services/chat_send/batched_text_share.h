#pragma once
// Texts shared to many rooms at once: rooms checked here (membership, chat
// hours), link previews resolved once per text, and each text posted to up to
// 20 rooms per "setchatonly_multi" request, one result per room.
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "models/korv_chat_data.h"
#include "models/user.h"
#include "services/chat_send/chat_send_ui.h"
#include "services/chat_send/send_result.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

inline constexpr int kRoomsPerMultiSend = 20;

QCoro::Task<bool> _canBatchShareText(ChatMessagePtr message, std::optional<QList<korv::Json>> items, User user,
                                     std::optional<QList<PickedFile>> previewed, int targets);
QCoro::Task<bool> _ensureRoomExistsForBatch(KorvChatDataPtr room);
QList<KorvChatDataPtr> _gateRoomsForBatchSend(const User& user, const QList<KorvChatDataPtr>& rooms,
                                               QList<SendResult>& results);
QCoro::Task<void> _shareTextToRoomsBatched(User user, QList<KorvChatDataPtr> rooms, QList<korv::Json> items,
                                           std::shared_ptr<QList<SendResult>> results);
QCoro::Task<void> _sendTextToRoomsMulti(User user, QList<KorvChatDataPtr> rooms, QString text,
                                        std::shared_ptr<QList<SendResult>> results);
bool _isRecoverableMultiError(const QString& code);
QCoro::Task<QList<korv::Json>> _resolveLinkDatasOnce(QString text);

#pragma once
// Pieces shared by the source files of the chat-event provider (not for callers).
#include <memory>

#include <QList>

#include "models/chat_event.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

namespace chat_event_store_detail {
// Applies the events to the pooled messages they name; answers those
// messages, or with onlyShownChanges those whose shown state changed.
QList<ChatMessagePtr> applyToPool(const QList<ChatEvent>& events, bool onlyShownChanges);
}  // namespace chat_event_store_detail

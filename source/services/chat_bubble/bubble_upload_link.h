#pragma once
// A bubble of a message being sent shows the upload registry's progress: the
// registry's handle stays the one source of truth, and the bubble's upload
// state only mirrors it (one state per temporary code, shared by every
// rebuild of the bubble while anyone holds it).
#include <functional>
#include <memory>

#include <QString>

#include "services/chat_bubble/chat_bubble_data.h"

class ChatMessage;

// The mirrored state of the upload published under the temporary code, or
// none when the registry holds no upload for it.
std::shared_ptr<BubbleUploadState> bubbleUploadStateFor(const QString& tempCode);
// The temporary code an optimistic message's upload is published under.
QString bubbleUploadCodeOf(const ChatMessage& message);
// The cancel action of that upload, or none.
std::function<void()> bubbleUploadCancelFor(const QString& tempCode);

#pragma once
// A chat message shared outside the app. The desktop has no share sheet: a
// saved file is revealed in its folder, several photos and texts go to the
// clipboard.
#include <memory>

#include <QString>
#include <qcoro/qcorotask.h>

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;
class QWidget;

// "KORVANI_<sender>_[<stamp>].jpg" (or without the sender), in composed Unicode.
QString externalPhotoFileName(const QString& senderName, const QString& stamp);

QCoro::Task<void> triggerExternalShareFromChatMessage(QWidget* context, ChatMessagePtr message);
QCoro::Task<void> _shareTextExternally(QWidget* context, QString text);

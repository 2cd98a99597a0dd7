#pragma once
// Top-level functions of the message model that keep the message pool and
// table "korv_messagepool" in step. The pool itself grows here.
#include <functional>
#include <memory>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

// Writes the messages' rows (upserts keyed on "msgcode"); true when every
// write succeeded, false in a sub-window.
QCoro::Task<bool> recordMessege(QList<ChatMessagePtr> messages, QString tag, bool isLoginTime = false);

namespace message_pool_detail {
// The writer behind recordMessege until the pool's table writer is in place;
// tests install their own. An empty function restores the default, which
// writes nothing and answers false.
using Recorder = std::function<QCoro::Task<bool>(QList<ChatMessagePtr>, QString, bool)>;
void setRecorder(Recorder recorder);
}  // namespace message_pool_detail

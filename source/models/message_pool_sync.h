#pragma once
// Brings the message pool up to date with the server for the signed-in user:
// one request for the newest messages of every room, one incremental page
// after the stored cursor, or nothing, as the sync decision says. At most one
// run at a time; a caller arriving meanwhile waits and then runs once more.
#include <functional>
#include <memory>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "platform/async.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

// Its defaults hold no allocated data: g++ 12 destroys a defaulted argument of
// an awaited call twice.
struct PoolUpdateOptions {
    QString description;
    int gap = 0;
    bool isLaunchTime = false;
    bool isLoginTime = false;
    bool isRetryCall = false;
};

QCoro::Task<QList<ChatMessagePtr>> updateChatMessagePool(QString userCode, PoolUpdateOptions options = {});
// The running update while it is not complete; null otherwise.
std::shared_ptr<korv::Completer<QList<ChatMessagePtr>>> chatMessagePoolUpdateInFlight();

// Refreshes the boxes named by newly fetched messages; installed by the box
// pool. Started without waiting after a run that is not at login.
using ChatBoxRefresh = std::function<QCoro::Task<void>(QList<ChatMessagePtr> messages, QString userCode)>;
void setChatBoxRefresh(ChatBoxRefresh refresh);

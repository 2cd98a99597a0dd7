#include "library_communication/chat_screen_triggers.h"

#include <algorithm>

#include <QPointer>

#include "platform/async.h"

ChatScreenTriggers& ChatScreenTriggers::instance() {
    static ChatScreenTriggers hub;
    return hub;
}

std::shared_ptr<ChatScreenTriggerQueue> ChatScreenTriggers::subscribe() {
    auto queue = std::make_shared<ChatScreenTriggerQueue>();
    _queues.push_back(queue);
    return queue;
}

void ChatScreenTriggers::publish(const ChatScreenTrigger& trigger) {
    if (trigger.trigger.isEmpty()) return;
    std::erase_if(_queues, [](const std::weak_ptr<ChatScreenTriggerQueue>& q) { return q.expired(); });
    for (const auto& weak : _queues) {
        if (auto queue = weak.lock()) queue->_pending.append(trigger);
    }
    if (_announcing) return;
    _announcing = true;
    korv::postMicrotask([this] {
        _announcing = false;
        Q_EMIT pending();
    });
}

qsizetype ChatScreenTriggers::listenerCount() {
    std::erase_if(_queues, [](const std::weak_ptr<ChatScreenTriggerQueue>& q) { return q.expired(); });
    return static_cast<qsizetype>(_queues.size());
}

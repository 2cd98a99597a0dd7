#pragma once
// Chat-screen triggers of the real-time link, queued per listener. The link's
// single trigger field is emptied by whichever screen reads it first; a screen
// that subscribes here gets every trigger in its own queue instead.
#include <memory>
#include <vector>

#include <QList>
#include <QObject>
#include <QString>

struct ChatScreenTrigger {
    QString trigger;
    // The room the router named with the trigger (may be empty).
    QString triggerRoomCode;
    // The "roomcode" of the frame received last when the trigger was published.
    QString frameRoomCode;
    bool operator==(const ChatScreenTrigger&) const = default;
};

class ChatScreenTriggerQueue {
public:
    // Takes every queued trigger, oldest first.
    QList<ChatScreenTrigger> takeAll() {
        QList<ChatScreenTrigger> out;
        out.swap(_pending);
        return out;
    }
    qsizetype size() const { return _pending.size(); }

private:
    friend class ChatScreenTriggers;
    QList<ChatScreenTrigger> _pending;
};

// Listeners hear pending() on a later turn of the event loop, once the
// router has finished the signal that published (read marks moved, pools
// updated), and then take their own queue.
class ChatScreenTriggers : public QObject {
    Q_OBJECT
public:
    static ChatScreenTriggers& instance();
    // A queue of its own for one listener; it stops receiving once released.
    std::shared_ptr<ChatScreenTriggerQueue> subscribe();
    void publish(const ChatScreenTrigger& trigger);
    qsizetype listenerCount();

Q_SIGNALS:
    void pending();

private:
    std::vector<std::weak_ptr<ChatScreenTriggerQueue>> _queues;
    bool _announcing = false;
};

#pragma once
// The chat events held in this window (edits, deletions, protections) and
// their application to pooled messages. Only what the message pool needs is
// here so far; fetching new events and the event rows grow with the session
// core.
#include <functional>
#include <memory>

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include "models/chat_event.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

class CHAT_EVENT_INTERFACE_PROVIDER : public QObject {
    Q_OBJECT
public:
    static CHAT_EVENT_INTERFACE_PROVIDER& instance();

    QList<ChatEvent>& events() { return _events; }

    // Applies the held events to the pooled messages they name; changed
    // messages store themselves.
    QCoro::Task<void> applyChatEventsToMessagePool();
    // The same for one room's messages (and the pooled messages of those codes).
    QCoro::Task<void> applyChatEventsToRoomMessages(QString roomCode, QList<ChatMessagePtr> messages);
    QCoro::Task<void> removeEventsForRoom(QString roomCode);
    // Fetches the events new since the watermark and applies them; until the
    // event sync is wired here, the installed fetcher does the work.
    QCoro::Task<void> fetchAndApplyNewChatEvents(bool fromSignal = false);
    using Fetcher = std::function<QCoro::Task<void>(bool fromSignal)>;
    void setFetcher(Fetcher fetcher) { _fetcher = std::move(fetcher); }

Q_SIGNALS:
    void changed();

private:
    CHAT_EVENT_INTERFACE_PROVIDER() = default;
    void applyTo(const QList<ChatMessagePtr>& messages);

    QList<ChatEvent> _events;
    Fetcher _fetcher;
};

#pragma once
// The chat events (edits, deletions, protections) held in this window: the
// merge and the store that the chat client feeds, and their application to
// pooled messages. Fetching new events grows with the session core.
#include <functional>
#include <memory>

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include "models/chat_event.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

class CHAT_EVENT_INTERFACE_PROVIDER : public QObject {
    Q_OBJECT
public:
    static CHAT_EVENT_INTERFACE_PROVIDER& instance();

    const QList<ChatEvent>& events() const { return _events; }
    // Rooms whose events changed in the last merge.
    const QSet<QString>& touchedRooms() const { return _touchedRooms; }

    // Merges by chat number: a new number is appended; an event with a server
    // number replaces one without; one without never replaces one with;
    // otherwise the later or equal insert date wins. Sorted by insert date.
    void updateOrAdd(const QList<ChatEvent>& events);
    // Main window only: upserts the events into korv_chateventpool.
    QCoro::Task<bool> recordChatEvents(QList<ChatEvent> events, QString label);
    void clear();

    // Applies the held events to the pooled messages they name.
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
    QList<ChatEvent> _events;
    QSet<QString> _touchedRooms;
    Fetcher _fetcher;

    void applyTo(const QList<ChatMessagePtr>& messages);
};

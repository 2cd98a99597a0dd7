#pragma once
// The chat events (edits, deletions, protections) held in this window. Only
// the merge and the store that the chat client feeds are here so far; the
// application of events to messages grows with the session core.
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include "models/chat_event.h"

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

Q_SIGNALS:
    void changed();

private:
    CHAT_EVENT_INTERFACE_PROVIDER() = default;
    QList<ChatEvent> _events;
    QSet<QString> _touchedRooms;
};

#pragma once
// The unread status refresh: the server's unread count and read mark per room
// written into the session's rooms and chat contexts, then the badges
// recounted. Counts kept on the device go stale after a cold start, a resume
// or the user's reading on another device.
#include <functional>
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "lib_data/http_helpers/rest_result.h"

// One room's status: the user's unread count and read mark (a message code).
struct ChatRoomUnreadDetail {
    QString roomcode;
    int unreads = 0;
    QString lastread;

    // Throws korv::RecordParseError on "unreads" of another kind than an integer.
    static ChatRoomUnreadDetail fromJson(const korv::Json& map);
    korv::Json toJson() const;
};

// The user's unread status over all rooms, as the server counts it.
struct UnreadMessageStatus {
    int totalUnreads = 0;
    QList<ChatRoomUnreadDetail> data;

    // Throws korv::RecordParseError on a value of the wrong kind.
    static UnreadMessageStatus fromJson(const korv::Json& map);
    korv::Json toJson() const;
    // Moves read marks forward (never back), sets both unread counters of the
    // listed rooms and reads the others up to their newest message; stores
    // every room it changes. Stops when the local data is flushed meanwhile.
    QCoro::Task<void> apply() const;
};

// The server's status; ok without a value when the server listed nothing.
QCoro::Task<korv::rest::Result<std::optional<UnreadMessageStatus>>> fetchUnreadMessageStatus(QString userCode);

// Fetches and applies the status, recounts the badges and answers the
// server's total. A server that lists nothing: every room is read up to its
// newest message. A failed or unreachable request changes no read mark and
// no counter and answers 0.
QCoro::Task<int> refreshUnreadStatus(QString description);

// Closes every desktop notification when the server lists nothing unread;
// installed by the notification layer.
void setUnreadStatusNotificationCloser(std::function<void()> closer);

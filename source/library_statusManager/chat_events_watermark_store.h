#pragma once
// The time up to which every chat event of the signed-in user is stored: one
// value per user and local database, kept in the preferences as
// {"user", "db", "at"} under "chat_events_watermark_v1".
#include <optional>

#include <qcoro/qcorotask.h>
#include <QString>

#include "common/korv_clock.h"
#include "models/chat_sync_scope.h"

inline const QString kChatEventsWatermarkKey = QStringLiteral("chat_events_watermark_v1");

class AllChatEventsWatermarkStore {
public:
    explicit AllChatEventsWatermarkStore(ChatSyncKeyValue& store) : _store(store) {}

    // The stored time when it belongs to the scope's user and database (the
    // epoch is not stored); none for anything else or unreadable text.
    std::optional<korv::TimePoint> readFor(const ChatSyncScope& scope) const;
    // False without writing when scope and current differ. Otherwise true,
    // writing only when the time is after the stored one.
    QCoro::Task<bool> write(ChatSyncScope scope, ChatSyncScope current, korv::TimePoint at);
    QCoro::Task<void> clear();

private:
    ChatSyncKeyValue& _store;
};

// The process-wide store over its own preference-backed key-value store.
AllChatEventsWatermarkStore& chatEventsWatermarkStore();

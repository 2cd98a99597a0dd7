#pragma once
// The login tiered fill: after a sign-in fetched one message per room, the
// recently active rooms are filled in the background (20 messages for rooms
// active within 7 days, 10 within 15 days). The plan is persisted and resumes
// where it stopped; a failed room pauses the fill for 60 s.
#include <functional>
#include <optional>

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "models/chat_sync_scope.h"

struct TieredFillTask {
    QString room;
    int count = 0;
    bool operator==(const TieredFillTask&) const = default;
    QString toString() const { return room + QStringLiteral("×") + QString::number(count); }
    korv::Json toJson() const { return korv::Json::array({room.toStdString(), count}); }
};

struct TieredFillPlan {
    QString user;
    QString db;
    QList<TieredFillTask> tasks;
    QSet<QString> done;

    QList<TieredFillTask> pending() const;
    korv::Json toJson() const;
    // None for anything but a well-formed plan object; bad task entries are skipped.
    static std::optional<TieredFillPlan> fromJson(const korv::Json& j);
};

inline const QString kLoginFillKey = QStringLiteral("chat_login_fill_v1");

using RoomActivity = QList<QPair<QString, std::optional<korv::TimePoint>>>;

int tieredFillCountFor(std::optional<korv::TimePoint> lastActivity, korv::TimePoint now);
QList<TieredFillTask> planTieredFill(const RoomActivity& activity, korv::TimePoint now);

class TieredFillRunner {
public:
    using ScopeFn = std::function<std::optional<ChatSyncScope>()>;
    using StillValid = std::function<bool()>;
    using FetchFn = std::function<QCoro::Task<bool>(QString room, int count, StillValid stillValid)>;
    using LogFn = std::function<void(const QString&)>;

    TieredFillRunner(ChatSyncKeyValue& store, ScopeFn scope, FetchFn fetch, std::function<int()> parallelism,
                     LogFn log);

    QCoro::Task<void> createPlan(ChatSyncScope scope, RoomActivity activity);
    std::optional<TieredFillPlan> planFor(const ChatSyncScope& scope) const;
    QCoro::Task<void> resume();
    QCoro::Task<void> markDone(ChatSyncScope scope, QString room);
    QCoro::Task<void> clear();

    bool running() const { return _running; }

private:
    QCoro::Task<void> save(const TieredFillPlan& plan);
    QCoro::Task<void> runLoop(ChatSyncScope start);

    ChatSyncKeyValue& _store;
    ScopeFn _scope;
    FetchFn _fetch;
    std::function<int()> _parallelism;
    LogFn _log;
    bool _running = false;
    std::optional<korv::TimePoint> _lastFailure;
};

#pragma once
// The audience (reach) profiles the server holds per group. A group is fetched
// on first need, then only what changed since its cursor; at most one request
// per group runs, with at most one queued behind it that every caller in the
// meantime shares. A group whose list was refused because the user is not a
// member is not asked again until logout clears the store, and an answer that
// arrives after a clear is dropped. Screens whose actions depend on the policy
// register change callbacks and remove them when they go away.
#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "library_communication/sinks/audience_sink.h"
#include "platform/async.h"

// What the store holds for one group.
struct AudienceProfileGroupState {
    QStringList order;                    // profile ids in server order
    QHash<QString, korv::Json> profiles;  // policy members plus "id" and "name"
    QString cursor;                       // the last "servertime"; sent as "modifydate"
    bool loaded = false;                  // at least one list answer was applied
    korv::TimePoint refreshedAt{};

    // Applies a list answer: replace empties the profiles first; deleted
    // entries ("del_yn" "Y") go, others are put in place or appended.
    void applyListResponse(const korv::Json& answer, bool replace);
};

class AudienceProfileStore : public AudienceSink {
public:
    // (group code, since cursor) -> the list answer, or none on any failure.
    using Fetch = std::function<QCoro::Task<std::optional<korv::Json>>(QString, QString)>;
    using Listener = std::function<void()>;
    using ListenerId = quint64;

    static AudienceProfileStore& instance();
    // Replaces the server fetch (tests); none restores it.
    void setFetch(Fetch fetch);

    // Completes when this refresh (or the queued one that covers it) ended;
    // never fails. full: ask for every profile, not only the changes.
    QCoro::Task<void> refresh(QString groupCode, bool full = false);
    QCoro::Task<void> refreshIfLoaded(QString groupCode) override;
    // On resume: refreshes the group when it is loaded.
    QCoro::Task<void> refreshLoaded(QString groupCode) override;
    void notifyListeners() override { notify(); }
    // Starts a first fetch without waiting (at most one per group per 30 s).
    void ensureLoaded(const QString& groupCode);

    bool isLoaded(const QString& groupCode) const;
    bool isRefreshing(const QString& groupCode) const { return _inFlight.contains(groupCode); }
    bool isRefused(const QString& groupCode) const { return _notMember.contains(groupCode); }
    QSet<QString> loadedGroupCodes() const;
    // The group's profiles in server order (empty when not loaded).
    QList<korv::Json> profiles(const QString& groupCode) const;
    std::optional<korv::TimePoint> refreshedAt(const QString& groupCode) const;

    // Logout: forgets every group and refusal, drops answers still on their
    // way and tells the listeners (which stay registered).
    void clear();

    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);
    int listenerCount() const { return static_cast<int>(_listeners.size()); }

private:
    AudienceProfileStore() = default;
    using Done = std::shared_ptr<korv::Completer<korv::Unit>>;
    Done startRun(const QString& groupCode, bool full);
    QCoro::Task<korv::Unit> doRefresh(QString groupCode, bool full);
    void notify();

    Fetch _fetch;
    QHash<QString, AudienceProfileGroupState> _groups;
    QHash<QString, Done> _inFlight;
    QHash<QString, Done> _followUps;
    QSet<QString> _pendingFull;
    QSet<QString> _notMember;
    QHash<QString, korv::TimePoint> _lastEnsure;
    quint64 _generation = 0;
    ListenerId _nextListener = 1;
    std::vector<std::pair<ListenerId, Listener>> _listeners;
};

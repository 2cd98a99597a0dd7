#pragma once
// Per group and per read kind, the confirmed box cursor (a server time up to
// which every change is held) and whether a full read ever completed; the
// plan of a box pass made from them; and the small policies that decide what
// follows a pass. Cursors belong to one user and one local database.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"

namespace korv {
class PreferenceStore;
}

namespace korv::box_sync {

enum class BoxCursorKind { s, p, r, m };
QString letterOf(BoxCursorKind kind);

// One text under one preference key. Reads give none, writes false and
// removals nothing while the preferences are not loaded.
class PrefsOwedMarkerStore {
public:
    using PrefsSource = std::function<PreferenceStore*()>;
    PrefsOwedMarkerStore(QString key, PrefsSource prefs) : _key(std::move(key)), _prefs(std::move(prefs)) {}
    const QString& key() const { return _key; }
    std::optional<QString> read() const;
    bool write(const QString& text) const;
    void remove() const;

private:
    QString _key;
    PrefsSource _prefs;
};

struct BoxGroupCursorEntry {
    std::optional<TimePoint> s, p, r, m;
    bool sF = false, pF = false, rF = false;

    std::optional<TimePoint> cursor(BoxCursorKind kind) const;
    void setCursor(BoxCursorKind kind, std::optional<TimePoint> t);
    void setFullDone(BoxCursorKind kind);
    bool fullDone(BoxCursorKind kind) const;
    static BoxGroupCursorEntry fromJson(const Json& map);
    Json toJson() const;
};

class BoxGroupCursors {
public:
    explicit BoxGroupCursors(PrefsOwedMarkerStore store) : _store(std::move(store)) {}

    // Whether stored cursors (of another user or database) were dropped.
    bool bind(const QString& usercode, const QString& dbId);
    bool isBound() const { return _boundUser.has_value() && _boundDb.has_value(); }
    std::optional<QString> boundUsercode() const { return _boundUser; }
    // Moves a cursor forward after a good read; since is the cursor the read was made with.
    bool confirm(const QString& group, BoxCursorKind kind, std::optional<TimePoint> serverTime,
                 std::optional<TimePoint> newestRow, std::optional<TimePoint> since);
    std::optional<TimePoint> confirmedCursor(const QString& group, BoxCursorKind kind) const;
    bool isFullDone(const QString& group, BoxCursorKind kind) const;
    // The confirmed cursor minus 2 s for a full-done kind; none: read in full.
    std::optional<TimePoint> sendCursor(const QString& group, BoxCursorKind kind) const;
    QStringList incompleteGroups(const QStringList& groups) const;
    int retainGroups(const QStringList& groups);
    std::optional<TimePoint> lastConfirmedAt(const QString& group, BoxCursorKind kind) const;
    bool persist();
    void clear();
    QString encode() const;
    bool dirty() const { return _dirty; }

private:
    void loadOnce();
    PrefsOwedMarkerStore _store;
    std::optional<QString> _boundUser;
    std::optional<QString> _boundDb;
    bool _loaded = false;
    bool _dirty = false;
    std::vector<std::pair<QString, BoxGroupCursorEntry>> _entries;  // insertion order
    std::map<QString, TimePoint> _lastConfirmedAt;

    BoxGroupCursorEntry* find(const QString& group);
    const BoxGroupCursorEntry* find(const QString& group) const;
};

// ---- the plan of one pass

struct BoxSyncCall {
    BoxCursorKind kind = BoxCursorKind::s;
    QStringList groups;
    std::optional<TimePoint> sent;  // none: a full read
    bool all = false;
    QString text() const;
};

struct BoxBatchStep {
    BoxSyncCall call;
};
struct BoxGroupStep {
    QString group;
    std::vector<BoxSyncCall> calls;
    bool laned = false;
    bool isCurrent = false;
};
using BoxSyncStep = std::variant<BoxBatchStep, BoxGroupStep>;

struct PerGroupBoxSyncPlan {
    std::vector<BoxSyncStep> steps;
    QString currentGroup;
    QStringList fullGroups;
    QStringList incrementalGroups;
    QStringList deferredGroups;
    bool narrowLine = false;
    int groupCount = 0;
    bool offline = false;
    QString describe() const;
};

struct BoxPassProgress {
    int done = 0;
    int total = 0;
    std::optional<QString> group;
    std::optional<BoxCursorKind> kind;
    QString text() const;
};

PerGroupBoxSyncPlan planPerGroupBoxSync(const QString& currentGroup, const BoxGroupCursors& cursors, bool singleGroup,
                                        const QStringList& groups, bool narrowLine, bool offline, bool fullNow,
                                        const QStringList& recentGroups);
std::pair<QString, QString> pickPassFirstGroup(const QString& loginGroup, const QStringList& groups,
                                               const QStringList& recentGroups);
std::optional<TimePoint> minSendCursor(const BoxGroupCursors& cursors, const QStringList& groups, BoxCursorKind kind);

// ---- what follows a pass

// The last failed full fetch; holds further full fetches of other groups for a while.
class FullFetchRetryNote {
public:
    void noteFailure(const QString& usercode, TimePoint at) {
        _user = usercode;
        _at = at;
    }
    void noteSuccess() {
        _user.reset();
        _at.reset();
    }
    std::optional<TimePoint> failedAtFor(const QString& usercode) const {
        return _user && *_user == usercode ? _at : std::nullopt;
    }
    bool noteLineRecovered() {
        const bool had = _at.has_value();
        noteSuccess();
        return had;
    }

private:
    std::optional<QString> _user;
    std::optional<TimePoint> _at;
};

enum class FullFetchDecision { full, hold };
// Whether full reads of other groups may run now: not within 300 s (600 s on
// a LOW line) of a failed full fetch, and after that only in a background
// run; an explicitly asked group always. The wait left comes with a hold.
std::pair<FullFetchDecision, Micros> decideFullFetch(bool background, bool narrowLine, const FullFetchRetryNote& note,
                                                     TimePoint now, const QString& usercode, bool explicitGroup = false);

// A full box sync owed for a user and local database (marked at login) and
// the last one completed, both kept as "user|database id" preferences.
class FullBoxSyncOwed {
public:
    FullBoxSyncOwed(PrefsOwedMarkerStore owed, PrefsOwedMarkerStore seen)
        : _owed(std::move(owed)), _seen(std::move(seen)) {}
    bool mark(const QString& usercode, const QString& dbId);
    bool maybeOwed(const QString& usercode) const;
    bool isOwedFor(const QString& usercode, const std::optional<QString>& dbId);
    // Settles the debt of the pair; whether anything changed.
    bool clearIfMatches(const QString& usercode, const QString& dbId);
    void clear();

private:
    PrefsOwedMarkerStore _owed;
    PrefsOwedMarkerStore _seen;
    std::optional<QString> _lastSeen;
};

enum class BoxPassFollowUp { none, rearm, rearmAfterNetwork, cooldown, success };

struct BoxPassOutcome {
    bool stoppedOffline = false;
    QStringList groupsLeft;  // steps not done
    int failedCalls = 0;
};

class BoxCursorRearmPolicy {
public:
    static constexpr int kMaxRearms = 3;
    BoxPassFollowUp afterPass(const BoxPassOutcome& outcome, const PerGroupBoxSyncPlan& plan);
    Micros offlineRearmDelay() const;
    void reset() {
        _rearms = 0;
        _offline = 0;
    }
    int rearms() const { return _rearms; }
    int offlineStops() const { return _offline; }

private:
    int _rearms = 0;
    int _offline = 0;
};

// Per user, the codes of the user's own boxes that a full read of their
// answers proved to have none: a complete pass over the user's answers then
// counts them as read, so they are not asked for one by one again. Kept as
// {"u": user code, "b": [box codes]}; another user's call empties it first.
class VerifiedEmptyBoxes {
public:
    explicit VerifiedEmptyBoxes(PrefsOwedMarkerStore store) : _store(std::move(store)) {}
    bool contains(const QString& usercode, const QString& boxcode);
    // A full read's verdict on one box; whether the set changed (then saved).
    bool note(const QString& usercode, const QString& boxcode, bool provedEmpty, bool hasResponses);
    // Boxes that got answers; whether the set changed (then saved).
    bool forget(const QString& usercode, const QStringList& boxcodes);
    // Memory and preference.
    void clear();

private:
    void bindTo(const QString& usercode);
    void save() const;

    PrefsOwedMarkerStore _store;
    bool _restored = false;
    QString _user;
    std::set<QString> _boxes;
};

}  // namespace korv::box_sync

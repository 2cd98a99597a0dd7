#include "lib_data/box_sync/box_group_cursors.h"

#include <algorithm>
#include <set>

#include "common/korv_time_text.h"
#include "platform/preference_store.h"

namespace korv::box_sync {

namespace {

constexpr BoxCursorKind kPlanned[] = {BoxCursorKind::s, BoxCursorKind::p, BoxCursorKind::r};

std::optional<TimePoint> dateOf(const Json& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end() || !it->is_string()) return std::nullopt;
    return parseDateTime(std::string_view(it->get_ref<const std::string&>()));
}

bool flagOf(const Json& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end()) return false;
    return (it->is_boolean() && it->get<bool>()) || (it->is_number() && *it == Json(1));
}

Json dateJson(const std::optional<TimePoint>& t) {
    return t ? Json(formatIsoDateTime(*t, true).toStdString()) : Json();
}

QString isoText(const std::optional<TimePoint>& t) { return t ? formatIsoDateTime(*t, true) : QStringLiteral("전체"); }

bool countable(const QString& g) { return !g.isEmpty() && g != QLatin1String("0"); }

}  // namespace

QString letterOf(BoxCursorKind kind) {
    switch (kind) {
        case BoxCursorKind::s: return QStringLiteral("s");
        case BoxCursorKind::p: return QStringLiteral("p");
        case BoxCursorKind::r: return QStringLiteral("r");
        case BoxCursorKind::m: return QStringLiteral("m");
    }
    return QString();
}

// ---- marker store

std::optional<QString> PrefsOwedMarkerStore::read() const {
    PreferenceStore* prefs = _prefs ? _prefs() : nullptr;
    if (!prefs) return std::nullopt;
    return prefs->getString(_key);
}

bool PrefsOwedMarkerStore::write(const QString& text) const {
    PreferenceStore* prefs = _prefs ? _prefs() : nullptr;
    if (!prefs) return false;
    prefs->setString(_key, text);
    return true;
}

void PrefsOwedMarkerStore::remove() const {
    if (PreferenceStore* prefs = _prefs ? _prefs() : nullptr) prefs->remove(_key);
}

// ---- entries

std::optional<TimePoint> BoxGroupCursorEntry::cursor(BoxCursorKind kind) const {
    switch (kind) {
        case BoxCursorKind::s: return s;
        case BoxCursorKind::p: return p;
        case BoxCursorKind::r: return r;
        case BoxCursorKind::m: return m;
    }
    return std::nullopt;
}

void BoxGroupCursorEntry::setCursor(BoxCursorKind kind, std::optional<TimePoint> t) {
    switch (kind) {
        case BoxCursorKind::s: s = t; break;
        case BoxCursorKind::p: p = t; break;
        case BoxCursorKind::r: r = t; break;
        case BoxCursorKind::m: m = t; break;
    }
}

void BoxGroupCursorEntry::setFullDone(BoxCursorKind kind) {
    if (kind == BoxCursorKind::s) sF = true;
    if (kind == BoxCursorKind::p) pF = true;
    if (kind == BoxCursorKind::r) rF = true;
}

bool BoxGroupCursorEntry::fullDone(BoxCursorKind kind) const {
    switch (kind) {
        case BoxCursorKind::s: return sF;
        case BoxCursorKind::p: return pF;
        case BoxCursorKind::r: return rF;
        case BoxCursorKind::m: return m.has_value();
    }
    return false;
}

BoxGroupCursorEntry BoxGroupCursorEntry::fromJson(const Json& map) {
    BoxGroupCursorEntry e;
    e.s = dateOf(map, "s");
    e.sF = flagOf(map, "sF");
    e.p = dateOf(map, "p");
    e.pF = flagOf(map, "pF");
    e.r = dateOf(map, "r");
    e.rF = flagOf(map, "rF");
    e.m = dateOf(map, "m");
    return e;
}

Json BoxGroupCursorEntry::toJson() const {
    Json out = Json::object();
    out["s"] = dateJson(s);
    out["sF"] = sF;
    out["p"] = dateJson(p);
    out["pF"] = pF;
    out["r"] = dateJson(r);
    out["rF"] = rF;
    out["m"] = dateJson(m);
    return out;
}

// ---- cursor store

BoxGroupCursorEntry* BoxGroupCursors::find(const QString& group) {
    for (auto& [g, e] : _entries) {
        if (g == group) return &e;
    }
    return nullptr;
}

const BoxGroupCursorEntry* BoxGroupCursors::find(const QString& group) const {
    for (const auto& [g, e] : _entries) {
        if (g == group) return &e;
    }
    return nullptr;
}

void BoxGroupCursors::loadOnce() {
    if (_loaded) return;
    _loaded = true;
    const auto text = _store.read();
    if (!text || text->isEmpty()) return;
    try {
        const Json decoded = Json::parse(text->toStdString());
        if (!decoded.is_object()) return;
        auto v = decoded.find("v");
        auto u = decoded.find("u");
        auto db = decoded.find("db");
        auto g = decoded.find("g");
        if (v == decoded.end() || *v != Json(1) || u == decoded.end() || !u->is_string() || db == decoded.end() ||
            !db->is_string() || g == decoded.end() || !g->is_object()) {
            return;
        }
        _boundUser = QString::fromStdString(u->get<std::string>());
        _boundDb = QString::fromStdString(db->get<std::string>());
        for (auto it = g->begin(); it != g->end(); ++it) {
            if (it->is_object()) _entries.emplace_back(QString::fromStdString(it.key()), BoxGroupCursorEntry::fromJson(*it));
        }
    } catch (const std::exception&) {
        // An unreadable store starts empty; the next bind binds afresh.
        _boundUser.reset();
        _boundDb.reset();
        _entries.clear();
    }
}

bool BoxGroupCursors::bind(const QString& usercode, const QString& dbId) {
    loadOnce();
    if (_boundUser == usercode && _boundDb == dbId) return false;
    const bool dropped = _boundUser ? true : !_entries.empty();
    _entries.clear();
    _lastConfirmedAt.clear();
    _boundUser = usercode;
    _boundDb = dbId;
    _dirty = true;
    return dropped;
}

bool BoxGroupCursors::confirm(const QString& group, BoxCursorKind kind, std::optional<TimePoint> serverTime,
                              std::optional<TimePoint> newestRow, std::optional<TimePoint> since) {
    if (!isBound() || group.isEmpty()) return false;
    BoxGroupCursorEntry* entry = find(group);
    if (!entry) {
        _entries.emplace_back(group, BoxGroupCursorEntry{});
        entry = &_entries.back().second;
    }
    const std::optional<TimePoint> old = entry->cursor(kind);
    if (since && (!old || *since > *old)) return false;
    std::optional<TimePoint> candidate = old;
    if (newestRow && (!candidate || *newestRow > *candidate)) candidate = newestRow;
    if (serverTime) {
        const TimePoint floor = *serverTime - std::chrono::seconds(120);
        if (!candidate || floor > *candidate) candidate = floor;
    }
    bool changed = candidate != old;
    if (changed) entry->setCursor(kind, candidate);
    if (!since && kind != BoxCursorKind::m && candidate && !entry->fullDone(kind)) {
        entry->setFullDone(kind);
        changed = true;
    }
    _lastConfirmedAt[group + u'/' + letterOf(kind)] = nowMicros();
    if (changed) _dirty = true;
    return changed;
}

std::optional<TimePoint> BoxGroupCursors::confirmedCursor(const QString& group, BoxCursorKind kind) const {
    if (!isBound()) return std::nullopt;
    const BoxGroupCursorEntry* e = find(group);
    return e ? e->cursor(kind) : std::nullopt;
}

bool BoxGroupCursors::isFullDone(const QString& group, BoxCursorKind kind) const {
    if (!isBound()) return false;
    const BoxGroupCursorEntry* e = find(group);
    return e && e->fullDone(kind);
}

std::optional<TimePoint> BoxGroupCursors::sendCursor(const QString& group, BoxCursorKind kind) const {
    const auto c = confirmedCursor(group, kind);
    if (!isFullDone(group, kind) || !c) return std::nullopt;
    return *c - std::chrono::seconds(2);
}

QStringList BoxGroupCursors::incompleteGroups(const QStringList& groups) const {
    QStringList out;
    for (const QString& g : groups) {
        if (!(isFullDone(g, BoxCursorKind::s) && isFullDone(g, BoxCursorKind::p) && isFullDone(g, BoxCursorKind::r))) {
            out << g;
        }
    }
    return out;
}

int BoxGroupCursors::retainGroups(const QStringList& groups) {
    const std::set<QString> keep(groups.begin(), groups.end());
    if (keep.empty()) return 0;
    const auto before = _entries.size();
    _entries.erase(std::remove_if(_entries.begin(), _entries.end(), [&](const auto& e) { return !keep.count(e.first); }),
                   _entries.end());
    const int removed = static_cast<int>(before - _entries.size());
    if (removed > 0) _dirty = true;
    return removed;
}

std::optional<TimePoint> BoxGroupCursors::lastConfirmedAt(const QString& group, BoxCursorKind kind) const {
    auto it = _lastConfirmedAt.find(group + u'/' + letterOf(kind));
    return it == _lastConfirmedAt.end() ? std::nullopt : std::optional<TimePoint>(it->second);
}

bool BoxGroupCursors::persist() {
    if (!_dirty || !isBound()) return true;
    const bool ok = _store.write(encode());
    if (ok) _dirty = false;
    return ok;
}

void BoxGroupCursors::clear() {
    _entries.clear();
    _lastConfirmedAt.clear();
    _boundUser.reset();
    _boundDb.reset();
    _loaded = true;
    _dirty = false;
    _store.remove();
}

QString BoxGroupCursors::encode() const {
    Json out = Json::object();
    out["v"] = 1;
    out["u"] = _boundUser.value_or(QString()).toStdString();
    out["db"] = _boundDb.value_or(QString()).toStdString();
    Json groups = Json::object();
    for (const auto& [g, e] : _entries) groups[g.toStdString()] = e.toJson();
    out["g"] = std::move(groups);
    return QString::fromStdString(out.dump());
}

// ---- plan

QString BoxSyncCall::text() const {
    return QStringLiteral("BoxSyncCall(") + letterOf(kind) + u' ' + (all ? QStringLiteral("all") : groups.join(u',')) +
           QStringLiteral(" sent=") + isoText(sent) + u')';
}

QString BoxPassProgress::text() const {
    return QStringLiteral("BoxPassProgress(%1/%2 ").arg(done).arg(total) + group.value_or(QStringLiteral("-")) + u' ' +
           (kind ? letterOf(*kind) : QStringLiteral("-")) + u')';
}

QString PerGroupBoxSyncPlan::describe() const {
    QString list;
    if (fullGroups.size() > 12) {
        list = fullGroups.mid(0, 12).join(u',') + QStringLiteral(",…(+%1)").arg(fullGroups.size() - 12);
    } else {
        list = fullGroups.join(u',');
    }
    QString out = QStringLiteral("[BOXCUR] 커서 분리 — 전체 받기 %1그룹 [").arg(fullGroups.size()) + list +
                  QStringLiteral("], 증분 %1그룹").arg(incrementalGroups.size());
    if (!currentGroup.isEmpty()) out += QStringLiteral(", 현재 그룹 ") + currentGroup + QStringLiteral(" 먼저");
    out += QStringLiteral(" (좁은 회선=") + (narrowLine ? QStringLiteral("예 — 그룹 하나씩, 벌크 없음") : QStringLiteral("아니오")) +
           u')';
    if (!deferredGroups.isEmpty()) out += QStringLiteral(" · 쉬는 시간이라 미룬 그룹 %1개").arg(deferredGroups.size());
    if (offline) out += QStringLiteral(" · 연결 없음 — 요청 없이 다음에 다시");
    return out;
}

std::optional<TimePoint> minSendCursor(const BoxGroupCursors& cursors, const QStringList& groups, BoxCursorKind kind) {
    std::optional<TimePoint> out;
    for (const QString& g : groups) {
        const auto c = cursors.sendCursor(g, kind);
        if (c && (!out || *c < *out)) out = c;
    }
    return out;
}

std::pair<QString, QString> pickPassFirstGroup(const QString& loginGroup, const QStringList& groups,
                                               const QStringList& recentGroups) {
    if (countable(loginGroup) && groups.contains(loginGroup)) return {loginGroup, QStringLiteral("login")};
    for (const QString& g : recentGroups) {
        if (countable(g) && groups.contains(g)) return {g, QStringLiteral("recent-room")};
    }
    return {QString(), QStringLiteral("none")};
}

PerGroupBoxSyncPlan planPerGroupBoxSync(const QString& currentGroup, const BoxGroupCursors& cursors, bool singleGroup,
                                        const QStringList& groups, bool narrowLine, bool offline, bool fullNow,
                                        const QStringList& recentGroups) {
    PerGroupBoxSyncPlan plan;
    plan.narrowLine = narrowLine;
    if (singleGroup) {
        const QString group = groups.isEmpty() ? currentGroup : groups.first();
        BoxGroupStep step{group, {}, false, true};
        for (BoxCursorKind kind : kPlanned) step.calls.push_back(BoxSyncCall{kind, {group}, cursors.sendCursor(group, kind), false});
        plan.steps.emplace_back(std::move(step));
        plan.currentGroup = group;
        const bool incomplete = !cursors.incompleteGroups({group}).isEmpty();
        (incomplete ? plan.fullGroups : plan.incrementalGroups) << group;
        plan.groupCount = 1;
        return plan;
    }
    QStringList all;
    for (const QString& g : groups) {
        if (countable(g) && !all.contains(g)) all << g;
    }
    plan.groupCount = static_cast<int>(all.size());
    const bool currentCounts = countable(currentGroup) && all.contains(currentGroup);
    plan.currentGroup = currentCounts ? currentGroup : QString();
    const QStringList incomplete = cursors.incompleteGroups(all);
    if (narrowLine && offline) {
        plan.deferredGroups = incomplete;
        plan.offline = true;
        return plan;
    }
    if (currentCounts) {
        BoxGroupStep step{currentGroup, {}, false, true};
        for (BoxCursorKind kind : kPlanned) {
            if (!cursors.isFullDone(currentGroup, kind)) step.calls.push_back(BoxSyncCall{kind, {currentGroup}, std::nullopt, false});
        }
        if (!step.calls.empty()) {
            plan.steps.emplace_back(std::move(step));
            plan.fullGroups << currentGroup;
        }
    }
    const std::size_t insertAt = plan.steps.size();
    QStringList others;
    for (const QString& g : recentGroups) {
        if (all.contains(g) && g != plan.currentGroup && !others.contains(g)) others << g;
    }
    for (const QString& g : all) {
        if (g != plan.currentGroup && !others.contains(g)) others << g;
    }
    QStringList needFull;
    for (const QString& g : others) {
        if (incomplete.contains(g)) needFull << g;
    }
    if (!fullNow) {
        plan.deferredGroups = needFull;
    } else if (narrowLine) {
        for (const QString& g : needFull) {
            BoxGroupStep step{g, {}, true, false};
            for (BoxCursorKind kind : kPlanned) {
                if (!cursors.isFullDone(g, kind)) step.calls.push_back(BoxSyncCall{kind, {g}, std::nullopt, false});
            }
            plan.steps.emplace_back(std::move(step));
            plan.fullGroups << g;
        }
    } else {
        std::vector<BoxSyncStep> groupSteps;
        QStringList publicReads;
        for (const QString& g : needFull) {
            BoxGroupStep step{g, {}, false, false};
            for (BoxCursorKind kind : {BoxCursorKind::s, BoxCursorKind::r}) {
                if (!cursors.isFullDone(g, kind)) step.calls.push_back(BoxSyncCall{kind, {g}, std::nullopt, false});
            }
            if (!step.calls.empty()) groupSteps.emplace_back(std::move(step));
            if (!cursors.isFullDone(g, BoxCursorKind::p)) publicReads << g;
            plan.fullGroups << g;
        }
        for (qsizetype i = 0; i < publicReads.size(); i += 16) {
            plan.steps.emplace_back(BoxBatchStep{BoxSyncCall{BoxCursorKind::p, publicReads.mid(i, 16), std::nullopt, false}});
        }
        for (auto& s : groupSteps) plan.steps.push_back(std::move(s));
    }
    std::vector<BoxSyncStep> batches;
    QStringList incrementalMembers;
    for (BoxCursorKind kind : kPlanned) {
        QStringList members;
        for (const QString& g : all) {
            if (cursors.isFullDone(g, kind) && cursors.confirmedCursor(g, kind)) members << g;
        }
        if (members.isEmpty()) continue;
        incrementalMembers << members;
        const bool everyGroup = kind != BoxCursorKind::p;
        batches.emplace_back(BoxBatchStep{BoxSyncCall{kind, members, minSendCursor(cursors, members, kind), everyGroup}});
    }
    plan.steps.insert(plan.steps.begin() + static_cast<std::ptrdiff_t>(insertAt), batches.begin(), batches.end());
    for (const QString& g : all) {
        if (incrementalMembers.contains(g) && !plan.fullGroups.contains(g)) plan.incrementalGroups << g;
    }
    return plan;
}

// ---- follow-up

std::pair<FullFetchDecision, Micros> decideFullFetch(bool background, bool narrowLine, const FullFetchRetryNote& note,
                                                     TimePoint now, const QString& usercode, bool explicitGroup) {
    if (explicitGroup) return {FullFetchDecision::full, Micros(0)};
    const auto failedAt = note.failedAtFor(usercode);
    if (!failedAt) return {FullFetchDecision::full, Micros(0)};
    const Micros rest = narrowLine ? Micros(std::chrono::seconds(600)) : Micros(std::chrono::seconds(300));
    const Micros wait = std::max(Micros(0), rest - (now - *failedAt));
    if (wait == Micros(0) && background) return {FullFetchDecision::full, Micros(0)};
    return {FullFetchDecision::hold, wait};
}

// ---- owed full sync

bool FullBoxSyncOwed::mark(const QString& usercode, const QString& dbId) {
    return _owed.write(usercode + u'|' + dbId);
}

bool FullBoxSyncOwed::maybeOwed(const QString& usercode) const {
    if (_owed.read()) return true;
    const auto seen = _seen.read();
    if (seen && seen->startsWith(usercode + u'|')) return seen != _lastSeen;
    return true;
}

bool FullBoxSyncOwed::isOwedFor(const QString& usercode, const std::optional<QString>& dbId) {
    if (usercode.isEmpty() || usercode == QLatin1String("0") || !dbId) return false;
    const QString pair = usercode + u'|' + *dbId;
    if (const auto owed = _owed.read()) {
        const auto bar = owed->indexOf(u'|');
        if (bar >= 0 && owed->left(bar) == usercode && owed->mid(bar + 1) == *dbId) return true;
    }
    const auto seen = _seen.read();
    if (seen != pair) return true;
    _lastSeen = seen;
    return false;
}

bool FullBoxSyncOwed::clearIfMatches(const QString& usercode, const QString& dbId) {
    const QString pair = usercode + u'|' + dbId;
    bool changed = false;
    if (_owed.read() == pair) {
        _owed.remove();
        changed = true;
    }
    if (_seen.read() != pair && _seen.write(pair)) changed = true;
    _lastSeen = pair;
    return changed;
}

void FullBoxSyncOwed::clear() {
    _lastSeen.reset();
    _owed.remove();
    _seen.remove();
}

BoxPassFollowUp BoxCursorRearmPolicy::afterPass(const BoxPassOutcome& outcome, const PerGroupBoxSyncPlan& plan) {
    if (plan.steps.empty() && plan.groupCount == 0) return BoxPassFollowUp::none;
    const bool otherFull = std::any_of(plan.fullGroups.begin(), plan.fullGroups.end(),
                                       [&](const QString& g) { return g != plan.currentGroup; });
    if (outcome.stoppedOffline || plan.offline) {
        ++_offline;
        return BoxPassFollowUp::rearmAfterNetwork;
    }
    _offline = 0;
    if (!outcome.groupsLeft.isEmpty()) {
        if (_rearms >= kMaxRearms) {
            _rearms = 0;
            return BoxPassFollowUp::cooldown;
        }
        ++_rearms;
        return BoxPassFollowUp::rearm;
    }
    if (outcome.failedCalls > 0) return otherFull ? BoxPassFollowUp::cooldown : BoxPassFollowUp::none;
    if (!plan.deferredGroups.isEmpty()) return BoxPassFollowUp::none;
    _rearms = 0;
    return BoxPassFollowUp::success;
}

Micros BoxCursorRearmPolicy::offlineRearmDelay() const {
    if (_offline < 1) return Micros(0);
    const int shift = std::min(_offline - 1, 6);
    const auto delay = std::chrono::seconds(15) * (1 << shift);
    return std::min<Micros>(delay, std::chrono::seconds(600));
}

// ---- boxes proved to have no answers

void VerifiedEmptyBoxes::bindTo(const QString& usercode) {
    if (!_restored) {
        _restored = true;
        if (const auto text = _store.read(); text && !text->isEmpty()) {
            const Json j = Json::parse(text->toStdString(), nullptr, false);
            const auto u = j.is_object() ? j.find("u") : j.end();
            const auto b = j.is_object() ? j.find("b") : j.end();
            if (u != j.end() && u->is_string() && b != j.end() && b->is_array()) {
                _user = QString::fromStdString(u->get<std::string>());
                for (const Json& code : *b) {
                    if (code.is_string()) _boxes.insert(QString::fromStdString(code.get<std::string>()));
                }
            }
        }
    }
    if (_user == usercode) return;
    _user = usercode;
    _boxes.clear();
}

void VerifiedEmptyBoxes::save() const {
    Json codes = Json::array();
    for (const QString& code : _boxes) codes.push_back(code.toStdString());
    const Json j{{"u", _user.toStdString()}, {"b", std::move(codes)}};
    _store.write(QString::fromStdString(j.dump()));
}

bool VerifiedEmptyBoxes::contains(const QString& usercode, const QString& boxcode) {
    bindTo(usercode);
    return _boxes.count(boxcode) > 0;
}

bool VerifiedEmptyBoxes::note(const QString& usercode, const QString& boxcode, bool provedEmpty, bool hasResponses) {
    if (usercode.isEmpty()) return false;
    bindTo(usercode);
    bool changed = false;
    if (hasResponses) {
        changed = _boxes.erase(boxcode) > 0;
    } else if (provedEmpty) {
        changed = _boxes.insert(boxcode).second;
    }
    if (changed) save();
    return changed;
}

bool VerifiedEmptyBoxes::forget(const QString& usercode, const QStringList& boxcodes) {
    bindTo(usercode);
    bool changed = false;
    for (const QString& code : boxcodes) changed = _boxes.erase(code) > 0 || changed;
    if (changed) save();
    return changed;
}

void VerifiedEmptyBoxes::clear() {
    _restored = true;
    _user.clear();
    _boxes.clear();
    _store.remove();
}

}  // namespace korv::box_sync

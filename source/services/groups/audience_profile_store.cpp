#include "services/groups/audience_profile_store.h"

#include "common/debug_log.h"
#include "lib_data/http_helpers/http_helper.h"
#include "models/json_read.h"

namespace audience_store_detail {

QString jsonText(const korv::Json& object, const char* key) {
    if (!object.is_object() || !object.contains(key)) return {};
    return korv::json::textForm(object.at(key));
}

QCoro::Task<std::optional<korv::Json>> fetchFromServer(QString groupCode, QString since) {
    auto http = HttpHelper::create();
    std::optional<korv::Json> answer = co_await http->getAudienceProfiles(groupCode, since);
    co_return answer;
}

}  // namespace audience_store_detail

void AudienceProfileGroupState::applyListResponse(const korv::Json& answer, bool replace) {
    using audience_store_detail::jsonText;
    // An answer without its list (an error body) is no answer: what is held stays.
    if (!answer.is_object() || !answer.contains("profiles") || !answer.at("profiles").is_array()) return;
    if (replace) {
        order.clear();
        profiles.clear();
    }
    {
        for (const korv::Json& entry : answer.at("profiles")) {
            if (!entry.is_object()) continue;
            const QString id = jsonText(entry, "profileid");
            if (id.isEmpty()) continue;
            if (jsonText(entry, "del_yn") == QLatin1String("Y")) {
                order.removeAll(id);
                profiles.remove(id);
                continue;
            }
            korv::Json profile = korv::Json::object();
            if (entry.contains("policy") && entry.at("policy").is_object()) profile = entry.at("policy");
            profile["id"] = id.toStdString();
            profile["name"] = jsonText(entry, "name").toStdString();
            if (!profiles.contains(id)) order << id;
            profiles.insert(id, profile);
        }
    }
    if (answer.is_object() && answer.contains("servertime") && answer.at("servertime").is_string()) {
        const QString time = QString::fromStdString(answer.at("servertime").get<std::string>());
        if (!time.isEmpty()) cursor = time;
    }
    loaded = true;
}

AudienceProfileStore& AudienceProfileStore::instance() {
    static auto* store = new AudienceProfileStore();
    return *store;
}

void AudienceProfileStore::setFetch(Fetch fetch) { _fetch = std::move(fetch); }

bool AudienceProfileStore::isLoaded(const QString& groupCode) const {
    const auto it = _groups.constFind(groupCode);
    return it != _groups.cend() && it->loaded;
}

QSet<QString> AudienceProfileStore::loadedGroupCodes() const {
    QSet<QString> out;
    for (auto it = _groups.cbegin(); it != _groups.cend(); ++it) {
        if (it->loaded) out.insert(it.key());
    }
    return out;
}

QList<korv::Json> AudienceProfileStore::profiles(const QString& groupCode) const {
    QList<korv::Json> out;
    const auto it = _groups.constFind(groupCode);
    if (it == _groups.cend()) return out;
    for (const QString& id : it->order) out << it->profiles.value(id);
    return out;
}

std::optional<korv::TimePoint> AudienceProfileStore::refreshedAt(const QString& groupCode) const {
    const auto it = _groups.constFind(groupCode);
    if (it == _groups.cend() || !it->loaded) return std::nullopt;
    return it->refreshedAt;
}

AudienceProfileStore::Done AudienceProfileStore::startRun(const QString& groupCode, bool full) {
    Done done = korv::startDetached(doRefresh(groupCode, full));
    if (done->isCompleted()) return done;
    _inFlight.insert(groupCode, done);
    // Registered first, so a queued follow-up sees the group free again.
    done->onComplete([this, groupCode, done](const auto&) {
        if (_inFlight.value(groupCode) == done) _inFlight.remove(groupCode);
    });
    return done;
}

QCoro::Task<void> AudienceProfileStore::refresh(QString groupCode, bool full) {
    if (groupCode.isEmpty() || _notMember.contains(groupCode)) co_return;
    const Done running = _inFlight.value(groupCode);
    if (!running) {
        const Done run = startRun(groupCode, full);
        co_await run->wait();
        co_return;
    }
    if (full) _pendingFull.insert(groupCode);
    Done followUp = _followUps.value(groupCode);
    if (!followUp) {
        followUp = korv::Completer<korv::Unit>::create();
        _followUps.insert(groupCode, followUp);
        const quint64 generation = _generation;
        running->onComplete([this, groupCode, followUp, generation](const auto&) {
            if (_followUps.value(groupCode) == followUp) _followUps.remove(groupCode);
            const bool wantFull = _pendingFull.remove(groupCode);
            if (generation != _generation || _notMember.contains(groupCode)) {
                followUp->complete(korv::Unit());
                return;
            }
            Done next = _inFlight.value(groupCode);
            if (!next) next = startRun(groupCode, wantFull);
            next->onComplete([followUp](const auto&) { followUp->complete(korv::Unit()); });
        });
    }
    co_await followUp->wait();
}

QCoro::Task<korv::Unit> AudienceProfileStore::doRefresh(QString groupCode, bool full) {
    const quint64 generation = _generation;
    try {
        const auto held = _groups.constFind(groupCode);
        const bool fromStart = full || held == _groups.cend() || !held->loaded;
        const QString since = fromStart ? QString() : held->cursor;
        const Fetch fetch = _fetch ? _fetch : Fetch(&audience_store_detail::fetchFromServer);
        const std::optional<korv::Json> answer = co_await fetch(groupCode, since);
        if (!answer) co_return korv::Unit();
        if (generation != _generation) {
            qaivDebugAUDIENCE(QStringLiteral("profile store refresh(g:%1) 응답 폐기 — 그 사이 초기화됨").arg(groupCode));
            co_return korv::Unit();
        }
        if (answer->is_object() && answer->contains("_korvani_forbidden_not_member") &&
            answer->at("_korvani_forbidden_not_member") == true) {
            _notMember.insert(groupCode);
            co_return korv::Unit();
        }
        AudienceProfileGroupState& state = _groups[groupCode];
        state.applyListResponse(*answer, since.isEmpty());
        state.refreshedAt = korv::nowMicros();
        qaivDebugAUDIENCE(QStringLiteral("profile store refresh(g:%1, since:\"%2\") → %3개, cursor:%4")
                              .arg(groupCode, since)
                              .arg(state.profiles.size())
                              .arg(state.cursor));
        notify();
    } catch (const std::exception& e) {
        qaivDebugAUDIENCE(QStringLiteral("profile store refresh(g:%1) 실패: %2").arg(groupCode, QString::fromUtf8(e.what())));
    }
    co_return korv::Unit();
}

QCoro::Task<void> AudienceProfileStore::refreshIfLoaded(QString groupCode) {
    if (!isLoaded(groupCode)) co_return;
    co_await refresh(groupCode);
}

QCoro::Task<void> AudienceProfileStore::refreshLoaded(QString groupCode) {
    if (!isLoaded(groupCode)) co_return;
    qaivDebugAUDIENCE(QStringLiteral("profile store refreshLoaded(resume) → 1개 그룹"));
    co_await refresh(groupCode);
}

void AudienceProfileStore::ensureLoaded(const QString& groupCode) {
    if (groupCode.isEmpty() || _notMember.contains(groupCode) || isLoaded(groupCode) || _inFlight.contains(groupCode)) return;
    const korv::TimePoint now = korv::nowMicros();
    const auto last = _lastEnsure.constFind(groupCode);
    if (last != _lastEnsure.cend() && now - *last < std::chrono::seconds(30)) return;
    _lastEnsure.insert(groupCode, now);
    korv::runDetached(refresh(groupCode), "audience profiles");
}

void AudienceProfileStore::clear() {
    ++_generation;
    _groups.clear();
    _inFlight.clear();
    _followUps.clear();
    _pendingFull.clear();
    _notMember.clear();
    _lastEnsure.clear();
    notify();
}

AudienceProfileStore::ListenerId AudienceProfileStore::addListener(Listener listener) {
    const ListenerId id = _nextListener++;
    _listeners.emplace_back(id, std::move(listener));
    return id;
}

void AudienceProfileStore::removeListener(ListenerId id) {
    for (auto it = _listeners.begin(); it != _listeners.end(); ++it) {
        if (it->first == id) {
            _listeners.erase(it);
            return;
        }
    }
}

void AudienceProfileStore::notify() {
    // A copy: a callback may add or remove listeners.
    const auto listeners = _listeners;
    for (const auto& [id, listener] : listeners) {
        try {
            if (listener) listener();
        } catch (const std::exception& e) {
            qaivDebugAUDIENCE(QStringLiteral("profile store listener failed: ") + QString::fromUtf8(e.what()));
        }
    }
}

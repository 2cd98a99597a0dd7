#include "lib_data/chat_sync/tiered_fill.h"

#include <algorithm>
#include <memory>

#include "platform/async.h"

using korv::Json;

namespace {
constexpr auto kSevenDays = std::chrono::seconds(604800);
constexpr auto kFifteenDays = std::chrono::seconds(1296000);
constexpr auto kPause = std::chrono::seconds(60);
}  // namespace

QList<TieredFillTask> TieredFillPlan::pending() const {
    QList<TieredFillTask> out;
    for (const TieredFillTask& t : tasks) {
        if (!done.contains(t.room)) out << t;
    }
    return out;
}

Json TieredFillPlan::toJson() const {
    Json taskList = Json::array();
    for (const TieredFillTask& t : tasks) taskList.push_back(t.toJson());
    Json doneList = Json::array();
    // Plan order, so the stored text does not depend on hashing.
    for (const TieredFillTask& t : tasks) {
        if (done.contains(t.room) && !doneList.contains(t.room.toStdString())) doneList.push_back(t.room.toStdString());
    }
    for (const QString& r : done) {
        if (!doneList.contains(r.toStdString())) doneList.push_back(r.toStdString());
    }
    return Json{{"user", user.toStdString()}, {"db", db.toStdString()}, {"tasks", taskList}, {"done", doneList}};
}

std::optional<TieredFillPlan> TieredFillPlan::fromJson(const Json& j) {
    if (!j.is_object()) return std::nullopt;
    const auto user = j.find("user");
    const auto db = j.find("db");
    const auto tasks = j.find("tasks");
    const auto done = j.find("done");
    if (user == j.end() || db == j.end() || tasks == j.end() || done == j.end() || !user->is_string() ||
        !db->is_string() || !tasks->is_array() || !done->is_array()) {
        return std::nullopt;
    }
    TieredFillPlan plan;
    plan.user = QString::fromStdString(user->get<std::string>());
    plan.db = QString::fromStdString(db->get<std::string>());
    for (const Json& t : *tasks) {
        if (!t.is_array() || t.size() != 2 || !t[0].is_string() || !t[1].is_number_integer()) continue;
        plan.tasks << TieredFillTask{QString::fromStdString(t[0].get<std::string>()), t[1].get<int>()};
    }
    for (const Json& d : *done) {
        if (d.is_string()) plan.done.insert(QString::fromStdString(d.get<std::string>()));
    }
    return plan;
}

int tieredFillCountFor(std::optional<korv::TimePoint> lastActivity, korv::TimePoint now) {
    if (!lastActivity) return 0;
    const auto age = now - *lastActivity;
    if (age <= kSevenDays) return 20;  // a future time counts as recent
    if (age <= kFifteenDays) return 10;
    return 0;
}

QList<TieredFillTask> planTieredFill(const RoomActivity& activity, korv::TimePoint now) {
    QList<QPair<korv::TimePoint, TieredFillTask>> kept;
    for (const auto& [room, at] : activity) {
        const int count = tieredFillCountFor(at, now);
        if (count > 0) kept.append({*at, TieredFillTask{room, count}});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<TieredFillTask> tasks;
    for (const auto& k : kept) tasks << k.second;
    return tasks;
}

TieredFillRunner::TieredFillRunner(ChatSyncKeyValue& store, ScopeFn scope, FetchFn fetch,
                                   std::function<int()> parallelism, LogFn log)
    : _store(store),
      _scope(std::move(scope)),
      _fetch(std::move(fetch)),
      _parallelism(std::move(parallelism)),
      _log(std::move(log)) {}

QCoro::Task<void> TieredFillRunner::save(const TieredFillPlan& plan) {
    co_await _store.write(kLoginFillKey, QString::fromStdString(plan.toJson().dump()));
}

QCoro::Task<void> TieredFillRunner::createPlan(ChatSyncScope scope, RoomActivity activity) {
    TieredFillPlan plan;
    plan.user = scope.user;
    plan.db = scope.db;
    plan.tasks = planTieredFill(activity, korv::nowMicros());
    int within7 = 0;
    int within15 = 0;
    for (const TieredFillTask& t : plan.tasks) (t.count == 20 ? within7 : within15) += 1;
    co_await save(plan);
    _log(QStringLiteral("2차 채우기 계획 ") + QString::number(plan.tasks.size()) + QStringLiteral("방(7일 이내 ") +
         QString::number(within7) + QStringLiteral(" · 15일 이내 ") + QString::number(within15) + QLatin1Char(')'));
}

std::optional<TieredFillPlan> TieredFillRunner::planFor(const ChatSyncScope& scope) const {
    const std::optional<QString> text = _store.read(kLoginFillKey);
    if (!text || text->isEmpty()) return std::nullopt;
    const Json j = Json::parse(text->toStdString(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    auto plan = TieredFillPlan::fromJson(j);
    if (!plan || plan->user != scope.user || plan->db != scope.db) return std::nullopt;
    return plan;
}

QCoro::Task<void> TieredFillRunner::resume() {
    if (_running) co_return;
    const std::optional<ChatSyncScope> start = _scope();
    if (!start) co_return;
    if (_lastFailure && korv::nowMicros() - *_lastFailure < kPause) co_return;
    if (!planFor(*start)) co_return;
    _running = true;
    try {
        co_await runLoop(*start);
    } catch (...) {
        _running = false;
        throw;
    }
    _running = false;
}

QCoro::Task<void> TieredFillRunner::runLoop(ChatSyncScope start) {
    const auto sameScope = [this, start] {
        const std::optional<ChatSyncScope> now = _scope();
        return now && now->sameAs(start);
    };
    while (true) {
        if (!sameScope()) {
            _log(QStringLiteral("2차 채우기 중단 — 계정·로컬 데이터가 바뀜"));
            co_return;
        }
        std::optional<TieredFillPlan> plan = planFor(start);
        if (!plan) co_return;
        const QList<TieredFillTask> pending = plan->pending();
        if (pending.isEmpty()) {
            co_await _store.remove(kLoginFillKey);
            _log(QStringLiteral("2차 채우기 완료"));
            co_return;
        }
        const int n = std::clamp(_parallelism ? _parallelism() : 1, 1, static_cast<int>(pending.size()));
        // All fetches of a batch run at once; each result lands in its slot.
        auto results = std::make_shared<QList<bool>>(QList<bool>(n, false));
        QList<std::shared_ptr<korv::Completer<korv::Unit>>> running;
        for (int i = 0; i < n; ++i) {
            auto task = [](FetchFn fetch, TieredFillTask t, StillValid valid, std::shared_ptr<QList<bool>> out,
                           int slot) -> QCoro::Task<korv::Unit> {
                try {
                    (*out)[slot] = co_await fetch(t.room, t.count, valid);
                } catch (...) {
                    (*out)[slot] = false;
                }
                co_return korv::Unit{};
            };
            running << korv::startDetached(task(_fetch, pending[i], sameScope, results, i));
        }
        for (const auto& r : running) co_await r->wait();
        if (!sameScope()) {
            _log(QStringLiteral("2차 채우기 중단 — 계정·로컬 데이터가 바뀜(응답은 쓰지 않음)"));
            co_return;
        }
        plan = planFor(start);
        if (!plan) co_return;
        bool anyFailed = false;
        for (int i = 0; i < n; ++i) {
            if ((*results)[i]) {
                plan->done.insert(pending[i].room);
            } else {
                anyFailed = true;
            }
        }
        co_await save(*plan);
        if (anyFailed) {
            _lastFailure = korv::nowMicros();
            _log(QStringLiteral("2차 채우기 일시 중지 — 실패한 방이 있어 60초 뒤 이어 감 (남은 ") +
                 QString::number(plan->pending().size()) + QStringLiteral("방)"));
            co_return;
        }
    }
}

QCoro::Task<void> TieredFillRunner::markDone(ChatSyncScope scope, QString room) {
    std::optional<TieredFillPlan> plan = planFor(scope);
    if (!plan || plan->done.contains(room)) co_return;
    const bool named = std::any_of(plan->tasks.cbegin(), plan->tasks.cend(),
                                   [&](const TieredFillTask& t) { return t.room == room; });
    if (!named) co_return;
    plan->done.insert(room);
    co_await save(*plan);
}

QCoro::Task<void> TieredFillRunner::clear() {
    _lastFailure.reset();
    co_await _store.remove(kLoginFillKey);
}

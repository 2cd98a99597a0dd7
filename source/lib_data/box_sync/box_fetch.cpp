#include "lib_data/box_sync/box_fetch.h"

#include <vector>

#include "lib_data/box_sync/box_line_speed.h"
#include "library_statusManager/korv_interface_provider.h"

namespace korv::box_sync {

namespace {
qint64& epochValue() {
    static qint64 epoch = 0;
    return epoch;
}
std::vector<SignalPtr>& watchers() {
    static std::vector<SignalPtr> list;
    return list;
}
std::function<bool()>& flushProbe() {
    static std::function<bool()> probe;
    return probe;
}
}  // namespace

qint64 localDataEpoch() { return epochValue(); }

void bumpLocalDataEpoch() {
    ++epochValue();
    auto waiting = std::move(watchers());
    watchers().clear();
    for (const auto& w : waiting) w->complete(Unit{});
}

SignalPtr watchLocalDataEpochChange() {
    auto s = Signal::create();
    watchers().push_back(s);
    return s;
}

void unwatchLocalDataEpochChange(const SignalPtr& watcher) {
    auto& list = watchers();
    list.erase(std::remove(list.begin(), list.end(), watcher), list.end());
}

void setLogoutFlushProbe(std::function<bool()> probe) { flushProbe() = std::move(probe); }

bool logoutFlushRunning() {
    const auto& probe = flushProbe();
    return probe && probe();
}

bool boxFetchResultMayApply(const BoxSyncSession& session, qint64 epoch, bool logoutRunning, const QString& user) {
    if (logoutRunning) return false;
    return session.userCode == user && session.epoch == epoch;
}

QString nameOf(BoxFetchRequestKind kind) {
    switch (kind) {
        case BoxFetchRequestKind::sent: return QStringLiteral("sent");
        case BoxFetchRequestKind::public_: return QStringLiteral("public");
        case BoxFetchRequestKind::received: return QStringLiteral("received");
        case BoxFetchRequestKind::responses: return QStringLiteral("responses");
    }
    return QString();
}

BoxLineSpeedMeter& boxLineSpeedMeter() {
    static BoxLineSpeedMeter meter;
    return meter;
}

int BoxFetchActivity::start(BoxFetchRequestKind kind) {
    const int id = _next++;
    _inFlight[id] = Request{kind};
    boxLineSpeedMeter().requestStarted(meterKey(id));
    return id;
}

void BoxFetchActivity::progress(int id, qint64 receivedBytes, std::optional<qint64> expectedTotal,
                                std::optional<qint64> headerWaitMs, qint64 wireBytes) {
    auto it = _inFlight.find(id);
    if (it == _inFlight.end()) return;
    // The meter takes what arrived since the last report.
    BoxLineSpeedMeter& meter = boxLineSpeedMeter();
    if (headerWaitMs && !it->second.headerWaitMs) meter.noteHeaderWait(*headerWaitMs);
    meter.noteBytes(receivedBytes - it->second.receivedBytes, meterKey(id), wireBytes - it->second.wireBytes);
    it->second.receivedBytes = std::max(it->second.receivedBytes, receivedBytes);
    it->second.expectedTotal = expectedTotal;
    if (headerWaitMs && !it->second.headerWaitMs) it->second.headerWaitMs = headerWaitMs;
    it->second.wireBytes = wireBytes;
}

void BoxFetchActivity::end(int id) {
    auto it = _inFlight.find(id);
    if (it == _inFlight.end()) return;
    boxLineSpeedMeter().requestEnded(meterKey(id));
    _totals[it->second.kind] += it->second.receivedBytes;
    _inFlight.erase(it);
}

qint64 BoxFetchActivity::totalBytes(BoxFetchRequestKind kind) const {
    auto it = _totals.find(kind);
    return it == _totals.end() ? 0 : it->second;
}

std::optional<int> noteBoxFetchRequestStart(const TaskContext& context, BoxFetchRequestKind kind, bool perBoxResponses) {
    const auto token = context.get<BoxFetchToken>(kBoxFetchTokenKey);
    if (!token || !*token) return std::nullopt;
    if (perBoxResponses && !context.get<bool>(kOwnedResponsesKey).value_or(false)) return std::nullopt;
    return (*token)->start(kind);
}

void noteBoxFetchRequestProgress(const TaskContext& context, std::optional<int> id, qint64 receivedBytes,
                                 std::optional<qint64> expectedTotal, std::optional<qint64> headerWaitMs, qint64 wireBytes) {
    const auto token = context.get<BoxFetchToken>(kBoxFetchTokenKey);
    if (!id || !token || !*token) return;
    (*token)->progress(*id, receivedBytes, expectedTotal, headerWaitMs, wireBytes);
}

void noteBoxFetchRequestEnd(const TaskContext& context, std::optional<int> id) {
    const auto token = context.get<BoxFetchToken>(kBoxFetchTokenKey);
    if (!id || !token || !*token) return;
    (*token)->end(*id);
}

void noteBoxFetchFailure(const TaskContext& context, const QString& name) {
    const auto tally = context.get<BoxFetchTallyPtr>(kBoxFetchTallyKey);
    if (tally && *tally) (*tally)->failures << name;
}

void ensureBoxSyncStillValid(const TaskContext& context) {
    const auto scope = context.get<BoxSyncSession>(kBoxSyncScopeKey);
    if (!scope) return;
    const QString user = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    if (scope->userCode != user || scope->epoch != localDataEpoch()) {
        throw StaleBoxSyncError("stale box synchronisation scope");
    }
}

}  // namespace korv::box_sync

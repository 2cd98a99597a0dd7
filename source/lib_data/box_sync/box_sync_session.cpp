#include "lib_data/box_sync/box_sync_session.h"

#include "common/korv_wait.h"
#include "lib_data/http_helpers/request_context.h"
#include "lib_data/network_budget/network_budget.h"
#include "platform/net_errors.h"

QString boxSyncSessionText(const BoxSyncSession& session) {
    return QStringLiteral("BoxSyncSession(user=") + session.userCode + QStringLiteral(", epoch=") +
           QString::number(session.epoch) + QLatin1Char(')');
}

namespace {
QString staleText(const BoxSyncSession& session, const QString& usercode, qint64 epoch) {
    return QStringLiteral("StaleBoxSyncException(") + boxSyncSessionText(session) + QStringLiteral(" → now user=") +
           usercode + QStringLiteral(", epoch=") + QString::number(epoch) + QLatin1Char(')');
}
}  // namespace

StaleBoxSyncException::StaleBoxSyncException(BoxSyncSession s, QString user, qint64 e)
    : korv::box_sync::StaleBoxSyncError(staleText(s, user, e).toStdString()), session(std::move(s)),
      usercode(std::move(user)), epoch(e) {}

QString StaleBoxSyncException::toString() const { return staleText(session, usercode, epoch); }

std::optional<BoxSyncSession> currentBoxSyncSession(const korv::TaskContext& context) {
    return context.get<BoxSyncSession>(korv::box_sync::kBoxSyncScopeKey);
}

korv::TaskContext withBoxSyncSession(const korv::TaskContext& context, BoxSyncSession session) {
    return context.with(korv::box_sync::kBoxSyncScopeKey, std::move(session));
}

bool boxSyncMayWrite(const BoxSyncSession& session, qint64 epoch, const QString& usercode) {
    return session.userCode == usercode && session.epoch == epoch;
}

void ensureBoxSyncMayWrite(const korv::TaskContext& context, qint64 epoch, const QString& usercode) {
    const std::optional<BoxSyncSession> session = currentBoxSyncSession(context);
    if (!session || boxSyncMayWrite(*session, epoch, usercode)) return;
    throw StaleBoxSyncException(*session, usercode, epoch);
}

bool boxFetchAllowed(bool flushing, const QString& usercode) {
    return !flushing && !usercode.isEmpty() && usercode != QLatin1String("0");
}

std::optional<BoxSyncSession> boxFetchStartScope(const korv::TaskContext& context, qint64 epoch, bool flushing,
                                                 const QString& usercode) {
    if (!boxFetchAllowed(flushing, usercode)) return std::nullopt;
    const std::optional<BoxSyncSession> enclosing = currentBoxSyncSession(context);
    if (!enclosing) return BoxSyncSession{usercode, epoch};
    if (boxSyncMayWrite(*enclosing, epoch, usercode)) return enclosing;
    return std::nullopt;
}

QString boxPoolSingleFlightKey(bool automatic, qint64 epoch, const QString& groupCode, const QString& usercode) {
    const QString group =
        groupCode.isEmpty() || groupCode == QLatin1String("0") ? QStringLiteral("_all_") : groupCode;
    QString key = usercode + QLatin1Char('@') + QString::number(epoch) + QLatin1Char('/') + group;
    if (automatic) key += QStringLiteral("/automatic");
    return key;
}

korv::TaskContext asBoxChangeRefresh(const korv::TaskContext& context) {
    return context.with(kBoxChangeRefreshKey, true);
}

bool inBoxChangeRefresh(const korv::TaskContext& context) {
    return context.get<bool>(kBoxChangeRefreshKey).value_or(false);
}

namespace {
QCoro::Task<void> budgetRead(QString label, std::function<QCoro::Task<void>()> read) {
    std::function<QCoro::Task<void>(korv::TaskContext)> work = [read](korv::TaskContext) { return read(); };
    co_await NetworkBudget::instance().runBackground<void>(label, std::move(work));
}
}  // namespace

korv::TaskContext asAutomaticBoxRefresh(const korv::TaskContext& context) {
    const korv::box_sync::AutomaticReadGate gate = budgetRead;
    return asBoxChangeRefresh(context.with(korv::kBackgroundWorkKey, true))
        .with(korv::box_sync::kAutomaticReadGateKey, gate);
}

bool inAutomaticBoxRefresh(const korv::TaskContext& context) {
    const auto gate = context.get<korv::box_sync::AutomaticReadGate>(korv::box_sync::kAutomaticReadGateKey);
    return gate && *gate;
}

namespace {

QCoro::Task<korv::Unit> waitThenRun(std::function<void(const QString&)> onError, korv::SignalPtr pending,
                                    std::function<QCoro::Task<void>()> work) {
    // Awaited as a statement: g++ 12 mishandles a co_await inside an if condition.
    const bool timedOut = co_await korv::waitForSignalUpTo(pending, std::chrono::seconds(60));
    if (timedOut) {
        onError(QStringLiteral("timeout after 60s"));
    } else if (pending->hasError()) {
        onError(korv::errorText(std::get<2>(pending->result())));
    }
    try {
        co_await work();
    } catch (...) {
        onError(korv::errorText(std::current_exception()));
    }
    co_return korv::Unit{};
}

}  // namespace

korv::SignalPtr scheduleAfterPendingAllSync(std::function<void(const QString&)> onError, korv::SignalPtr pending,
                                            std::function<QCoro::Task<void>()> work) {
    if (!pending) return nullptr;
    return korv::startDetached(waitThenRun(std::move(onError), std::move(pending), std::move(work)));
}

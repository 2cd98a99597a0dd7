#include "lib_data/box_sync/box_sync_session.h"

#include "common/korv_wait.h"
#include "platform/net_errors.h"

QString BoxSyncSession::toString() const {
    return QStringLiteral("BoxSyncSession(user=") + usercode + QStringLiteral(", epoch=") + QString::number(epoch) +
           QLatin1Char(')');
}

namespace {
QString staleText(const BoxSyncSessionPtr& session, const QString& usercode, qint64 epoch) {
    return QStringLiteral("StaleBoxSyncException(") + (session ? session->toString() : QStringLiteral("null")) +
           QStringLiteral(" → now user=") + usercode + QStringLiteral(", epoch=") + QString::number(epoch) +
           QLatin1Char(')');
}
}  // namespace

StaleBoxSyncException::StaleBoxSyncException(BoxSyncSessionPtr s, QString user, qint64 e)
    : std::runtime_error(staleText(s, user, e).toStdString()), session(std::move(s)), usercode(std::move(user)),
      epoch(e) {}

QString StaleBoxSyncException::toString() const { return staleText(session, usercode, epoch); }

BoxSyncSessionPtr currentBoxSyncSession(const korv::TaskContext& context) {
    return context.get<BoxSyncSessionPtr>(kBoxSyncSessionKey).value_or(nullptr);
}

korv::TaskContext withBoxSyncSession(const korv::TaskContext& context, BoxSyncSessionPtr session) {
    return context.with(kBoxSyncSessionKey, std::move(session));
}

bool boxSyncMayWrite(const BoxSyncSession& session, qint64 epoch, const QString& usercode) {
    return session.usercode == usercode && session.epoch == epoch;
}

void ensureBoxSyncMayWrite(const korv::TaskContext& context, qint64 epoch, const QString& usercode) {
    const BoxSyncSessionPtr session = currentBoxSyncSession(context);
    if (!session || boxSyncMayWrite(*session, epoch, usercode)) return;
    throw StaleBoxSyncException(session, usercode, epoch);
}

bool boxFetchAllowed(bool flushing, const QString& usercode) {
    return !flushing && !usercode.isEmpty() && usercode != QLatin1String("0");
}

BoxSyncSessionPtr boxFetchStartScope(const korv::TaskContext& context, qint64 epoch, bool flushing,
                                     const QString& usercode) {
    if (!boxFetchAllowed(flushing, usercode)) return nullptr;
    const BoxSyncSessionPtr enclosing = currentBoxSyncSession(context);
    if (!enclosing) return std::make_shared<const BoxSyncSession>(BoxSyncSession{usercode, epoch});
    return boxSyncMayWrite(*enclosing, epoch, usercode) ? enclosing : nullptr;
}

bool boxFetchResultMayApply(const BoxSyncSession& session, qint64 epoch, bool flushing, const QString& usercode) {
    return !flushing && boxSyncMayWrite(session, epoch, usercode);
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

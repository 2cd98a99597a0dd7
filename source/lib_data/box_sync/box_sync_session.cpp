#include "lib_data/box_sync/box_sync_session.h"

#include "common/korv_clock.h"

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

QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QCoro::Task<void> waitThenRun(std::function<void(const QString&)> onError, korv::SignalPtr pending,
                              std::function<QCoro::Task<void>()> work, korv::SignalPtr done) {
    // The time-out completes a private signal; whichever comes first wakes us.
    auto wake = korv::Signal::create();
    bool timedOut = false;
    const korv::TimerId timer = korv::Clock::instance().schedule(std::chrono::seconds(60), nullptr, [&timedOut, wake] {
        timedOut = true;
        wake->complete(korv::Unit{});
    });
    pending->onComplete([wake](const korv::Signal::Result&) { wake->complete(korv::Unit{}); });
    co_await wake->wait();
    korv::Clock::instance().cancel(timer);
    if (timedOut) {
        onError(QStringLiteral("timeout after 60s"));
    } else if (pending->hasError()) {
        onError(errorText(std::get<2>(pending->result())));
    }
    try {
        co_await work();
    } catch (...) {
        onError(errorText(std::current_exception()));
    }
    done->complete(korv::Unit{});
}

}  // namespace

korv::SignalPtr scheduleAfterPendingAllSync(std::function<void(const QString&)> onError, korv::SignalPtr pending,
                                            std::function<QCoro::Task<void>()> work) {
    if (!pending) return nullptr;
    auto done = korv::Signal::create();
    waitThenRun(std::move(onError), std::move(pending), std::move(work), done);
    return done;
}

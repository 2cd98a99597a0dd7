#pragma once
// Repeats an operation that failed in transit, after a growing pause, within
// a number of attempts and an optional time budget. Only for requests whose
// repeat the server tolerates (chat sends carry a client message id).
#include <exception>
#include <functional>
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"

namespace korv {

bool isTransportFailure(const std::exception_ptr& error);

using RetrySleep = std::function<QCoro::Task<void>(Micros)>;
QCoro::Task<void> _realSleep(Micros duration);

struct TransportRetryOptions {
    int maxAttempts = 2;
    RetrySleep sleep;                 // default: _realSleep
    std::optional<Micros> totalBudget;
};

namespace retry_detail {
QString errorForLog(const std::exception_ptr& error);
qint64 msSince(SteadyPoint start);
}  // namespace retry_detail

template <class T>
QCoro::Task<T> withTransportRetry(std::function<QCoro::Task<T>()> attempt, QString label,
                                  std::function<void(const QString&)> log, TransportRetryOptions options = {},
                                  std::function<bool(const T&)> retryOnResult = {}) {
    const int maxAttempts = std::max(1, options.maxAttempts);
    const RetrySleep sleep = options.sleep ? options.sleep : RetrySleep(_realSleep);
    const SteadyPoint start = steadyNow();
    auto budgetSpent = [&] { return options.totalBudget && steadyNow() - start >= *options.totalBudget; };
    Micros pause{1'000'000};
    for (int i = 1;; ++i) {
        const bool last = i >= maxAttempts;
        std::optional<T> result;
        std::exception_ptr error;
        try {
            result.emplace(co_await attempt());
        } catch (...) {
            error = std::current_exception();
        }
        const qint64 pauseMs = std::chrono::duration_cast<std::chrono::milliseconds>(pause).count();
        if (error) {
            if (last || !isTransportFailure(error)) std::rethrow_exception(error);
            if (budgetSpent()) {
                log(QStringLiteral("[재시도] ") + label + QStringLiteral(" 전송 실패(") + retry_detail::errorForLog(error) +
                    QStringLiteral(") — 이미 ") + QString::number(retry_detail::msSince(start)) +
                    QStringLiteral("ms 썼으므로 재시도 않음"));
                std::rethrow_exception(error);
            }
            log(QStringLiteral("[재시도] ") + label + QLatin1Char(' ') + QString::number(i) + QLatin1Char('/') +
                QString::number(maxAttempts) + QStringLiteral(" 전송 실패(") + retry_detail::errorForLog(error) +
                QStringLiteral(") → ") + QString::number(pauseMs) + QStringLiteral("ms 뒤 같은 요청 재시도"));
        } else {
            if (last || !retryOnResult || !retryOnResult(*result)) co_return std::move(*result);
            if (budgetSpent()) {
                log(QStringLiteral("[재시도] ") + label + QStringLiteral(" 전송 실패(합성 응답) — 이미 ") +
                    QString::number(retry_detail::msSince(start)) + QStringLiteral("ms 썼으므로 재시도 않음"));
                co_return std::move(*result);
            }
            log(QStringLiteral("[재시도] ") + label + QLatin1Char(' ') + QString::number(i) + QLatin1Char('/') +
                QString::number(maxAttempts) + QStringLiteral(" 전송 실패(합성 응답) → ") + QString::number(pauseMs) +
                QStringLiteral("ms 뒤 같은 요청 재시도"));
        }
        co_await sleep(pause);
        pause *= 2;
    }
}

}  // namespace korv

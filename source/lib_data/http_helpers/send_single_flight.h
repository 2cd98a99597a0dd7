#pragma once
// Keyed chat sends. A message with a client message id may be posted more than
// once without being stored twice, so its send is shared (one upload per key
// at a time), retried, bounded in how long the caller waits, and a large body
// is cut off at a deadline. Cuts are counted per key, and the next try of the
// same message waits longer.
#include <functional>
#include <list>
#include <memory>
#include <optional>

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "lib_data/http_helpers/keyed_single_flight.h"
#include "lib_data/http_helpers/transport_retry.h"
#include "platform/async.h"
#include "platform/http_types.h"
#include "platform/net_errors.h"

namespace korv {

class HttpClientWithTimeout;

// How many sends of each key were cut by their deadline; the most recently cut
// keys last, at most 200 keys.
class ChatSendDeadlineCuts {
public:
    static constexpr int kMaxKeys = 200;
    int cutsFor(const QString& key) const;
    void recordCut(const QString& key);
    void clear(const QString& key);
    int length() const { return static_cast<int>(_cuts.size()); }
    QStringList keys() const;

private:
    std::list<std::pair<QString, int>> _cuts;
};

inline constexpr qint64 kSmallChatBody = 8192;
// 5 s up to 8 KiB, then one more second per started 4 KiB (at most 60 s),
// doubled per earlier cut and capped at 240 s.
Micros chatSendPatience(qint64 bodyBytes, int cuts);
// The request client's limit for one upload: patience + 5 s, at least 30 s.
Micros clientBudgetFor(Micros patience);

// Sends once: takes an abort trigger (or none) and the client budget.
template <class R>
using ChatSendFn = std::function<QCoro::Task<R>(SignalPtr abortTrigger, Micros clientBudget)>;

// Runs op with an abort trigger and waits at most the deadline; when it passes
// the trigger fires (aborting the request) and a time-out error is raised.
template <class T>
QCoro::Task<T> runWithSendDeadline(std::function<QCoro::Task<T>(SignalPtr)> op, Micros deadline) {
    auto trigger = Signal::create();
    // Kept until the operation ends, which may be after the deadline.
    auto keep = std::make_shared<std::function<QCoro::Task<T>(SignalPtr)>>(std::move(op));
    auto running = startDetached((*keep)(trigger));
    auto out = Completer<T>::create();
    running->onComplete([out, keep](const typename Completer<T>::Result& r) {
        if (r.index() == 1) {
            out->complete(std::get<1>(r));
        } else {
            out->fail(std::get<2>(r));
        }
    });
    const TimerId timer = Clock::instance().schedule(deadline, nullptr, [out, trigger, deadline] {
        if (out->isCompleted()) return;
        // The caller's error first: aborting may settle the send at once with an answer.
        out->fail(std::make_exception_ptr(TimeoutException(QStringLiteral("chat send deadline"), deadline)));
        if (!trigger->isCompleted()) trigger->complete(Unit{});
    });
    out->onComplete([timer](const auto&) { Clock::instance().cancel(timer); });
    co_return co_await out->wait();
}

namespace send_detail {
// The flight's outcome, or a time-out error once the limit passes (the flight goes on).
template <class T>
QCoro::Task<T> waitAtMost(std::shared_ptr<Completer<T>> flight, Micros limit) {
    auto out = Completer<T>::create();
    flight->onComplete([out](const typename Completer<T>::Result& r) {
        if (r.index() == 1) {
            out->complete(std::get<1>(r));
        } else {
            out->fail(std::get<2>(r));
        }
    });
    const TimerId timer = Clock::instance().schedule(limit, nullptr, [out, limit] {
        out->fail(std::make_exception_ptr(TimeoutException(QStringLiteral("Future not completed"), limit)));
    });
    out->onComplete([timer](const auto&) { Clock::instance().cancel(timer); });
    co_return co_await out->wait();
}
QString seconds(Micros d);
}  // namespace send_detail

template <class R>
struct KeyedChatSend {
    qint64 bodyBytes = 0;
    ChatSendDeadlineCuts* cuts = nullptr;
    KeyedSingleFlight<R>* flights = nullptr;
    std::function<bool(const R&)> isSyntheticFailure;
    QString key;
    std::function<void(const QString&)> log;
    ChatSendFn<R> send;
    RetrySleep sleep;  // none: the real sleep
};

template <class R>
QCoro::Task<R> runKeyedChatSend(KeyedChatSend<R> a) {
    const QString key = a.key;
    const int cutCount = a.cuts->cutsFor(key);
    const Micros patience = chatSendPatience(a.bodyBytes, cutCount);
    if (cutCount > 0) {
        a.log(QStringLiteral("[전송 단일 비행] key=") + key + QStringLiteral(" 앞서 기한에 ") + QString::number(cutCount) +
              QStringLiteral("번 끊김 → 대기 상한 ") + send_detail::seconds(patience) + QStringLiteral("초로 늘림"));
    }
    const bool large = a.bodyBytes > kSmallChatBody;
    const Micros fiveSeconds = std::chrono::seconds(5);
    std::optional<Micros> budget;
    if (large) {
        budget = std::min(patience, fiveSeconds);
    } else if (patience > fiveSeconds) {
        budget = fiveSeconds;
    }

    struct Tracking {
        std::shared_ptr<Completer<R>> tracked;
        std::optional<R> delivered;
    };
    auto st = std::make_shared<Tracking>();

    auto upload = [a, large, patience]() -> QCoro::Task<R> {
        if (!large) co_return co_await a.send(nullptr, clientBudgetFor(patience));
        const Micros deadline = chatSendPatience(a.bodyBytes, a.cuts->cutsFor(a.key));
        auto send = a.send;
        // Named, never a temporary inside co_await: GCC 12 destroys such lambdas twice.
        std::function<QCoro::Task<R>(SignalPtr)> sendWithTrigger = [send, deadline](SignalPtr trigger) {
            return send(trigger, clientBudgetFor(deadline));
        };
        try {
            co_return co_await runWithSendDeadline<R>(sendWithTrigger, deadline);
        } catch (const TimeoutException&) {
            // Counted before the error leaves, so a later send of the key waits longer.
            a.cuts->recordCut(a.key);
            throw;
        }
    };
    auto startOrJoin = [a, st, upload]() {
        auto flight = a.flights->start(a.key, upload);
        if (flight == st->tracked) return flight;
        st->tracked = flight;
        st->delivered.reset();
        std::weak_ptr<Completer<R>> weak = flight;
        flight->onComplete([st, weak](const typename Completer<R>::Result& r) {
            if (r.index() == 1 && st->tracked == weak.lock()) st->delivered = std::get<1>(r);
        });
        return flight;
    };
    auto attempt = [a, st, startOrJoin, large, patience]() -> QCoro::Task<R> {
        if (st->delivered && !a.isSyntheticFailure(*st->delivered)) {
            a.log(QStringLiteral("[전송 단일 비행] key=") + a.key +
                  QStringLiteral(" 재시도 대기 중 앞선 업로드가 응답을 받음 → 그 응답 사용"));
            R delivered = *st->delivered;  // a copy: co_return moves lvalues
            co_return delivered;
        }
        auto flight = startOrJoin();
        if (!large) co_return co_await send_detail::waitAtMost<R>(flight, patience);
        co_return co_await flight->wait();
    };
    TransportRetryOptions options;
    options.maxAttempts = 2;
    options.totalBudget = budget;
    options.sleep = a.sleep;
    R result = co_await withTransportRetry<R>(attempt, QStringLiteral("setChatOnly"), a.log, options,
                                              a.isSyntheticFailure);
    if (!a.isSyntheticFailure(result)) a.cuts->clear(key);
    co_return result;
}

// The send of a chat form: an abortable POST of the form fields
// (x-www-form-urlencoded) through the request client, keyed by its client
// message id when it has one.
ChatSendFn<http::ResponsePtr> chatSendFormUpload(std::shared_ptr<HttpClientWithTimeout> client, QUrl url,
                                                 QList<QPair<QString, QString>> fields);
QByteArray encodeForm(const QList<QPair<QString, QString>>& fields);

}  // namespace korv

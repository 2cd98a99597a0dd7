#pragma once
// A room's last-read reports go out at most once per quiet period: 2 s after
// the last report, but never later than 8 s after the first one of a batch.
// Every caller of a batch gets the result of its one send.
#include <functional>
#include <map>
#include <memory>

#include <QString>
#include <qcoro/qcorotask.h>

#include "common/debug_log.h"
#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "platform/async.h"

namespace korv {

// T: what one send answers, handed to every caller of its batch.
template <class T = Json>
class LastReadCoalescer {
public:
    using Send = std::function<QCoro::Task<T>(QString room, QString lastRead, QString description)>;

    explicit LastReadCoalescer(Send send, Micros quiet = std::chrono::seconds(2),
                               Micros extensionLimit = std::chrono::seconds(6))
        : _send(std::move(send)), _quiet(quiet), _extensionLimit(extensionLimit) {}
    ~LastReadCoalescer() {
        for (auto& [room, p] : _pending) Clock::instance().cancel(p->timer);
    }

    QCoro::Task<T> submit(QString room, QString lastRead, QString description) {
        auto it = _pending.find(room);
        if (it == _pending.end()) {
            auto p = std::make_shared<Pending>();
            p->lastRead = lastRead;
            p->description = description;
            p->deadline = steadyNow() + _extensionLimit;
            p->result = Completer<T>::create();
            _pending[room] = p;
            arm(room, p);
            auto result = p->result;
            co_return co_await result->wait();
        }
        auto p = it->second;
        ++p->count;
        bool ok1 = false, ok2 = false;
        const qint64 held = p->lastRead.toLongLong(&ok1);
        const qint64 incoming = lastRead.toLongLong(&ok2);
        if (!(ok1 && ok2 && held >= incoming)) {
            p->lastRead = lastRead;
            p->description = description;
        }
        if (!(steadyNow() > p->deadline)) arm(room, p);
        auto result = p->result;
        co_return co_await result->wait();
    }
    int pendingCount() const { return static_cast<int>(_pending.size()); }

private:
    struct Pending {
        QString lastRead;
        QString description;
        SteadyPoint deadline;
        TimerId timer = 0;
        std::shared_ptr<Completer<T>> result;
        int count = 1;
    };

    void arm(const QString& room, const std::shared_ptr<Pending>& pending) {
        if (pending->timer) Clock::instance().cancel(pending->timer);
        pending->timer = Clock::instance().schedule(_quiet, nullptr, [this, room] { flush(room); });
    }

    void flush(const QString& room) {
        auto it = _pending.find(room);
        if (it == _pending.end()) return;
        auto p = it->second;
        _pending.erase(it);
        p->timer = 0;
        qaivDebugBUDGET(QStringLiteral("읽음 커서 합치기 — room=") + room + QLatin1Char(' ') + QString::number(p->count) +
                        QStringLiteral("건 → 1건(lastRead=") + p->lastRead + QLatin1Char(')'));
        std::shared_ptr<Completer<T>> sent;
        try {
            sent = startDetached(_send(room, p->lastRead, p->description));
        } catch (...) {
            p->result->fail(std::current_exception());
            return;
        }
        sent->onComplete([p](const typename Completer<T>::Result& r) {
            if (r.index() == 1) {
                p->result->complete(std::get<1>(r));
            } else {
                p->result->fail(std::get<2>(r));
            }
        });
    }

    Send _send;
    Micros _quiet;
    Micros _extensionLimit;
    std::map<QString, std::shared_ptr<Pending>> _pending;
};

}  // namespace korv

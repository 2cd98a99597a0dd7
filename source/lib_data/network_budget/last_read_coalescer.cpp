#include "lib_data/network_budget/last_read_coalescer.h"

#include "common/debug_log.h"

namespace korv {

LastReadCoalescer::LastReadCoalescer(Send send, Micros quiet, Micros extensionLimit)
    : _send(std::move(send)), _quiet(quiet), _extensionLimit(extensionLimit) {}

LastReadCoalescer::~LastReadCoalescer() {
    for (auto& [room, p] : _pending) Clock::instance().cancel(p->timer);
}

void LastReadCoalescer::arm(const QString& room, const std::shared_ptr<Pending>& pending) {
    if (pending->timer) Clock::instance().cancel(pending->timer);
    pending->timer = Clock::instance().schedule(_quiet, nullptr, [this, room] { flush(room); });
}

QCoro::Task<Json> LastReadCoalescer::submit(QString room, QString lastRead, QString description) {
    auto it = _pending.find(room);
    if (it == _pending.end()) {
        auto p = std::make_shared<Pending>();
        p->lastRead = lastRead;
        p->description = description;
        p->deadline = steadyNow() + _extensionLimit;
        p->result = Completer<Json>::create();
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

void LastReadCoalescer::flush(const QString& room) {
    auto it = _pending.find(room);
    if (it == _pending.end()) return;
    auto p = it->second;
    _pending.erase(it);
    p->timer = 0;
    qaivDebugBUDGET(QStringLiteral("읽음 커서 합치기 — room=") + room + QLatin1Char(' ') + QString::number(p->count) +
                    QStringLiteral("건 → 1건(lastRead=") + p->lastRead + QLatin1Char(')'));
    std::shared_ptr<Completer<Json>> sent;
    try {
        sent = startDetached(_send(room, p->lastRead, p->description));
    } catch (...) {
        p->result->fail(std::current_exception());
        return;
    }
    sent->onComplete([p](const Completer<Json>::Result& r) {
        if (r.index() == 1) {
            p->result->complete(std::get<1>(r));
        } else {
            p->result->fail(std::get<2>(r));
        }
    });
}

}  // namespace korv

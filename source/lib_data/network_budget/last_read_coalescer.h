#pragma once
// A room's last-read reports go out at most once per quiet period: 2 s after
// the last report, but never later than 8 s after the first one of a batch.
// Every caller of a batch gets the result of its one send.
#include <functional>
#include <map>
#include <memory>

#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "platform/async.h"

namespace korv {

class LastReadCoalescer {
public:
    using Send = std::function<QCoro::Task<Json>(QString room, QString lastRead, QString description)>;

    explicit LastReadCoalescer(Send send, Micros quiet = std::chrono::seconds(2),
                               Micros extensionLimit = std::chrono::seconds(6));
    ~LastReadCoalescer();

    QCoro::Task<Json> submit(QString room, QString lastRead, QString description);
    int pendingCount() const { return static_cast<int>(_pending.size()); }

private:
    struct Pending {
        QString lastRead;
        QString description;
        SteadyPoint deadline;
        TimerId timer = 0;
        std::shared_ptr<Completer<Json>> result;
        int count = 1;
    };
    void arm(const QString& room, const std::shared_ptr<Pending>& pending);
    void flush(const QString& room);

    Send _send;
    Micros _quiet;
    Micros _extensionLimit;
    std::map<QString, std::shared_ptr<Pending>> _pending;
};

}  // namespace korv

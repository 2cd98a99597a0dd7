#pragma once
// One run per key at a time: callers of a key that is in flight share the
// running operation's outcome instead of starting another.
#include <functional>
#include <map>
#include <memory>

#include <QString>
#include <qcoro/qcorotask.h>

#include "platform/async.h"

namespace korv {

template <class T>
class KeyedSingleFlight {
public:
    using Flight = std::shared_ptr<Completer<T>>;
    using Operation = std::function<QCoro::Task<T>()>;

    // onJoin is called with the key whenever a caller joins a running flight.
    explicit KeyedSingleFlight(std::function<void(const QString&)> onJoin = {}) : _onJoin(std::move(onJoin)) {}

    // The flight of the key: the running one, or a new one running op. An
    // empty key always runs op on its own.
    Flight start(const QString& key, Operation op) {
        if (!key.isEmpty()) {
            auto it = _flights.find(key);
            if (it != _flights.end()) {
                if (_onJoin) _onJoin(key);
                return it->second;
            }
        }
        auto flight = Completer<T>::create();
        if (!key.isEmpty()) {
            _flights[key] = flight;
            // Removes the key only while the table still holds this flight.
            flight->onComplete([this, key, flight](const typename Completer<T>::Result&) {
                auto it = _flights.find(key);
                if (it != _flights.end() && it->second == flight) _flights.erase(it);
            });
        }
        // The operation object stays alive until its coroutine ends: a lambda
        // coroutine reads its captures through it.
        auto keep = std::make_shared<Operation>(std::move(op));
        auto result = startDetached((*keep)());
        result->onComplete([flight, keep](const typename Completer<T>::Result& r) {
            if (r.index() == 1) {
                flight->complete(std::get<1>(r));
            } else {
                flight->fail(std::get<2>(r));
            }
        });
        return flight;
    }

    QCoro::Task<T> run(const QString& key, Operation op) {
        auto flight = start(key, std::move(op));
        co_return co_await flight->wait();
    }

    bool isInFlight(const QString& key) const { return _flights.count(key) > 0; }

private:
    std::function<void(const QString&)> _onJoin;
    std::map<QString, Flight> _flights;
};

}  // namespace korv

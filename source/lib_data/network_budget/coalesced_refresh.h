#pragma once
// One refresh per key at a time, with at most one follow-up: callers that come
// while a refresh of their key runs share a single follow-up run, whose result
// is merged with the one it waited for.
#include <functional>
#include <memory>
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

#include "platform/async.h"

namespace korv {

template <class T>
class CoalescedRefresh {
public:
    using Flight = std::shared_ptr<Completer<T>>;
    using Action = std::function<QCoro::Task<T>(bool forceFull)>;
    using Merge = std::function<T(const T& previous, const T& next, bool forceFull)>;

    explicit CoalescedRefresh(Merge merge) : _merge(std::move(merge)) {}

    QCoro::Task<T> run(QString key, Action action, bool forceFull = false) {
        auto flight = start(key, std::move(action), forceFull);
        co_return co_await flight->wait();
    }

    Flight start(const QString& key, Action action, bool forceFull) {
        if (_current && _currentKey != key) return launch(action, forceFull);
        if (_followUp && _followUpKey == key) {
            if (forceFull) _followUpForceFull = true;
            return _followUp;
        }
        if (!_current) return startRun(key, action, forceFull);
        if (forceFull) _followUpForceFull = true;
        auto followUp = Completer<T>::create();
        _followUp = followUp;
        _followUpKey = key;
        auto waitedFor = _current;
        waitedFor->onComplete([this, followUp, key, action](const typename Completer<T>::Result& previous) {
            if (_followUp == followUp) _followUp.reset();
            const bool flag = _followUpForceFull;
            _followUpForceFull = false;
            std::optional<T> before;
            if (previous.index() == 1) before = std::get<1>(previous);
            auto run = startRun(key, action, flag);
            run->onComplete([this, followUp, before, flag](const typename Completer<T>::Result& r) {
                if (r.index() != 1) {
                    followUp->fail(std::get<2>(r));
                } else if (before) {
                    followUp->complete(_merge(*before, std::get<1>(r), flag));
                } else {
                    followUp->complete(std::get<1>(r));
                }
            });
        });
        return followUp;
    }

    bool isRunning() const { return static_cast<bool>(_current); }
    bool hasFollowUp() const { return static_cast<bool>(_followUp); }

private:
    static Flight launch(const Action& action, bool forceFull) {
        try {
            // The action object stays alive until its coroutine ends.
            auto keep = std::make_shared<Action>(action);
            auto flight = startDetached((*keep)(forceFull));
            flight->onComplete([keep](const typename Completer<T>::Result&) {});
            return flight;
        } catch (...) {
            auto failed = Completer<T>::create();
            failed->fail(std::current_exception());
            return failed;
        }
    }
    Flight startRun(const QString& key, const Action& action, bool forceFull) {
        auto flight = launch(action, forceFull);
        if (flight->isCompleted()) return flight;
        _current = flight;
        _currentKey = key;
        flight->onComplete([this, flight](const typename Completer<T>::Result&) {
            if (_current == flight) _current.reset();
        });
        return flight;
    }

    Merge _merge;
    Flight _current;
    QString _currentKey;
    Flight _followUp;
    QString _followUpKey;
    bool _followUpForceFull = false;
};

}  // namespace korv

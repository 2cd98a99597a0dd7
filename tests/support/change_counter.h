#pragma once
// Counts the emissions of one signal while it lives.
#include <QObject>

namespace korvtest {

class ChangeCounter {
public:
    template <class Sender, class Signal>
    ChangeCounter(Sender* sender, Signal signal) {
        QObject::connect(sender, signal, &_receiver, [this] { ++_count; });
    }
    int count() const { return _count; }

private:
    QObject _receiver;
    int _count = 0;
};

}  // namespace korvtest

#pragma once
// The process-wide local-data epoch: raised when the local data is flushed
// (logout, account switch). Work that captured an older value must not write.
#include <QtGlobal>

#include "platform/async.h"

qint64 localDataEpoch();
// Adds one and completes every watcher registered before the call.
void bumpLocalDataEpoch();
// A signal completed by the next bump.
korv::SignalPtr watchLocalDataEpochChange();
// Stops watching; the signal then never completes. Unknown signals are ignored.
void unwatchLocalDataEpochChange(const korv::SignalPtr& signal);

// The epoch a piece of work started under. After every wait, stale() tells
// whether a flush ran meanwhile: then the work writes and announces nothing.
class LocalDataFence {
public:
    LocalDataFence() : _epoch(localDataEpoch()) {}
    explicit LocalDataFence(qint64 epoch) : _epoch(epoch) {}
    qint64 epoch() const { return _epoch; }
    bool stale() const { return localDataEpoch() != _epoch; }

private:
    qint64 _epoch;
};

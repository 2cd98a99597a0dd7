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

#include "lib_data/box_sync/local_data_epoch.h"

#include "lib_data/box_sync/box_fetch.h"

// One epoch for the whole process: the box client's.
qint64 localDataEpoch() { return korv::box_sync::localDataEpoch(); }
void bumpLocalDataEpoch() { korv::box_sync::bumpLocalDataEpoch(); }
korv::SignalPtr watchLocalDataEpochChange() { return korv::box_sync::watchLocalDataEpochChange(); }
void unwatchLocalDataEpochChange(const korv::SignalPtr& signal) { korv::box_sync::unwatchLocalDataEpochChange(signal); }

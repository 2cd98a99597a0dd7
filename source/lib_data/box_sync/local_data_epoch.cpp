#include "lib_data/box_sync/local_data_epoch.h"

#include <vector>

namespace {
qint64 g_epoch = 0;

std::vector<korv::SignalPtr>& watchers() {
    static std::vector<korv::SignalPtr> w;
    return w;
}
}  // namespace

qint64 localDataEpoch() { return g_epoch; }

void bumpLocalDataEpoch() {
    ++g_epoch;
    if (watchers().empty()) return;
    // Taken out first: a watcher registered while these complete waits for the next bump.
    std::vector<korv::SignalPtr> due;
    due.swap(watchers());
    for (const auto& s : due) {
        if (!s->isCompleted()) s->complete(korv::Unit{});
    }
}

korv::SignalPtr watchLocalDataEpochChange() {
    auto s = korv::Signal::create();
    watchers().push_back(s);
    return s;
}

void unwatchLocalDataEpochChange(const korv::SignalPtr& signal) {
    auto& w = watchers();
    for (auto it = w.begin(); it != w.end(); ++it) {
        if (*it == signal) {
            w.erase(it);
            return;
        }
    }
}

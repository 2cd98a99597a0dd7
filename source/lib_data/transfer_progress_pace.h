#pragma once
// How often a transfer reports its progress: at most once per 1% of the total
// or per 100 ms, whichever is rarer (per 100 ms alone when the total is not
// known). The first report and the end are always reported; between them a
// listener (a progress bar, a snack) sees at most about a hundred.
#include <optional>

#include <QtGlobal>

#include "common/korv_clock.h"

namespace transfer_helper {

class TransferProgressPace {
public:
    static constexpr korv::Micros kInterval{100'000};

    // Whether a report of count bytes is due now; a due report counts as made.
    // end: the transfer is over, so only a count already reported is skipped.
    bool due(qint64 count, std::optional<qint64> total, bool end = false) {
        const korv::SteadyPoint now = korv::steadyNow();
        if (_last && count == *_last) return false;
        if (_last && !end) {
            if (now - _lastAt < kInterval) return false;
            if (total && *total > 0 && (count - *_last) * 100 < *total) return false;
        }
        _last = count;
        _lastAt = now;
        return true;
    }

private:
    std::optional<qint64> _last;
    korv::SteadyPoint _lastAt{};
};

}  // namespace transfer_helper

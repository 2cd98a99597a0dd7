#include "lib_data/box_sync/response_cancellation_ledger.h"

#include "lib_data/box_sync/box_fetch.h"

namespace korv::box_sync {

namespace {
QString keyOf(const QString& box, const QString& group, const QString& response) {
    return box + QLatin1Char('\x1f') + group + QLatin1Char('\x1f') + response;
}
}  // namespace

ResponseCancellationLedger& ResponseCancellationLedger::instance() {
    static ResponseCancellationLedger ledger;
    return ledger;
}

void ResponseCancellationLedger::bind() {
    if (_epoch == localDataEpoch()) return;
    _epoch = localDataEpoch();
    _cancelled.clear();
}

bool ResponseCancellationLedger::contains(const QString& boxCode, const QString& groupCode, const QString& responseCode) {
    bind();
    return _cancelled.contains(keyOf(boxCode, groupCode, responseCode));
}

bool ResponseCancellationLedger::recordCancellation(const QString& boxCode, const QString& groupCode,
                                                    const QString& responseCode, const QString&) {
    bind();
    const QString key = keyOf(boxCode, groupCode, responseCode);
    if (_cancelled.contains(key)) return false;
    _cancelled.insert(key);
    return true;
}

}  // namespace korv::box_sync

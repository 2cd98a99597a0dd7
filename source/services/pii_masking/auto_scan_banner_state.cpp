#include "services/pii_masking/auto_scan_banner_state.h"

AutoScanBannerStateNotifier& AutoScanBannerStateNotifier::instance() {
    static AutoScanBannerStateNotifier notifier;
    return notifier;
}

void AutoScanBannerStateNotifier::setValue(const AutoScanBannerState& state) {
    if (state == _value) return;
    _value = state;
    Q_EMIT changed();
}

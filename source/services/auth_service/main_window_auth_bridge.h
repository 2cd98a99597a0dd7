#pragma once
// A sub-window's way to the main window's access token: it asks the main
// window over the multi-window channel and keeps the answer for a short time.
// Sub-windows never exchange refresh tokens themselves.
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"

class MainWindowAuthBridge {
public:
    // Never raises: a failed call answers the last cached token, however old.
    static QCoro::Task<std::optional<QString>> getToken();
    // Forgets the cached answer (a 401 in this sub-window).
    static void clearCache();

    static std::optional<QString> _cachedToken;
    static std::optional<korv::TimePoint> _cachedAt;
};

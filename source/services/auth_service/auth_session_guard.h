#pragma once
// What happens when the REST server answers 401, or a restored session turns
// out to have no tokens: first the refresh gate heals the session silently;
// only when the server has rejected the refresh token for good, or there is
// nothing to refresh, is the user told. A user with an account is then signed
// out and led to the launch screen; a user without one is advised to
// register an account. Acts only in the main window; a sub-window only drops
// its cached token so that its next request asks the main window again.
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"

class RootNavigator;

class AuthSessionGuard {
public:
    // Never raises. hadToken: the rejected request carried a bearer token.
    static QCoro::Task<void> handle401(bool hadToken, QString path);
    // Never raises. Called after a restored session got no token at all.
    static QCoro::Task<void> notifyTokenMissingAtBoot();
    // Never raises. A stored session came back at start-up: checks for a
    // usable token, and tells the user (after notifyTokenMissingAtBoot's
    // delay) when there is none and nothing to refresh it with.
    static QCoro::Task<void> bootTokenCheck(QString userCode);

    static QCoro::Task<void> _notifyAuthRequired(QString pathOrCause);
    static QCoro::Task<void> _performForcedRelogin();

    // Handed over by the entry point before the first screen.
    static RootNavigator* navigatorKey;
    static bool _showing;
    static std::optional<korv::TimePoint> _lastShownAt;
};

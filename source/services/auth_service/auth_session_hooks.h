#pragma once
// What the request client needs of the token store, the main-window token
// bridge and the auth-session guard: the access token for a request and the
// hand-off of a 401. The instance starts with the session's own functions;
// tests of the transport replace them (an empty hook: no token, 401 ignored).
#include <functional>
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

namespace korv {

struct AuthSessionHooks {
    using TokenFn = std::function<QCoro::Task<std::optional<QString>>()>;

    // Main window: the valid access token, refreshed when due.
    TokenFn getValidAccessToken;
    // Any window: the stored token without refreshing.
    TokenFn peekAccessToken;
    // Sub-window: the main window's current token.
    TokenFn mainWindowToken;
    // A 401 from the REST server: whether a token was attached, the request path.
    std::function<QCoro::Task<void>(bool injected, QString path)> handle401;

    static AuthSessionHooks& instance();
    // The token store, the main-window bridge and the auth-session guard.
    static AuthSessionHooks sessionDefaults();
};

}  // namespace korv

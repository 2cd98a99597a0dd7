#pragma once
// What the request client needs of the token store, the main-window token
// bridge and the auth-session guard: the access token for a request and the
// hand-off of a 401. The program installs the session's own functions
// (authSessionDefaults(), services/auth_service/auth_session_defaults.h);
// until then, and in tests that leave a hook empty, a request goes without a
// token and a 401 is not handed on.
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
};

}  // namespace korv

#include "services/auth_service/auth_session_defaults.h"

#include "services/auth_service/auth_session_guard.h"
#include "services/auth_service/main_window_auth_bridge.h"
#include "services/auth_service/token_store.h"

namespace korv {

AuthSessionHooks authSessionDefaults() {
    AuthSessionHooks hooks;
    hooks.getValidAccessToken = [] { return TokenStore::instance().getValidAccessToken(); };
    hooks.peekAccessToken = [] { return TokenStore::instance().peekAccessToken(); };
    hooks.mainWindowToken = [] { return MainWindowAuthBridge::getToken(); };
    hooks.handle401 = [](bool injected, QString path) { return AuthSessionGuard::handle401(injected, path); };
    return hooks;
}

}  // namespace korv

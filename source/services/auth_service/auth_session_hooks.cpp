#include "services/auth_service/auth_session_hooks.h"

namespace korv {

AuthSessionHooks& AuthSessionHooks::instance() {
    static AuthSessionHooks hooks;
    return hooks;
}

}  // namespace korv

#include "lib_data/http_helpers/auth_session_hooks.h"

namespace korv {

AuthSessionHooks& AuthSessionHooks::instance() {
    static AuthSessionHooks hooks;
    return hooks;
}

}  // namespace korv

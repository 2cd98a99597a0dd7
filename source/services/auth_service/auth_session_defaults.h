#pragma once
// The session's own answers to the request client's hooks: the token store,
// the main-window token bridge and the auth-session guard.
#include "lib_data/http_helpers/auth_session_hooks.h"

namespace korv {
AuthSessionHooks authSessionDefaults();
}  // namespace korv

#include "library_statusManager/korv_auth_provider.h"

KorvAuthProvider* KorvAuthProvider::_singleton = nullptr;

KorvAuthProvider& KorvAuthProvider::instance() {
    if (!_singleton) _singleton = _internal();
    return *_singleton;
}

KorvAuthProvider* KorvAuthProvider::_internal() { return new KorvAuthProvider(); }

void KorvAuthProvider::setLoginState(bool value) {
    _loginState = value;
    Q_EMIT changed();
}

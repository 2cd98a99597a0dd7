#pragma once
// The login state the root screen watches to choose between the home and
// the welcome screen. Set only through the session's login-state setter.
#include <QObject>

class KorvAuthProvider : public QObject {
    Q_OBJECT
public:
    static KorvAuthProvider& instance();

    bool loginState() const { return _loginState; }
    // Stores the value and notifies.
    void setLoginState(bool value);

Q_SIGNALS:
    void changed();

private:
    KorvAuthProvider() = default;
    static KorvAuthProvider* _internal();
    static KorvAuthProvider* _singleton;
    bool _loginState = false;
};

inline KorvAuthProvider& KORV_LOGIN_INTERFACE() { return KorvAuthProvider::instance(); }

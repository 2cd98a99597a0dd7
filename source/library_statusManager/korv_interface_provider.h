#pragma once
// Session state of this window: the signed-in user, the preference store
// handle and the window kind. Grows with the session core.
#include <memory>

#include <QObject>
#include <qcoro/qcorotask.h>

#include "models/user.h"

namespace korv {
class PreferenceStore;
}

class KORV_INTERFACE_PROVIDER : public QObject {
    Q_OBJECT
public:
    static KORV_INTERFACE_PROVIDER& instance();

    // The loaded preference store; nullptr until loaded.
    korv::PreferenceStore* preferenceStore() const { return _preferences.get(); }
    // Loads the platform store from its default place (failures leave none).
    void loadPreferenceStore();
    // Installs a store (tests pass their own, or nullptr for "not loaded").
    void setPreferenceStore(std::unique_ptr<korv::PreferenceStore> store);

    // Starts the start-up clock and loads the preference store.
    QCoro::Task<void> initialize();

    const User& loginUserInfo() const { return *_loginUser; }
    void setLoginUserInfo(const User& user);

    bool isSubWindow() const { return _isSubWindow; }
    void setSubWindow(bool on) { _isSubWindow = on; }

Q_SIGNALS:
    void changed();

private:
    KORV_INTERFACE_PROVIDER();
    std::unique_ptr<korv::PreferenceStore> _preferences;
    std::shared_ptr<User> _loginUser;
    bool _isSubWindow = false;
};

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

    // Set by a schema upgrade that asks for a storage reset; the cold start
    // performs the reset and clears it.
    bool needsStorageUpgrade() const { return _needsStorageUpgrade; }
    void setNeedsStorageUpgrade(bool on) { _needsStorageUpgrade = on; }
    // True while the cold start performs a requested storage reset.
    bool isStorageUpgrading() const { return _isStorageUpgrading; }
    void setStorageUpgrading(bool on);
    // True while the launch overlay is shown.
    bool isLaunchOverlayVisible() const { return _launchOverlayVisible; }
    void setLaunchOverlayVisible(bool on) { _launchOverlayVisible = on; }

    // Progress text of the processing overlay. The text is taken (and
    // listeners notified) when notifyFlag is set or an overlay is up.
    void setProcessingLabel(const QString& message, bool notifyFlag = true, const QString& tag = QString());
    QString processingLabel() const { return _processingLabel; }
    QString processingTag() const { return _processingTag; }

Q_SIGNALS:
    void changed();

private:
    KORV_INTERFACE_PROVIDER();
    std::unique_ptr<korv::PreferenceStore> _preferences;
    std::shared_ptr<User> _loginUser;
    bool _isSubWindow = false;
    bool _needsStorageUpgrade = false;
    bool _isStorageUpgrading = false;
    bool _launchOverlayVisible = false;
    QString _processingLabel;
    QString _processingTag;
};

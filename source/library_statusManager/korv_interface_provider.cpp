#include "library_statusManager/korv_interface_provider.h"

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "platform/preference_store.h"

KORV_INTERFACE_PROVIDER& KORV_INTERFACE_PROVIDER::instance() {
    static auto* provider = new KORV_INTERFACE_PROVIDER();
    return *provider;
}

KORV_INTERFACE_PROVIDER::KORV_INTERFACE_PROVIDER() : _loginUser(std::make_shared<User>()) {}

void KORV_INTERFACE_PROVIDER::loadPreferenceStore() {
    try {
        _preferences = korv::PreferenceStore::open();
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("preference store load failed: ") + QString::fromUtf8(e.what()));
        _preferences.reset();
    }
}

void KORV_INTERFACE_PROVIDER::setPreferenceStore(std::unique_ptr<korv::PreferenceStore> store) {
    _preferences = std::move(store);
}

QCoro::Task<void> KORV_INTERFACE_PROVIDER::initialize() {
    if (!_preferences) loadPreferenceStore();
    co_return;
}

void KORV_INTERFACE_PROVIDER::setLoginUserInfo(const User& user) {
    // A new object on every change: caches keyed on the record's identity see it.
    _loginUser = std::make_shared<User>(user);
    Q_EMIT changed();
}

void KORV_INTERFACE_PROVIDER::setStorageUpgrading(bool on) {
    _isStorageUpgrading = on;
    Q_EMIT changed();
}

void KORV_INTERFACE_PROVIDER::setProcessingLabel(const QString& message, bool notifyFlag, const QString& tag) {
    _processingTag = tag;
    if (!notifyFlag && !_launchOverlayVisible && !_isStorageUpgrading) return;
    // Without a message the tag's own default text is shown.
    _processingLabel = message.isNull() && !tag.isEmpty() ? korv_localization::getLocalizedLabel(tag) : message;
    Q_EMIT changed();
}

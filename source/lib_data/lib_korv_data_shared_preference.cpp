#include "lib_data/lib_korv_data_shared_preference.h"

#include "common/staff_checks.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/preference_store.h"

namespace {
korv::PreferenceStore* store() { return KORV_INTERFACE_PROVIDER::instance().preferenceStore(); }
}  // namespace

QString setPreferenceCode(const QString& name, const QString& scope1, const QString& scope2) {
    return name + QLatin1Char('_') + scope1 + QLatin1Char('_') + scope2;
}

QString getKorvPreferString(const QString& name, const QString& scope1, const QString& scope2,
                            const QString& defaultValue) {
    auto* s = store();
    if (!s) return defaultValue;
    return s->getString(setPreferenceCode(name, scope1, scope2)).value_or(defaultValue);
}

void setKorvPreferString(const QString& name, const QString& scope1, const QString& scope2,
                         const QString& value) {
    if (auto* s = store()) s->setString(setPreferenceCode(name, scope1, scope2), value);
}

void setKorvPreferStringInBackground(const QString& name, const QString& scope1, const QString& scope2,
                                     const QString& value) {
    if (auto* s = store()) s->setStringInBackground(setPreferenceCode(name, scope1, scope2), value);
}

bool getKorvPreferBool(const QString& name, const QString& scope1, const QString& scope2, bool defaultValue) {
    auto* s = store();
    if (!s) return defaultValue;
    return s->getBool(setPreferenceCode(name, scope1, scope2)).value_or(defaultValue);
}

QCoro::Task<void> setKorvPreferBool(const QString& name, const QString& scope1, const QString& scope2,
                                    bool value) {
    auto* s = store();
    if (!s) co_return;
    s->setBool(setPreferenceCode(name, scope1, scope2), value);
    co_await s->persist();
}

qint64 getKorvPreferInt(const QString& name, const QString& scope1, const QString& scope2,
                        qint64 defaultValue) {
    auto* s = store();
    if (!s) return defaultValue;
    return s->getInt(setPreferenceCode(name, scope1, scope2)).value_or(defaultValue);
}

void setKorvPreferInt(const QString& name, const QString& scope1, const QString& scope2, qint64 value) {
    if (auto* s = store()) s->setInt(setPreferenceCode(name, scope1, scope2), value);
}

void removeKorvPreferRecord(const QString& name, const QString& scope1, const QString& scope2) {
    if (auto* s = store()) s->remove(setPreferenceCode(name, scope1, scope2));
}

void removeKorvPreferByPrefix(const QStringList& texts) {
    for (const QString& text : texts) {
        if (text.isEmpty()) continue;
        auto* s = store();
        if (!s) continue;
        const QStringList keys = s->keys();
        for (const QString& key : keys) {
            if (key.contains(text, Qt::CaseSensitive)) s->remove(key);
        }
    }
}

QCoro::Task<void> clearSharedPreferences(const QString& versionText) {
    const QString domainKey = QStringLiteral("dev_domain_enable");
    const QString debugKey = QStringLiteral("dev_debug_enable");
    const bool domainWasOn = getKorvPreferBool(domainKey, QString(), QString(), false);
    const bool debugWasOn = getKorvPreferBool(debugKey, QString(), QString(), false);

    // A draft still on its way to the file must not land after the wipe.
    if (store()) store()->waitForBackgroundWrites();
    const QStringList keys = store() ? store()->keys() : QStringList();
    for (const QString& key : keys) {
        if (keptPreferenceKeys().contains(key)) continue;
        auto* s = store();
        if (!s) break;
        s->remove(key);
        co_await s->persist();
    }

    if (auto* s = store()) s->setString(QStringLiteral("korv_version"), versionText);

    if (isHALVEK_CREW()) co_await setKorvPreferBool(domainKey, QString(), QString(), domainWasOn);
    if (debugWasOn) co_await setKorvPreferBool(debugKey, QString(), QString(), true);
}

#pragma once
// Typed preferences under a base name and two scopes, joined by underscores
// ("app_language" with empty scopes is stored as "app_language__").
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace korv {
class PreferenceStore;
}

QString setPreferenceCode(const QString& name, const QString& scope1, const QString& scope2);

QString getKorvPreferString(const QString& name, const QString& scope1, const QString& scope2,
                            const QString& defaultValue = QString());
void setKorvPreferString(const QString& name, const QString& scope1, const QString& scope2,
                         const QString& value);

// The same, with the file written off the UI thread (text saved per keystroke).
void setKorvPreferStringInBackground(const QString& name, const QString& scope1, const QString& scope2,
                                     const QString& value);

bool getKorvPreferBool(const QString& name, const QString& scope1, const QString& scope2, bool defaultValue);
// Completes after the store has persisted the value; throws when it could not.
QCoro::Task<void> setKorvPreferBool(const QString& name, const QString& scope1, const QString& scope2,
                                    bool value);

qint64 getKorvPreferInt(const QString& name, const QString& scope1, const QString& scope2,
                        qint64 defaultValue = -1);
void setKorvPreferInt(const QString& name, const QString& scope1, const QString& scope2, qint64 value);

void removeKorvPreferRecord(const QString& name, const QString& scope1, const QString& scope2);
// Removes every key that contains one of the texts anywhere (case-sensitive).
void removeKorvPreferByPrefix(const QStringList& texts);

// The logout wipe: removes every key but the kept box keys, then writes the
// version and restores the developer switches as the rules allow.
QCoro::Task<void> clearSharedPreferences(const QString& versionText);

// Keys the logout wipe keeps.
inline const QStringList& keptPreferenceKeys() {
    static const QStringList keys{QStringLiteral("korv_box_deadline_reservations_v1"),
                                  QStringLiteral("korv_box_deadline_logout_pending_v1"),
                                  QStringLiteral("korv_box_reminder_settings_v1")};
    return keys;
}

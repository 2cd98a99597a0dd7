#include "platform/app_settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace korv {

namespace {
const QVariantMap& defaults() {
    static const QVariantMap d{
        {AppSettings::kServerHost, QStringLiteral("api.korvani.app")},
        {AppSettings::kRestPort, 22319},
        {AppSettings::kSocketTlsPort, 22320},
        {AppSettings::kSocketPlainPort, 22317},
        {AppSettings::kProductWebHost, QStringLiteral("www.korvani.app")},
        {AppSettings::kExtraCaFile, QString()},
        {AppSettings::kCrewList, QStringList{QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13"),
                                             QStringLiteral("14")}},
        {AppSettings::kRndList, QStringList{QStringLiteral("21"), QStringLiteral("22"), QStringLiteral("23"),
                                            QStringLiteral("24")}},
        {AppSettings::kTestGroupList,
         QStringList{QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("103"), QStringLiteral("104"),
                     QStringLiteral("105"), QStringLiteral("106"), QStringLiteral("107")}},
        {AppSettings::kSchoolHomepageDomains, QStringList()},
        {AppSettings::kSchoolHomepagePort, 443},
        {AppSettings::kBuildFlavour, QStringLiteral("release")},
        {AppSettings::kEdrDatabaseKey, QString()},
        {AppSettings::kMealTestGroup, QStringLiteral("101")},
        {AppSettings::kOwnMailDomain, QStringLiteral("korvani.app")},
        {AppSettings::kAssistantContactMail, QStringLiteral("help@korvani.app")},
        {AppSettings::kUiPlatformKind, QStringLiteral("desktop")},
        {AppSettings::kSignInPagesBase, QString()},
    };
    return d;
}
}  // namespace

AppSettings& AppSettings::instance() {
    static AppSettings settings;
    return settings;
}

AppSettings::AppSettings() { reload(); }

bool AppSettings::isDesktopPlatform() { return instance().text(kUiPlatformKind) != QLatin1String("phone"); }

QString AppSettings::filePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/settings.ini");
}

void AppSettings::reload() {
    _overrides.clear();
    _file.clear();
    QSettings file(filePath(), QSettings::IniFormat);
    for (const QString& key : file.allKeys()) _file.insert(key, file.value(key));
}

QVariant AppSettings::value(const QString& key) const {
    if (auto it = _overrides.constFind(key); it != _overrides.cend()) return *it;
    if (auto it = _file.constFind(key); it != _file.cend()) return *it;
    return defaults().value(key);
}

QStringList AppSettings::list(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QStringList) return v.toStringList();
    const QString text = v.toString();
    if (text.isEmpty()) return {};
    QStringList out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) out << part.trimmed();
    return out;
}

void AppSettings::setValue(const QString& key, const QVariant& value) { _overrides.insert(key, value); }

}  // namespace korv

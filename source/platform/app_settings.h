#pragma once
// Configuration of the installation (server host and ports, staff lists,
// keys), as opposed to the user's preferences. Read from settings.ini under
// the application's config folder; each value has a built-in default, and
// tests override values in memory.
#include <QString>
#include <QStringList>
#include <QVariant>

namespace korv {

class AppSettings {
public:
    static AppSettings& instance();

    QVariant value(const QString& key) const;
    QString text(const QString& key) const { return value(key).toString(); }
    int integer(const QString& key) const { return value(key).toInt(); }
    QStringList list(const QString& key) const;

    // In-memory override for this run (tests, developer switches).
    void setValue(const QString& key, const QVariant& value);
    // Drops overrides and re-reads the file.
    void reload();

    static QString filePath();

    // Keys and their defaults.
    static inline const QString kServerHost = QStringLiteral("server/host");
    static inline const QString kRestPort = QStringLiteral("server/rest_port");
    static inline const QString kSocketTlsPort = QStringLiteral("server/socket_tls_port");
    static inline const QString kSocketPlainPort = QStringLiteral("server/socket_plain_port");
    static inline const QString kProductWebHost = QStringLiteral("server/product_web_host");
    static inline const QString kExtraCaFile = QStringLiteral("tls/extra_ca_file");
    static inline const QString kCrewList = QStringLiteral("staff/crew");
    static inline const QString kRndList = QStringLiteral("staff/rnd");
    static inline const QString kTestGroupList = QStringLiteral("staff/test_groups");
    // Domain suffixes of the school-homepage system whose board downloads
    // need a browser session (one suffix per school level), and the HTTPS
    // port those sites answer on.
    static inline const QString kSchoolHomepageDomains = QStringLiteral("school/homepage_domain_suffixes");
    static inline const QString kSchoolHomepagePort = QStringLiteral("school/homepage_https_port");
    // Build flavour; a flavour containing "dev" is a development build.
    static inline const QString kBuildFlavour = QStringLiteral("build/flavour");
    // 32 bytes in Base64 (44 characters): a deployment's own key of the
    // student-record database. Empty by default: each installation then makes
    // its own key and keeps it in the secret store. Files written with one
    // key are readable only with it.
    static inline const QString kEdrDatabaseKey = QStringLiteral("storage/edr_database_key");
    // The test group whose meal lookups use test codes.
    static inline const QString kMealTestGroup = QStringLiteral("staff/meal_test_group");
    // The maker's own mail domain, offered by the e-mail typo check.
    static inline const QString kOwnMailDomain = QStringLiteral("mail/own_domain");
    // The operator's contact address carried by the assistant member of every group.
    static inline const QString kAssistantContactMail = QStringLiteral("mail/assistant_contact");
    // ---- sign-in screens
    // Which branch the sign-in screens take: "desktop" (the default) or
    // "phone" (registration buttons and the provider sign-ins).
    static inline const QString kUiPlatformKind = QStringLiteral("ui/platform_kind");
    static bool isDesktopPlatform();
    // Where the outside sign-in and identity pages live; empty: our server relays them.
    static inline const QString kSignInPagesBase = QStringLiteral("sign_in/pages_base");

private:
    AppSettings();
    QVariantMap _file;
    QVariantMap _overrides;
};

}  // namespace korv

#include "platform/tls_trust.h"

#include <QSslConfiguration>

#include "common/debug_log.h"
#include "platform/app_settings.h"

namespace korv {

void addTrustedCaCertificates(const QList<QSslCertificate>& certificates) {
    if (certificates.isEmpty()) return;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    QList<QSslCertificate> roots = config.caCertificates();
    for (const auto& cert : certificates) {
        if (!roots.contains(cert)) roots.append(cert);
    }
    config.setCaCertificates(roots);
    QSslConfiguration::setDefaultConfiguration(config);
}

void loadExtraTrustedCaFromSettings() {
    const QString path = AppSettings::instance().text(AppSettings::kExtraCaFile);
    if (path.isEmpty()) return;
    const auto certs = QSslCertificate::fromPath(path, QSsl::Pem);
    if (certs.isEmpty()) {
        qaivDebugPrint(QStringLiteral("extra CA file has no certificate: ") + path);
        return;
    }
    addTrustedCaCertificates(certs);
}

}  // namespace korv

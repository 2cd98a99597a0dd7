#pragma once
// Trusted roots for every TLS connection of the process: the system's, plus
// the certificates of the optional setting "tls/extra_ca_file". Verification
// is never switched off.
#include <QList>
#include <QSslCertificate>

namespace korv {

void addTrustedCaCertificates(const QList<QSslCertificate>& certificates);
// Reads the extra CA file named by the settings, if any.
void loadExtraTrustedCaFromSettings();

}  // namespace korv

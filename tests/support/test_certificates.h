#pragma once
// A certificate authority and a server certificate for 127.0.0.1 and
// localhost, made once per test process.
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

namespace korvtest {

struct TestCertificates {
    QSslCertificate ca;
    QSslCertificate server;
    QSslKey serverKey;
    QByteArray caPem;
};

const TestCertificates& testCertificates();
// Makes every TLS client of this process trust the test CA.
void trustTestCa();
// Writes the CA to a PEM file (for the "tls/extra_ca_file" setting).
QString writeTestCaFile(const QString& dir);

}  // namespace korvtest

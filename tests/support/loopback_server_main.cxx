// Runs the loopback server on its own for manual runs:
//   korv_loopback_server [http-port] [https-port]
// It writes the test CA next to itself so a client can trust it through the
// "tls/extra_ca_file" setting.
#include <QCoreApplication>
#include <QDir>
#include <cstdio>

#include "support/loopback_server.h"
#include "support/test_certificates.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const quint16 httpPort = argc > 1 ? static_cast<quint16>(QString::fromLocal8Bit(argv[1]).toUInt()) : 0;
    const quint16 httpsPort = argc > 2 ? static_cast<quint16>(QString::fromLocal8Bit(argv[2]).toUInt()) : 0;
    korvtest::LoopbackServer server;
    if (!server.start(httpPort, httpsPort)) {
        std::fprintf(stderr, "could not listen\n");
        return 1;
    }
    const QString ca = korvtest::writeTestCaFile(QDir::currentPath());
    std::printf("http://127.0.0.1:%u  https://127.0.0.1:%u  CA: %s\n", server.httpPort(), server.httpsPort(),
                qPrintable(ca));
    std::fflush(stdout);
    QObject::connect(&server, &korvtest::LoopbackServer::requestReceived, [](const korvtest::RecordedRequest& r) {
        std::printf("%s %s\n", r.method.constData(), r.target.constData());
        std::fflush(stdout);
    });
    return app.exec();
}

#pragma once
// A D-Bus message bus of the test's own: a session dbus-daemon started for the
// test and stopped with it. `address` is empty when the daemon did not start.
#include <chrono>

#include <QProcess>
#include <QString>

#include "support/task_runner.h"

namespace korvtest {

class PrivateBus {
public:
    PrivateBus() {
        _daemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!_daemon.waitForStarted(5000)) return;
        waitUntil([&] { return _daemon.canReadLine() || _daemon.state() == QProcess::NotRunning; },
                  std::chrono::seconds(20));
        address = QString::fromLatin1(_daemon.readLine().trimmed());
    }
    ~PrivateBus() {
        _daemon.terminate();
        _daemon.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    QString address;

private:
    QProcess _daemon;
};

}  // namespace korvtest

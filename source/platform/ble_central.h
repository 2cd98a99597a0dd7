#pragma once
// The Bluetooth LE central role the attendance check-in needs: adapter state,
// scanning, connecting, service discovery, notifications and writes. One
// process-wide instance, backed by Qt Bluetooth; tests install their own.
#include <chrono>
#include <memory>
#include <stdexcept>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace korv {

struct BleDevice {
    QString id;            // the remote identifier (address or platform id)
    QString platformName;  // the name the operating system reports; may be empty
};

struct BleService {
    QString uuid;
    QStringList characteristicUuids;
};

struct BleError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class BleCentral : public QObject {
    Q_OBJECT
public:
    enum class AdapterState { unavailable, off, on };

    static BleCentral& instance();
    // Replaces the instance (tests); null restores the Qt Bluetooth one.
    static void install(std::shared_ptr<BleCentral> central);

    virtual AdapterState adapterState() = 0;
    // Scans without filters; results arrive through scanResults.
    virtual void startScan() = 0;
    virtual void stopScan() = 0;
    // Throws BleError on failure or when the time-out passes first.
    virtual QCoro::Task<void> connectDevice(QString deviceId, std::chrono::milliseconds timeout) = 0;
    virtual QCoro::Task<QList<BleService>> discoverServices(QString deviceId) = 0;
    virtual QCoro::Task<void> enableNotifications(QString deviceId, QString serviceUuid, QString characteristicUuid) = 0;
    // Write with response; a value longer than one packet goes as a long write.
    virtual QCoro::Task<void> write(QString deviceId, QString serviceUuid, QString characteristicUuid,
                                    QByteArray value) = 0;
    virtual void disconnectDevice(QString deviceId) = 0;

Q_SIGNALS:
    // The whole current result list of the running scan, after each change.
    void scanResults(const QList<korv::BleDevice>& results);
    void connectionStateChanged(const QString& deviceId, bool connected);
    void valueReceived(const QString& deviceId, const QString& characteristicUuid, const QByteArray& value);
};

}  // namespace korv

#include "platform/ble_central.h"

#include <map>

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QLowEnergyController>
#include <QLowEnergyService>
#include <QPointer>
#include <QTimer>

#include "platform/async.h"

namespace korv {
namespace ble_detail {

QString deviceIdOf(const QBluetoothDeviceInfo& info) {
    return info.address().isNull() ? info.deviceUuid().toString(QUuid::WithoutBraces) : info.address().toString();
}

bool sameUuid(const QBluetoothUuid& uuid, const QString& text) {
    return uuid.toString(QUuid::WithoutBraces).compare(text, Qt::CaseInsensitive) == 0;
}

// Completes `done` with false after `ms` unless something completed it first.
void armTimeout(const std::shared_ptr<Completer<bool>>& done, QObject* context, std::chrono::milliseconds ms) {
    QTimer::singleShot(ms, context, [done] { done->complete(false); });
}

class QtBleCentral final : public BleCentral {
public:
    AdapterState adapterState() override {
        QBluetoothLocalDevice local;
        if (!local.isValid()) return AdapterState::unavailable;
        return local.hostMode() == QBluetoothLocalDevice::HostPoweredOff ? AdapterState::off : AdapterState::on;
    }

    void startScan() override {
        if (!_agent) {
            _agent = new QBluetoothDeviceDiscoveryAgent(this);
            _agent->setLowEnergyDiscoveryTimeout(0);
            auto report = [this] { publish(); };
            connect(_agent, &QBluetoothDeviceDiscoveryAgent::deviceDiscovered, this, report);
            connect(_agent, &QBluetoothDeviceDiscoveryAgent::deviceUpdated, this, report);
        }
        _agent->start(QBluetoothDeviceDiscoveryAgent::LowEnergyMethod);
    }

    void stopScan() override {
        if (_agent && _agent->isActive()) _agent->stop();
    }

    QCoro::Task<void> connectDevice(QString deviceId, std::chrono::milliseconds timeout) override {
        auto found = _known.find(deviceId);
        if (found == _known.end()) throw BleError("unknown device");
        Link& link = _links[deviceId];
        if (!link.controller) {
            link.controller = QLowEnergyController::createCentral(found->second, this);
            connect(link.controller, &QLowEnergyController::connected, this,
                    [this, deviceId] { emit connectionStateChanged(deviceId, true); });
            connect(link.controller, &QLowEnergyController::disconnected, this,
                    [this, deviceId] { emit connectionStateChanged(deviceId, false); });
        }
        QPointer<QLowEnergyController> controller = link.controller;
        if (controller->state() == QLowEnergyController::ConnectedState ||
            controller->state() == QLowEnergyController::DiscoveredState)
            co_return;
        auto done = Completer<bool>::create();
        const auto ok = connect(controller, &QLowEnergyController::connected, this, [done] { done->complete(true); });
        const auto bad = connect(controller, &QLowEnergyController::errorOccurred, this,
                                 [done](QLowEnergyController::Error) { done->complete(false); });
        armTimeout(done, this, timeout);
        controller->connectToDevice();
        const bool connected = co_await done->wait(this);
        disconnect(ok);
        disconnect(bad);
        if (!connected) {
            if (controller) controller->disconnectFromDevice();
            throw BleError(controller ? controller->errorString().toStdString() : "connection gone");
        }
    }

    QCoro::Task<QList<BleService>> discoverServices(QString deviceId) override {
        QPointer<QLowEnergyController> controller = _links[deviceId].controller;
        if (!controller) throw BleError("not connected");
        auto listed = Completer<bool>::create();
        const auto fin = connect(controller, &QLowEnergyController::discoveryFinished, this,
                                 [listed] { listed->complete(true); });
        const auto bad = connect(controller, &QLowEnergyController::errorOccurred, this,
                                 [listed](QLowEnergyController::Error) { listed->complete(false); });
        armTimeout(listed, this, std::chrono::seconds(15));
        controller->discoverServices();
        const bool found = co_await listed->wait(this);
        disconnect(fin);
        disconnect(bad);
        if (!found || !controller) throw BleError("service discovery failed");

        QList<BleService> out;
        const QList<QBluetoothUuid> uuids = controller->services();
        for (const QBluetoothUuid& uuid : uuids) {
            QPointer<QLowEnergyService> service = controller->createServiceObject(uuid, controller);
            if (!service) continue;
            auto detailed = Completer<bool>::create();
            const auto st = connect(service, &QLowEnergyService::stateChanged, this,
                                    [detailed](QLowEnergyService::ServiceState s) {
                                        if (s == QLowEnergyService::RemoteServiceDiscovered) detailed->complete(true);
                                    });
            const auto err = connect(service, &QLowEnergyService::errorOccurred, this,
                                     [detailed](QLowEnergyService::ServiceError) { detailed->complete(false); });
            armTimeout(detailed, this, std::chrono::seconds(10));
            service->discoverDetails();
            const bool ready = co_await detailed->wait(this);
            disconnect(st);
            disconnect(err);
            if (!ready || !service) continue;
            BleService entry{uuid.toString(QUuid::WithoutBraces), {}};
            for (const QLowEnergyCharacteristic& c : service->characteristics())
                entry.characteristicUuids << c.uuid().toString(QUuid::WithoutBraces);
            const QString id = deviceId;
            connect(service, &QLowEnergyService::characteristicChanged, this,
                    [this, id](const QLowEnergyCharacteristic& c, const QByteArray& value) {
                        emit valueReceived(id, c.uuid().toString(QUuid::WithoutBraces), value);
                    });
            _links[deviceId].services[entry.uuid.toUpper()] = service;
            out << entry;
        }
        co_return out;
    }

    QCoro::Task<void> enableNotifications(QString deviceId, QString serviceUuid, QString characteristicUuid) override {
        QPointer<QLowEnergyService> service = serviceOf(deviceId, serviceUuid);
        const QLowEnergyCharacteristic c = characteristicOf(service, characteristicUuid);
        const QLowEnergyDescriptor cccd = c.descriptor(QBluetoothUuid::DescriptorType::ClientCharacteristicConfiguration);
        if (!cccd.isValid()) throw BleError("characteristic cannot notify");
        auto written = Completer<bool>::create();
        const auto ok = connect(service, &QLowEnergyService::descriptorWritten, this,
                                [written](const QLowEnergyDescriptor&, const QByteArray&) { written->complete(true); });
        const auto err = connect(service, &QLowEnergyService::errorOccurred, this,
                                 [written](QLowEnergyService::ServiceError) { written->complete(false); });
        armTimeout(written, this, std::chrono::seconds(10));
        service->writeDescriptor(cccd, QLowEnergyCharacteristic::CCCDEnableNotification);
        const bool done = co_await written->wait(this);
        disconnect(ok);
        disconnect(err);
        if (!done) throw BleError("enabling notifications failed");
    }

    QCoro::Task<void> write(QString deviceId, QString serviceUuid, QString characteristicUuid,
                            QByteArray value) override {
        QPointer<QLowEnergyService> service = serviceOf(deviceId, serviceUuid);
        const QLowEnergyCharacteristic c = characteristicOf(service, characteristicUuid);
        auto written = Completer<bool>::create();
        const auto ok = connect(service, &QLowEnergyService::characteristicWritten, this,
                                [written](const QLowEnergyCharacteristic&, const QByteArray&) { written->complete(true); });
        const auto err = connect(service, &QLowEnergyService::errorOccurred, this,
                                 [written](QLowEnergyService::ServiceError) { written->complete(false); });
        armTimeout(written, this, std::chrono::seconds(10));
        // With response: Qt performs a long write when the value exceeds one packet.
        service->writeCharacteristic(c, value, QLowEnergyService::WriteWithResponse);
        const bool done = co_await written->wait(this);
        disconnect(ok);
        disconnect(err);
        if (!done) throw BleError("write failed");
    }

    void disconnectDevice(QString deviceId) override {
        auto it = _links.find(deviceId);
        if (it == _links.end() || !it->second.controller) return;
        it->second.controller->disconnectFromDevice();
    }

private:
    struct Link {
        QPointer<QLowEnergyController> controller;
        std::map<QString, QPointer<QLowEnergyService>> services;
    };

    void publish() {
        QList<BleDevice> results;
        for (const QBluetoothDeviceInfo& info : _agent->discoveredDevices()) {
            if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) continue;
            const QString id = deviceIdOf(info);
            _known[id] = info;
            results << BleDevice{id, info.name()};
        }
        emit scanResults(results);
    }

    QPointer<QLowEnergyService> serviceOf(const QString& deviceId, const QString& serviceUuid) {
        auto link = _links.find(deviceId);
        if (link == _links.end()) throw BleError("not connected");
        auto service = link->second.services.find(serviceUuid.toUpper());
        if (service == link->second.services.end() || !service->second) throw BleError("unknown service");
        return service->second;
    }

    static QLowEnergyCharacteristic characteristicOf(QLowEnergyService* service, const QString& uuid) {
        for (const QLowEnergyCharacteristic& c : service->characteristics())
            if (sameUuid(c.uuid(), uuid)) return c;
        throw BleError("unknown characteristic");
    }

    QPointer<QBluetoothDeviceDiscoveryAgent> _agent;
    std::map<QString, QBluetoothDeviceInfo> _known;
    std::map<QString, Link> _links;
};

std::shared_ptr<BleCentral>& slot() {
    static std::shared_ptr<BleCentral> central;
    return central;
}

}  // namespace ble_detail

BleCentral& BleCentral::instance() {
    auto& central = ble_detail::slot();
    if (!central) central = std::make_shared<ble_detail::QtBleCentral>();
    return *central;
}

void BleCentral::install(std::shared_ptr<BleCentral> central) { ble_detail::slot() = std::move(central); }

}  // namespace korv

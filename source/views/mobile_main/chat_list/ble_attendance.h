#pragma once
// Attendance check-in at a Bluetooth LE terminal: scan for the terminals of
// the user's group, connect to the one tapped, announce "READY", send the
// user's identity and wait for the terminal's "APPROVE" or "REJECT". The
// terminal decides; nothing of the verdict is kept here.
#include <chrono>
#include <optional>

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "platform/ble_central.h"

class QWidget;
class User;

class BleAttendanceState : public QObject {
    Q_OBJECT
public:
    static inline const QString kNotifyUuid = QStringLiteral("A0B2C3D4-1234-5678-1234-56789ABCDEF0");
    static inline const QString kWriteUuid = QStringLiteral("B0B2C3D4-1234-5678-1234-56789ABCDEF0");

    // Waits run on the injectable clock.
    static constexpr std::chrono::milliseconds kScanWindow{5000};
    static constexpr std::chrono::milliseconds kAdapterRetry{1000};
    static constexpr std::chrono::milliseconds kConnectTimeout{10000};
    static constexpr std::chrono::milliseconds kAfterConnect{333};

    explicit BleAttendanceState(korv::BleCentral& central, QObject* parent = nullptr);
    ~BleAttendanceState() override;

    // Opening: the identifiers, then a scan (not waited for).
    void open();
    // Tear-down: disconnects the held terminal, stops the scan, clears state.
    void close();

    QCoro::Task<void> scanDevices();
    // Pull to refresh: a scan unless one runs.
    void refreshList();
    QCoro::Task<void> connectToDevice(korv::BleDevice device);

    // The scan results that are terminals of the signed-in user's group.
    QList<korv::BleDevice> terminals() const;
    bool isScanning() const { return _isScanning; }
    bool isConnected() const { return _isConnected; }
    bool isProcessing() const { return _isProcessing; }
    bool readySent() const { return _readySent; }
    bool identitySent() const { return _identitySent; }
    int scanRetryCount() const { return _scanRetryCount; }

    // The pure rules, for the row titles and the wire.
    static bool isTerminalOfGroup(const QString& name, const User& me, const QStringList& developerCodes);
    static QString displayName(const QString& name, const User& me);
    static QString identityText(const User& me);
    // The alert text for a verdict: its title, a line break and the message.
    static QString verdictText(const QString& verdict, const User& me);

Q_SIGNALS:
    // Anything shown changed.
    void changed();
    // "APPROVE" or "REJECT" arrived.
    void verdictReceived(const QString& verdict);

private:
    void onConnectionState(const QString& deviceId, bool connected);
    QCoro::Task<void> setUp(QString deviceId);
    QCoro::Task<void> onValue(QString deviceId, QByteArray value);
    void failSetUp(const QString& deviceId, const QString& error);
    void resetState();

    korv::BleCentral& _central;
    QString _notifyUuid;
    QString _writeUuid;
    QList<korv::BleDevice> _scanResults;
    std::optional<QString> _device;
    QList<korv::BleService> _services;
    QString _notifyService;
    QString _writeService;
    bool _isScanning = false;
    bool _readySent = false;
    bool _identitySent = false;
    bool _isConnected = false;
    bool _isProcessing = false;
    bool _closed = false;
    int _scanRetryCount = 0;
    QMetaObject::Connection _scanListener;
    QMetaObject::Connection _valueSubscription;
};

// The full-screen page: navigation bar, the terminal list (F5 or the
// refresh entry of its context menu refreshes), a spinner while an exchange
// runs, the verdict alert.
class BleScreen : public QWidget {
    Q_OBJECT
public:
    explicit BleScreen(korv::BleCentral& central, QWidget* parent = nullptr);
    ~BleScreen() override;
    BleAttendanceState& state() { return *_state; }
    QString title() const;

Q_SIGNALS:
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void redisplay();
    QCoro::Task<void> showVerdict(QString verdict);

    BleAttendanceState* _state;
    class QListWidget* _list = nullptr;
    QWidget* _empty = nullptr;
    class QVBoxLayout* _column = nullptr;
    QWidget* _overlay = nullptr;
};

// Whether the chat tab shows the attendance entry: phone builds only, for the
// maker's R&D staff in school, academy and company groups.
bool bleAttendanceEntryVisible();
// Its label and tooltip for the current group.
QString bleAttendanceEntryLabel();
QString bleAttendanceEntryTooltip();

#include "views/mobile_main/chat_list/ble_attendance.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "common/korv_clock.h"
#include "common/staff_checks.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/navigation/korv_navigation_bar.h"
#include "library_widgets/surfaces/korv_section_surface.h"
#include "models/group_main.h"
#include "models/user.h"
#include "platform/app_settings.h"
#include "platform/async.h"

namespace ble_attendance_detail {

const QString kMarker = QStringLiteral("KORVBLE");
const QString kDevBoard = QStringLiteral("ESP32");
const QString kDeveloperCodesSetting = QStringLiteral("staff/ble_developer_users");

QString attendanceLabel(const QString& key) { return korv_localization::getLocalizedLabel(key); }

// Strict UTF-8; none for bytes that are not valid UTF-8.
std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

bool isSchoolOrAcademy(const QString& typeName) {
    return typeName.contains(QLatin1String("SCH")) || typeName.contains(QLatin1String("EDU"));
}

// The row mark: a Bluetooth glyph in the theme's text colour.
QIcon terminalIcon() {
    QPixmap pixmap(QSize(48, 48));
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    lib_korv_ui::paintMaterialIcon(painter, QRectF(0, 0, 24, 24), u"bluetooth",
                                   lib_korv_ui::KorvTheme::current().onSurface, 22);
    return QIcon(pixmap);
}

QString currentGroupTypeName() {
    const auto group = KORV_GROUP_PROVIDER::instance().fnCurrentGroupInfo();
    return group ? groupTypeName(group->type) : QString();
}

}  // namespace ble_attendance_detail

namespace bad = ble_attendance_detail;

BleAttendanceState::BleAttendanceState(korv::BleCentral& central, QObject* parent)
    : QObject(parent), _central(central) {
    // One listener for the life of the screen; every connected event applies
    // the set-up check, guarded by _isConnected.
    connect(&_central, &korv::BleCentral::connectionStateChanged, this, &BleAttendanceState::onConnectionState);
}

BleAttendanceState::~BleAttendanceState() { close(); }

void BleAttendanceState::open() {
    _notifyUuid = kNotifyUuid;
    _writeUuid = kWriteUuid;
    korv::runDetached(scanDevices(), "ble scan");
}

void BleAttendanceState::close() {
    if (_closed) return;
    _closed = true;
    if (_device) _central.disconnectDevice(*_device);
    resetState();
    QObject::disconnect(_scanListener);
    if (_isScanning) _central.stopScan();
    _isScanning = false;
}

void BleAttendanceState::resetState() {
    _readySent = false;
    _identitySent = false;
    _isConnected = false;
    _isProcessing = false;
    _scanResults.clear();
    _services.clear();
    _device.reset();
    QObject::disconnect(_valueSubscription);
}

QCoro::Task<void> BleAttendanceState::scanDevices() {
    QPointer<BleAttendanceState> self(this);
    while (!_closed) {
        if (_isScanning) co_return;
        _isScanning = true;
        emit changed();
        if (_central.adapterState() == korv::BleCentral::AdapterState::on) {
            qaivDebugPrint(QStringLiteral("BLE가 활성화됨. 스캔 시작!"));
            _scanListener = connect(&_central, &korv::BleCentral::scanResults, this,
                                    [this](const QList<korv::BleDevice>& results) {
                                        if (results.isEmpty()) return;
                                        _scanResults = results;
                                        emit changed();
                                    });
            _central.startScan();
            co_await korv::sleepFor(this, kScanWindow);
            if (!self || _closed) co_return;
            _central.stopScan();
            QObject::disconnect(_scanListener);
            _isScanning = false;
            emit changed();
            co_return;
        }
        qaivDebugPrint(QStringLiteral("BLE가 비활성화됨. 스캔을 실행할 수 없음."));
        _isScanning = false;
        emit changed();
        if (_scanRetryCount >= 3) co_return;
        ++_scanRetryCount;
        co_await korv::sleepFor(this, kAdapterRetry);
        if (!self) co_return;
    }
}

void BleAttendanceState::refreshList() {
    if (_isScanning || _closed) return;
    korv::runDetached(scanDevices(), "ble refresh");
}

bool BleAttendanceState::isTerminalOfGroup(const QString& name, const User& me, const QStringList& developerCodes) {
    const bool accepted =
        name.contains(bad::kMarker) || (name.contains(bad::kDevBoard) && developerCodes.contains(me.userCode));
    if (!accepted) return false;
    const QStringList fields = name.split(QLatin1Char('.'));
    const QString group = name.contains(QLatin1Char('.')) && fields.size() >= 5 ? fields.at(1) : name;
    return group == me.groupCode;
}

QList<korv::BleDevice> BleAttendanceState::terminals() const {
    const User& me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    const QStringList developers = korv::AppSettings::instance().list(bad::kDeveloperCodesSetting);
    QList<korv::BleDevice> out;
    for (const korv::BleDevice& result : _scanResults) {
        const QString name = result.platformName.isEmpty() ? QStringLiteral("Unknown") : result.platformName;
        if (isTerminalOfGroup(name, me, developers)) out << korv::BleDevice{result.id, name};
    }
    return out;
}

QString BleAttendanceState::displayName(const QString& name, const User& me) {
    const QStringList fields = name.split(QLatin1Char('.'));
    if (!name.contains(QLatin1Char('.')) || fields.size() < 5) return name;
    if (model_user::isStudent(me) && !fields.at(2).isEmpty() && !fields.at(3).isEmpty())
        return fields.at(2) + QStringLiteral("학년 ") + fields.at(3) + QStringLiteral("반");
    if (model_user::isTeacher(me) && !fields.at(4).isEmpty()) return fields.at(4);
    return QStringLiteral("....");
}

QString BleAttendanceState::identityText(const User& me) {
    return QStringList{me.groupCode,       me.userGrade.trimmed(), me.userClass.trimmed(), me.userNumber.trimmed(),
                       me.userCode,        me.userDept,            me.userType}
        .join(QLatin1Char('.'));
}

QString BleAttendanceState::verdictText(const QString& verdict, const User& me) {
    const bool reject = verdict == QLatin1String("REJECT");
    const QString title = bad::attendanceLabel(reject ? QStringLiteral("attendance_rejected")
                                                      : QStringLiteral("attendance_approved"));
    QString key;
    if (model_user::isTeacher(me))
        key = reject ? QStringLiteral("att_device_info_mismatch") : QStringLiteral("att_attendance_complete");
    else if (model_user::isStudent(me))
        key = reject ? QStringLiteral("att_classroom_info_mismatch") : QStringLiteral("att_attendance_complete");
    QString message = key.isEmpty() ? QString() : bad::attendanceLabel(key);
    message.replace(QLatin1String("{name}"), me.userName);
    return title + QLatin1Char('\n') + message;
}

QCoro::Task<void> BleAttendanceState::connectToDevice(korv::BleDevice device) {
    QPointer<BleAttendanceState> self(this);
    qaivDebugPrint(QStringLiteral("🔄 BLE 장치 연결 시도: ") + device.id);
    if (_isConnected || _closed) co_return;
    try {
        co_await _central.connectDevice(device.id, kConnectTimeout);
        if (!self) co_return;
        co_await korv::sleepFor(this, kAfterConnect);
        if (!self) co_return;
        qaivDebugPrint(QStringLiteral("🔍 장치 연결 상태 감지 시작..."));
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("❌ BLE 장치 연결 실패: ") + QString::fromUtf8(e.what()));
    }
}

void BleAttendanceState::onConnectionState(const QString& deviceId, bool connected) {
    if (!connected || _isConnected || _closed) return;
    korv::runDetached(setUp(deviceId), "ble set-up");
}

void BleAttendanceState::failSetUp(const QString& deviceId, const QString& error) {
    qaivDebugPrint(QStringLiteral("❌ BLE 연결 오류: ") + error);
    _central.disconnectDevice(deviceId);
    _isConnected = false;
    _isProcessing = false;
    _identitySent = false;
    _readySent = false;
    emit changed();
}

QCoro::Task<void> BleAttendanceState::setUp(QString deviceId) {
    QPointer<BleAttendanceState> self(this);
    qaivDebugPrint(QStringLiteral("✅ BLE 장치 연결 성공!"));
    _isConnected = true;
    _isProcessing = true;
    _device = deviceId;
    emit changed();
    try {
        QList<korv::BleService> services = co_await _central.discoverServices(deviceId);
        if (!self || _closed) co_return;
        _services = std::move(services);
        qaivDebugPrint(QStringLiteral("✅ BLE 서비스 검색 완료!"));
        std::optional<QString> notifyService;
        std::optional<QString> writeService;
        for (const korv::BleService& service : _services) {
            for (const QString& uuid : service.characteristicUuids) {
                if (uuid.toUpper() == _notifyUuid.toUpper())
                    notifyService = service.uuid;
                else if (uuid.toUpper() == _writeUuid.toUpper())
                    writeService = service.uuid;
            }
        }
        if (!notifyService || !writeService) {
            qaivDebugPrint(QStringLiteral("❌ BLE 특성을 찾을 수 없음."));
            _central.disconnectDevice(deviceId);
            _isConnected = false;
            _identitySent = false;
            emit changed();
            co_return;
        }
        _notifyService = *notifyService;
        _writeService = *writeService;
        if (!_readySent) {
            co_await _central.enableNotifications(deviceId, _notifyService, _notifyUuid);
            if (!self || _closed) co_return;
            qaivDebugPrint(QStringLiteral("✅ 알림 활성화 성공"));
            co_await _central.write(deviceId, _writeService, _writeUuid, QByteArrayLiteral("READY"));
            if (!self || _closed) co_return;
            qaivDebugPrint(QStringLiteral("📤 READY 메시지 전송 완료"));
            _readySent = true;
        }
        QObject::disconnect(_valueSubscription);
        _valueSubscription =
            connect(&_central, &korv::BleCentral::valueReceived, this,
                    [this, deviceId](const QString& from, const QString& characteristic, const QByteArray& value) {
                        if (from != deviceId || characteristic.toUpper() != _notifyUuid.toUpper()) return;
                        korv::runDetached(onValue(deviceId, value), "ble value");
                    });
    } catch (const std::exception& e) {
        if (self && !_closed) failSetUp(deviceId, QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> BleAttendanceState::onValue(QString deviceId, QByteArray value) {
    QPointer<BleAttendanceState> self(this);
    const std::optional<QString> decoded = bad::decodeUtf8(value);
    if (!decoded || decoded->isEmpty()) co_return;
    const QString text = *decoded;
    qaivDebugPrint(QStringLiteral("📥 BLE 장치에서 받은 데이터: ") + text);
    if (!_identitySent && _readySent) {
        const QString identity = identityText(KORV_INTERFACE_PROVIDER::instance().loginUserInfo());
        try {
            co_await _central.write(deviceId, _writeService, _writeUuid, identity.toUtf8());
        } catch (const std::exception& e) {
            // Not reported: the next text from the terminal starts another write.
            qaivDebugPrint(QStringLiteral("BLE identity write failed: ") + QString::fromUtf8(e.what()));
            co_return;
        }
        if (!self || _closed) co_return;
        _identitySent = true;
        qaivDebugPrint(QStringLiteral("📤 ") + identity);
    }
    if (!_identitySent) co_return;
    qaivDebugPrint(QStringLiteral("📥 받은 처리 결과: ") + text);
    if (text != QLatin1String("APPROVE") && text != QLatin1String("REJECT")) co_return;

    QObject::disconnect(_valueSubscription);
    _valueSubscription = {};
    qaivDebugPrint(QStringLiteral("🚫 BLE 데이터 수신 스트림 중단"));
    _central.disconnectDevice(deviceId);
    _isConnected = false;
    _isProcessing = false;
    _identitySent = false;
    _readySent = false;
    if (text == QLatin1String("REJECT")) {
        qaivDebugPrint(QStringLiteral("❌ 거절됨 - 후속 처리 시작"));
    } else {
        qaivDebugPrint(QStringLiteral("✅ 체크인 완료"));
    }
    emit changed();
    emit verdictReceived(text);
    if (self && text == QLatin1String("REJECT")) refreshList();
}

// ---- the page

BleScreen::BleScreen(korv::BleCentral& central, QWidget* parent)
    : QWidget(parent), _state(new BleAttendanceState(central, this)) {
    setObjectName(QStringLiteral("bleAttendanceScreen"));
    setFocusPolicy(Qt::StrongFocus);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    lib_korv_ui::KorvNavigationBarOptions options;
    options.onCloseEvent = [this] { emit closeRequested(); };
    _column->addWidget(new lib_korv_ui::KorvNavigationBar(lib_korv_ui::KorvAppBarType::setting, title(), options, this));
    _list = new QListWidget(this);
    _list->setObjectName(QStringLiteral("bleTerminals"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setContextMenuPolicy(Qt::CustomContextMenu);
    _list->setIconSize(QSize(24, 24));
    _list->setStyleSheet(QStringLiteral("QListWidget::item { padding-left: 16px; border-bottom: 1px solid %1; }")
                             .arg(QColor(lib_korv_ui::KorvTheme::current().onSurface.red(),
                                         lib_korv_ui::KorvTheme::current().onSurface.green(),
                                         lib_korv_ui::KorvTheme::current().onSurface.blue(), 20)
                                      .name(QColor::HexArgb)));
    _column->addWidget(_list, 1);
    connect(_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        korv::runDetached(_state->connectToDevice({item->data(Qt::UserRole).toString(),
                                                   item->data(Qt::UserRole + 1).toString()}),
                          "ble connect");
    });
    connect(_list, &QListWidget::itemClicked, _list, &QListWidget::itemActivated);
    connect(_list, &QWidget::customContextMenuRequested, this, [this](QPoint pos) {
        QMenu menu(this);
        menu.addAction(bad::attendanceLabel(QStringLiteral("refresh")), [this] { _state->refreshList(); });
        menu.exec(_list->viewport()->mapToGlobal(pos));
    });
    connect(_state, &BleAttendanceState::changed, this, &BleScreen::redisplay);
    connect(_state, &BleAttendanceState::verdictReceived, this,
            [this](const QString& verdict) { korv::runDetached(showVerdict(verdict), "ble verdict"); });
    _state->open();
    redisplay();
}

BleScreen::~BleScreen() { _state->close(); }

QString BleScreen::title() const {
    return bad::attendanceLabel(bad::isSchoolOrAcademy(bad::currentGroupTypeName())
                                    ? QStringLiteral("attendance")
                                    : QStringLiteral("attendance_verification"));
}

void BleScreen::redisplay() {
    const User& me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    const QList<korv::BleDevice> terminals = _state->terminals();
    _list->clear();
    const QIcon icon = bad::terminalIcon();
    for (const korv::BleDevice& terminal : terminals) {
        auto* item = new QListWidgetItem(icon, BleAttendanceState::displayName(terminal.platformName, me), _list);
        item->setData(Qt::UserRole, terminal.id);
        item->setData(Qt::UserRole + 1, terminal.platformName);
        item->setSizeHint(QSize(0, 56));
    }
    _list->setVisible(!terminals.isEmpty());
    delete _empty;
    _empty = nullptr;
    if (terminals.isEmpty()) {
        lib_korv_ui::KorvEmptyInformationConfig config;
        config.message = bad::attendanceLabel(_state->isScanning() ? QStringLiteral("scanning_devices")
                                                                   : QStringLiteral("no_devices_found"));
        config.processing = _state->isScanning() || _state->isProcessing();
        _empty = lib_korv_ui::korvEmptyInformationWidget(config, this);
        _empty->setObjectName(QStringLiteral("bleEmpty"));
        _column->addWidget(_empty, 1);
    }
    if (!_overlay) {
        _overlay = lib_korv_ui::korvEmptyInformationWidget({QString(), std::nullopt, 0, true}, this);
        _overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    _overlay->setGeometry(rect());
    _overlay->setVisible(_state->isConnected() && _state->isProcessing());
    _overlay->raise();
}

QCoro::Task<void> BleScreen::showVerdict(QString verdict) {
    const QString text = BleAttendanceState::verdictText(verdict, KORV_INTERFACE_PROVIDER::instance().loginUserInfo());
    co_await lib_korv_ui::showKorvAdaptiveAlert(this, QString(), text);
}

void BleScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5 || (event->key() == Qt::Key_R && event->modifiers() & Qt::ControlModifier)) {
        _state->refreshList();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool bleAttendanceEntryVisible() {
    if (korv::AppSettings::isDesktopPlatform()) return false;
    const QString type = bad::currentGroupTypeName();
    const bool kind = bad::isSchoolOrAcademy(type) || type.contains(QLatin1String("CORP"));
    return kind && isHALVEK_CREW_RND();
}

QString bleAttendanceEntryLabel() {
    return bad::attendanceLabel(bad::isSchoolOrAcademy(bad::currentGroupTypeName()) ? QStringLiteral("attendance_book_2")
                                                                                     : QStringLiteral("attendance_log"));
}

QString bleAttendanceEntryTooltip() {
    return bad::attendanceLabel(bad::isSchoolOrAcademy(bad::currentGroupTypeName())
                                    ? QStringLiteral("attendance_check_review")
                                    : QStringLiteral("check_in_review"));
}

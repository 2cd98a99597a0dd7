#include "views/mobile_main/launch/qaiv_for_desktop.h"

#include <exception>

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "common/korv_json.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/async.h"

namespace {

// The launch sequence. It outlives nothing: every step after a wait looks at
// the screen through the guard first.
QCoro::Task<void> launch(QPointer<QaivForDesktop> screen) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    session.setAppLaunchProcessing(true, QStringLiteral("QaivForDesktop:launch-begin"));
    session.notifyListeners();
    try {
        const KORV_INTERFACE_PROVIDER::LoadAppInitOptions fast{.enableFastStart = true};
        co_await session.loadAppInitData(fast);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[APP_INIT] loadAppInitData 실패: ") + QString::fromUtf8(e.what()));
        session.setAppLaunchProcessing(false, QStringLiteral("QaivForDesktop:launch-failed"));
        session.notifyListeners();
        if (screen) Q_EMIT screen->launchFinished(false);
        co_return;
    }
    // The launch signal becomes the presence the heartbeat repeats; sending
    // it opens the real-time link.
    const User& me = session.loginUserInfo();
    const auto& device = KORV_DEVICE_PROVIDER::instance();
    korv::Json signal = korv::Json::object();
    signal["connectionCode"] = "msc";
    signal["buildnumber"] = device.buildNumber;
    signal["description"] = "APP_LAUNCHED";
    signal["uuid"] = device.deviceId().value_or(QString()).toStdString();
    signal["usercode"] = me.userCode.toStdString();
    signal["username"] = me.userName.toStdString();
    signal["groupcode"] = "grouplist";
    signal["roomcode"] = "";
    signal["msgcode"] = "";
    signal["state"] = "online";
    auto& link = KORV_SOCKETSERVICE_PROVIDER::instance();
    link.presenceSignal = signal;
    korv::runDetached(
        [](korv::Json s) -> QCoro::Task<void> {
            co_await KORV_SOCKETSERVICE_PROVIDER::instance().sendSignal(std::move(s), QStringLiteral("APP_LAUNCHED"));
        }(signal),
        "APP_LAUNCHED");
    if (screen) Q_EMIT screen->launchFinished(true);
}

}  // namespace

QaivForDesktop::QaivForDesktop(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("QaivForDesktop"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Korvani"), this);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
}

void QaivForDesktop::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_launchStarted) return;
    _launchStarted = true;
    // After the first frame.
    QTimer::singleShot(0, this, [this] { korv::runDetached(launch(QPointer<QaivForDesktop>(this)), "launch"); });
}

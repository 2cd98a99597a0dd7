#include "views/mobile_main/launch/qaiv_for_desktop.h"

#include <exception>

#include <QPointer>
#include <QStackedLayout>
#include <QTimer>

#include "common/debug_log.h"
#include "common/korv_json.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_auth_provider.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/korv_dialogs.h"
#include "platform/async.h"
#include "platform/net_errors.h"
#include "views/mobile_main/home/korv_home.h"
#include "views/mobile_main/launch/welcome_user_screen.h"

namespace {

// The launch sequence. It outlives nothing: every step after a wait looks at
// the screen through the guard first.
QCoro::Task<void> launch(QPointer<QaivForDesktop> screen) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    session.setAppLaunchProcessing(true, QStringLiteral("QaivForDesktop:launch-begin"));
    session.notifyListeners();
    std::exception_ptr failure;
    try {
        const KORV_INTERFACE_PROVIDER::LoadAppInitOptions fast{.enableFastStart = true};
        co_await session.loadAppInitData(fast);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qaivDebugPrint(QStringLiteral("[APP_INIT] loadAppInitData 실패: ") + korv::errorText(failure));
        session.setAppLaunchProcessing(false, QStringLiteral("QaivForDesktop:launch-failed"));
        session.notifyListeners();
        if (screen) Q_EMIT screen->launchFinished(false);
        // One alert, then the welcome screen as the only route.
        if (screen) {
            co_await lib_korv_ui::showKorvAdaptiveAlert(screen, QStringLiteral("alert_title"), QString(),
                                                        QStringLiteral("app_init_failed_relogin"),
                                                        QStringLiteral("admin_input_confirm"));
        }
        if (screen) Q_EMIT screen->welcomeRequested();
        co_return;
    }
    // The launch signal becomes the presence the heartbeat repeats; sending
    // it opens the real-time link.
    const korv::Json signal = QaivForDesktop::entrySignal(QStringLiteral("APP_LAUNCHED"), true);
    auto& link = KORV_SOCKETSERVICE_PROVIDER::instance();
    link.presenceSignal = signal;
    korv::runDetached(
        [](korv::Json s) -> QCoro::Task<void> {
            co_await KORV_SOCKETSERVICE_PROVIDER::instance().sendSignal(std::move(s), QStringLiteral("APP_LAUNCHED"));
        }(signal),
        "APP_LAUNCHED");
    if (screen) {
        screen->update();
        Q_EMIT screen->launchFinished(true);
    }
}

}  // namespace

korv::Json QaivForDesktop::entrySignal(const QString& description, bool withDeviceId) {
    const User& me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    const auto& device = KORV_DEVICE_PROVIDER::instance();
    korv::Json signal = korv::Json::object();
    signal["connectionCode"] = "msc";
    signal["buildnumber"] = device.buildNumber;
    signal["description"] = description.toStdString();
    if (withDeviceId) signal["uuid"] = device.deviceId().value_or(QString()).toStdString();
    signal["usercode"] = me.userCode.toStdString();
    signal["username"] = me.userName.toStdString();
    signal["groupcode"] = "grouplist";
    signal["roomcode"] = "";
    signal["msgcode"] = "";
    signal["state"] = "online";
    return signal;
}

QaivForDesktop::QaivForDesktop(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("QaivForDesktop"));
    _content = new QStackedLayout(this);
    _empty = new QWidget(this);
    _welcome = new WelcomeUserScreen(false, this);
    _content->addWidget(_empty);
    _content->addWidget(_welcome);
    connect(_welcome, &WelcomeUserScreen::loginRequested, this, &QaivForDesktop::loginRequested);
    // Drawn over the content, outside the layout.
    _overlay = new StorageUpgradeOverlay(this);
    connect(&KORV_INTERFACE_PROVIDER::instance(), &KORV_INTERFACE_PROVIDER::changed, this, [this] { chooseContent(); });
    connect(&KORV_LOGIN_INTERFACE(), &KorvAuthProvider::changed, this, [this] { chooseContent(); });
    chooseContent();
}

QaivForDesktop::Content QaivForDesktop::content() const {
    if (_home && _content->currentWidget() == _home) return Content::home;
    if (_content->currentWidget() == _welcome) return Content::welcome;
    return Content::none;
}

void QaivForDesktop::chooseContent() {
    const auto& session = KORV_INTERFACE_PROVIDER::instance();
    QWidget* next = _welcome;
    if (session.isAppLaunchProcessing() || session.isStorageUpgrading()) {
        next = _empty;
    } else if (KORV_LOGIN_INTERFACE().loginState() && !session.isLoginProcess()) {
        // The home (the group list) starts its session life when first shown.
        if (!_home) {
            _home = new Korv_Home(this);
            _content->addWidget(_home);
            Q_EMIT homeCreated(_home);
        }
        next = _home;
    }
    if (_content->currentWidget() != next) _content->setCurrentWidget(next);
    _overlay->raise();
}

void QaivForDesktop::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_launchStarted) return;
    _launchStarted = true;
    // After the first frame.
    QTimer::singleShot(0, this, [this] { korv::runDetached(launch(QPointer<QaivForDesktop>(this)), "launch"); });
}

#include "views/mobile_main/screen_presence.h"

#include <QCoreApplication>

#include "common/debug_log.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/user.h"
#include "platform/async.h"

namespace screen_presence {

namespace {
Sender& installed() {
    static Sender sender;
    return sender;
}
}  // namespace

void setSender(Sender sender) { installed() = std::move(sender); }

QCoro::Task<bool> send(korv::Json signal, QString desc) {
    if (installed()) co_return co_await installed()(std::move(signal), std::move(desc));
    co_return co_await KORV_SOCKETSERVICE_PROVIDER::instance().sendSignal(std::move(signal), std::move(desc));
}

korv::Json placeSignal(const QString& groupCode, const QString& roomCode, const QString& description) {
    const User& me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    korv::Json signal = korv::Json::object();
    signal["connectionCode"] = "msc";
    signal["buildnumber"] = KORV_DEVICE_PROVIDER::instance().buildNumber;
    signal["appinfo"] = "";
    signal["usercode"] = me.userCode.toStdString();
    signal["username"] = me.userName.toStdString();
    signal["groupcode"] = groupCode.toStdString();
    signal["roomcode"] = roomCode.toStdString();
    signal["msgcode"] = "";
    signal["receivers"] = korv::Json::array();
    signal["description"] = description.toStdString();
    signal["state"] = "online";
    return signal;
}

void announce(korv::Json signal, const QString& description, const QString& failurePrefix) {
    KORV_SOCKETSERVICE_PROVIDER::instance().presenceSignal = signal;
    korv::runDetached(
        [](korv::Json s, QString desc, QString prefix) -> QCoro::Task<void> {
            try {
                co_await send(std::move(s), std::move(desc));
            } catch (const std::exception& e) {
                qaivDebugPrint(prefix + QString::fromUtf8(e.what()));
            }
        }(std::move(signal), description, failurePrefix),
        "screen_presence.announce");
}

korv::Json groupListExitSignal(const QString& description) {
    const User& me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    korv::Json signal = korv::Json::object();
    signal["connectionCode"] = "msc";
    signal["buildnumber"] = KORV_DEVICE_PROVIDER::instance().buildNumber;
    signal["description"] = description.toStdString();
    signal["usercode"] = me.userCode.toStdString();
    signal["username"] = me.userName.toStdString();
    signal["groupcode"] = "grouplist";
    signal["roomcode"] = "";
    signal["msgcode"] = "";
    signal["receivers"] = korv::Json::array();
    signal["state"] = "online";
    return signal;
}

void leaveToGroupList(const QString& description, const QString& failurePrefix) {
    if (QCoreApplication::closingDown()) return;
    const User& me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    if (me.userCode.isEmpty() || me.userCode == QLatin1String("0")) return;
    announce(groupListExitSignal(description), description, failurePrefix);
}

}  // namespace screen_presence

#include "services/notifications/notifications_service.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

#include "common/debug_log.h"
#include "models/json_read.h"
#include "common/korv_clock.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "models/server_results.h"
#include "platform/desktop_toast_service.h"
#include "platform/net_errors.h"
#include "platform/preference_store.h"
#include "services/notifications/windows_notification_manager.h"

namespace notifications_service_detail {

struct GuardStore {
    korv::PreferenceStore* store = nullptr;
    bool override = false;
    bool failing = false;
};
GuardStore& guardStore() {
    static GuardStore s;
    return s;
}

korv::PreferenceStore* guardPreferences() {
    const GuardStore& g = guardStore();
    if (g.override) return g.failing ? nullptr : g.store;
    return KORV_INTERFACE_PROVIDER::instance().preferenceStore();
}

QPointer<korv::DesktopToastService>& localService() {
    static QPointer<korv::DesktopToastService> service;
    return service;
}

bool& backgroundInitialised() {
    static bool done = false;
    return done;
}

QList<QVariantMap>& channelMaps() {
    static QList<QVariantMap> maps;
    return maps;
}

QString serviceText(const korv::Json& data, const char* key) { return korv::json::textForm(data, key, QString()); }

bool serviceIsInteger(const QString& text) {
    bool ok = false;
    text.toLongLong(&ok);
    return ok;
}

struct ChannelRow {
    const char* id;
    const char* nameKey;
    const char* descKey;
    bool sound;
    bool vibration;
    bool badge;
};
constexpr ChannelRow kChannels[] = {
    {"qaiv_mute_channel", "noti_channel_mute_chat", "noti_channel_mute_chat_desc", false, false, true},
    {"qaiv_voip_channel", "noti_channel_voip", "noti_channel_voip_desc", true, true, false},
    {"qaiv_message_channel", "noti_channel_message", "noti_channel_message_desc", true, false, true},
    {"qaiv_notice_channel", "noti_channel_notice", "noti_channel_notice_desc", true, true, true},
    {"qaiv_article_channel", "noti_channel_article", "noti_channel_article_desc", true, false, true},
    {"qaiv_box_channel", "box_message", "noti_channel_box_desc", true, true, true},
    {"korv_box_channel", "box_message", "noti_channel_box_desc_c2", true, true, true},
    {"qaiv_invite_channel", "noti_channel_invite", "noti_channel_invite_desc", true, true, true},
    {"korv_schedule_channel", "schedule_alarm", "noti_channel_schedule_desc", true, true, false},
    {"korv_board_comment_channel", "noti_channel_board_comment", "noti_channel_board_comment_desc", true, true, true},
    {"korv_reanalyze_channel", "noti_channel_reanalyze", "noti_channel_reanalyze_desc", true, true, false},
};

bool& toastsReady() {
    static bool ready = false;
    return ready;
}

QCoro::Task<bool> setUpToasts() {
    QPointer<korv::DesktopToastService> service = localService();
    if (!service) co_return false;
    const bool ok = co_await service->initialize(QStringLiteral("Korvani"));
    toastsReady() = ok;
    co_return ok;
}

QCoro::Task<void> showLocalToast(QString title, QString body, bool silent) {
    QPointer<korv::DesktopToastService> service = localService();
    if (!service) throw std::runtime_error("no local notification service");
    const QString identifier = QStringLiteral("local_") + QString::number(QDateTime::currentSecsSinceEpoch());
    const korv::DesktopToastRequest request{identifier, title, body, silent};
    const std::optional<quint32> id = co_await service->show(request);
    if (!id) throw std::runtime_error("the notification service refused the notification");
}

}  // namespace notifications_service_detail

using namespace notifications_service_detail;

// ---------------------------------------------------------------- guard

void OstrelNotificationGuard::setStoreForTests(korv::PreferenceStore* store, bool failing) {
    guardStore() = GuardStore{store, store != nullptr || failing, failing};
}

bool OstrelNotificationGuard::shouldShow(bool isMaskNotice, const QString& msgCode, const QString& roomCode) {
    if (roomCode.isEmpty() || msgCode.isEmpty() || !serviceIsInteger(msgCode)) return true;
    korv::PreferenceStore* prefs = guardPreferences();
    if (!prefs) {
        // Without the record of masked messages an unmasked text could be one
        // that was masked: only the masked notice itself may show.
        qaivDebugPrint(QStringLiteral("[OSTREL_GUARD] 저장소 없음 — 원문 표시 보류 msgCode:") + msgCode +
                       QStringLiteral(" room:") + roomCode);
        return isMaskNotice;
    }
    QList<qint64> codes;
    const std::optional<QString> stored = prefs->getString(prefKey(roomCode));
    if (stored) {
        const QJsonArray list = QJsonDocument::fromJson(stored->toUtf8()).array();
        for (const QJsonValue& v : list) {
            bool ok = false;
            const qint64 code = v.toString().toLongLong(&ok);
            if (ok) codes << code;
        }
    }
    const qint64 code = msgCode.toLongLong();
    if (!isMaskNotice) return !codes.contains(code);
    if (!codes.contains(code)) {
        codes << code;
        while (codes.size() > kMaxCodesPerRoom) codes.removeFirst();
        QJsonArray out;
        for (qint64 c : std::as_const(codes)) out.append(QString::number(c));
        prefs->setString(prefKey(roomCode), QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact)));
    }
    return true;
}

// ---------------------------------------------------------------- service

void NotificationsService::setToastService(korv::DesktopToastService* service) { localService() = service; }

void NotificationsService::resetForTests() {
    backgroundInitialised() = false;
    channelMaps().clear();
}

const QList<QVariantMap>& NotificationsService::qaivAndroidNotificationChannelsdata() { return channelMaps(); }

bool NotificationsService::isToastServiceReady() { return toastsReady(); }

QCoro::Task<void> NotificationsService::initializeLocalNotifications() {
    const bool ok = co_await setUpToasts();
    if (ok) {
        qaivDebugPrint(QStringLiteral("[WINDOWS_NOTI] localNotifier initialized successfully"));
        co_return;
    }
    qaivDebugPrint(QStringLiteral("[WINDOWS_NOTI] localNotifier initialization failed, retrying in 2s..."));
    co_await korv::sleepFor(korv::processContext(), std::chrono::milliseconds(2000));
    const bool retried = co_await setUpToasts();
    qaivDebugPrint(QStringLiteral("[WINDOWS_NOTI] localNotifier retry result: ") +
                   (retried ? QStringLiteral("true") : QStringLiteral("false")));
}

QCoro::Task<void> NotificationsService::showRemoteMessageNotification(PushMessageRecord record, QString description,
                                                                      bool sound) {
    const korv::Json& data = record.data;
    const QString roomCode = serviceText(data, "roomCode");
    const QString msgCode = serviceText(data, "msgCode");
    const QString taskCode = serviceText(data, "taskCode");
    const QString channel = record.notification ? record.notification->channelId : QString();
    // Titles and bodies are what people wrote: only codes go to the log.
    qaivDebugPrint(QStringLiteral("[NOTI] showRemoteMessageNotification ") + description + QStringLiteral(" msgCode:") +
                   msgCode + QStringLiteral(" room:") + roomCode + QStringLiteral(" channel:") + channel +
                   QStringLiteral(" sound:") + (sound ? QStringLiteral("true") : QStringLiteral("false")));
    if (!OstrelNotificationGuard::shouldShow(taskCode == QLatin1String("MASK_NOTIF"), msgCode, roomCode)) {
        qaivDebugPrint(QStringLiteral("[OSTREL_GUARD] 늦게 온 원문 표시 스킵 msgCode:") + msgCode + QStringLiteral(" room:") +
                       roomCode);
        co_return;
    }
    qaivDebugPrint(QStringLiteral("[OSTREL_GUARD] 통과 msgCode:") + msgCode + QStringLiteral(" room:") + roomCode);
    if (!record.notification) {
        qaivDebugPrint(QStringLiteral("[WINDOWS_NOTI] notification is NULL!"));
        co_return;
    }
    const QString groupCode = serviceText(data, "groupCode");
    qaivDebugPrint(QStringLiteral("[WINDOWS_NOTI] Using WindowsNotificationManager - groupCode: ") + groupCode +
                   QStringLiteral(", roomCode: ") + roomCode + QStringLiteral(", msgCode: ") + msgCode);
    QString title = record.notification->title;
    if (title.isEmpty()) title = QStringLiteral("Korvani");
    korv::runDetached(WindowsNotificationManager::instance().showNotification(record.notification->body, data, groupCode,
                                                                              msgCode, roomCode, title),
                      "NOTI:showNotification");
}

QString NotificationsService::missedCallBody(const QString& callerName) {
    using korv_localization::getLocalizedLabel;
    QString name = callerName.trimmed();
    if (name.isEmpty()) name = getLocalizedLabel(QStringLiteral("call_missed_unknown_caller"));
    return name + QStringLiteral(" — ") + getLocalizedLabel(QStringLiteral("call_missed_callback_hint"));
}

QCoro::Task<void> NotificationsService::showMissedCallSilentNotification(QString callerName, QString callType) {
    const QString title = korv_localization::getLocalizedLabel(QStringLiteral("call_missed_busy_title"));
    co_await showLocalToast(title, missedCallBody(callerName), true);
}

QCoro::Task<void> NotificationsService::showReanalyzeResultLocalNotification(QString body, QString payload,
                                                                             QString title) {
    co_await showLocalToast(title, body, false);
}

QCoro::Task<void> NotificationsService::applyMaskToRoomNotification(QString msgCode, QString roomCode) {
    if (msgCode.isEmpty() || roomCode.isEmpty()) co_return;
    const QString masked = korv_localization::getLocalizedLabel(QStringLiteral("moderation.push_masked"));
    QString failure;
    try {
        co_await WindowsNotificationManager::instance().replaceWithMasked(masked, msgCode, roomCode);
    } catch (...) {
        failure = korv::errorText(std::current_exception());
    }
    if (!failure.isEmpty()) qaivDebugPrint(QStringLiteral("[MASK_REPLACE] 실패(무해): ") + failure);
}

QCoro::Task<int> NotificationsService::cleanupStaleNotifications() {
    int sum = 0;
    try {
        QStringList rooms;
        auto& session = KORV_INTERFACE_PROVIDER::instance();
        const auto all = session.getAllChatData();
        for (const auto& cd : all) {
            const RoomMainPtr room = cd ? cd->getRoomInfo() : nullptr;
            if (!room || room->isDeleted) continue;
            if (cd->getUnReadCount() == 0) rooms << room->roomcode;
        }
        auto& manager = WindowsNotificationManager::instance();
        for (const QString& room : std::as_const(rooms)) {
            const int before = manager.trackedCount();
            co_await manager.closeAllNotificationsForRoomCode(room, QStringLiteral("m"));
            sum += before - manager.trackedCount();
        }
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[NOTI] cleanupStaleNotifications 에러: ") + korv::errorText(std::current_exception()));
        co_return 0;
    }
    if (sum > 0) qaivDebugPrint(QStringLiteral("[NOTI] Windows 알림 정리: ") + QString::number(sum) + QStringLiteral("건"));
    co_return sum;
}

QCoro::Task<void> NotificationsService::cancelAllScheduleNotifications() {
    // Reminders raised here are shown at once; nothing is pending to cancel.
    co_return;
}

QCoro::Task<void> NotificationsService::openNotificationSettings() {
    // Linux desktops have no common settings page for notifications: the
    // notification server's own settings are the user's desktop's.
    qaivDebugPrint(QStringLiteral("openNotificationSettings 실패: no notification settings page on this desktop"));
    co_return;
}

QCoro::Task<void> NotificationsService::ensureBackgroundNotificationInit() {
    if (backgroundInitialised()) co_return;
    const bool ok = co_await setUpToasts();
    if (!ok) {
        qaivDebugCAR(QStringLiteral("ensureBackgroundNotificationInit failed notification service unavailable"));
        co_return;
    }
    setupNotificationChannels();
    backgroundInitialised() = true;
}

void NotificationsService::setupNotificationChannels() {
    qaivDebugPrint(QStringLiteral("setupNotificationChannels"));
    using korv_localization::getLocalizedLabel;
    for (const ChannelRow& row : kChannels) {
        QVariantMap channel;
        channel.insert(QStringLiteral("id"), QString::fromLatin1(row.id));
        channel.insert(QStringLiteral("name"), getLocalizedLabel(QString::fromLatin1(row.nameKey)));
        channel.insert(QStringLiteral("desc"), getLocalizedLabel(QString::fromLatin1(row.descKey)));
        channel.insert(QStringLiteral("playSound"), row.sound);
        channel.insert(QStringLiteral("enableVibration"), row.vibration);
        channel.insert(QStringLiteral("showBadge"), row.badge);
        channel.insert(QStringLiteral("enableLights"), false);
        createQaivNotificationChannel(channel);
    }
}

void NotificationsService::createQaivNotificationChannel(const QVariantMap& channel) { channelMaps() << channel; }

QCoro::Task<void> saveFMCToken(QString userCode, std::optional<QString> deviceId) {
    tokenList().clear();
    if (!deviceId || deviceId->isEmpty()) {
        co_await KORV_INTERFACE_PROVIDER::instance().initPlatformInfomation();
        deviceId = KORV_DEVICE_PROVIDER::instance().current_deviceId;
        if (!deviceId || deviceId->isEmpty()) co_return;
    }
    if (userCode == QLatin1String("0")) co_return;
    auto http = HttpHelper::create();
    const QList<Token> tokens = co_await http->set_Request_DeviceInformation(userCode, *deviceId);
    tokenList().append(tokens);
}

#include "utils/app_provider_sink.h"

#include "platform/async.h"
#include "services/notifications/notifications_service.h"
#include "services/notifications/windows_notification_manager.h"

void AppProviderSink::showPushMessageNotification(const PushMessageRecord& record, const QString& logTag, bool sound) {
    korv::runDetached(NotificationsService::showRemoteMessageNotification(record, logTag, sound),
                      "provider:showRemoteMessageNotification");
}

QCoro::Task<int> AppProviderSink::cleanupStaleNotifications() {
    const int closed = co_await NotificationsService::cleanupStaleNotifications();
    co_return closed;
}

QCoro::Task<void> AppProviderSink::showReanalyzeResultLocalNotification(QString body, QString payload, QString title) {
    co_await NotificationsService::showReanalyzeResultLocalNotification(body, payload, title);
}

void AppProviderSink::applyMaskToRoomNotification(const QString& msgCode, const QString& roomCode) {
    korv::runDetached(NotificationsService::applyMaskToRoomNotification(msgCode, roomCode), "provider:applyMask");
}

void AppProviderSink::closeAllNotificationsForRoomCode(const QString& roomCode) {
    korv::runDetached(WindowsNotificationManager::instance().closeAllNotificationsForRoomCode(roomCode),
                      "provider:closeRoomNotifications");
}

QCoro::Task<void> AppProviderSink::saveFMCToken(QString userCode, std::optional<QString> deviceId) {
    co_await ::saveFMCToken(userCode, deviceId);
}

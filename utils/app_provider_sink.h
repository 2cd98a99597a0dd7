#pragma once
// The feature providers the real-time link and the session core reach
// through ProviderSink: the badges (FeatureProvidersSink) and the desktop
// notifications, which go to the notification service and its manager.
#include "library_statusManager/session_core_sinks.h"

class AppProviderSink : public FeatureProvidersSink {
public:
    void showPushMessageNotification(const PushMessageRecord& record, const QString& logTag, bool sound) override;
    QCoro::Task<int> cleanupStaleNotifications() override;
    QCoro::Task<void> showReanalyzeResultLocalNotification(QString body, QString payload, QString title) override;
    void applyMaskToRoomNotification(const QString& msgCode, const QString& roomCode) override;
    void closeAllNotificationsForRoomCode(const QString& roomCode) override;
    QCoro::Task<void> saveFMCToken(QString userCode, std::optional<QString> deviceId) override;
};

#pragma once
// What the real-time link needs of the feature providers and notifications:
// desktop notifications, unread badges, the box pools, schedules and
// reactions.
// The program installs the real object (see utils/app_entry.cpp); until then
// every method answers neutrally and logs "not wired" once (common/sink_slot.h).
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "common/sink_slot.h"

class KorvSchedule;

// The map a push message would carry, built locally to show a desktop
// notification: data (texts; "msgType" tells where a click leads) and the
// notification part.
struct PushMessageRecord {
    struct Notification {
        QString title;
        QString body;
        QString channelId;
    };
    korv::Json data = korv::Json::object();
    std::optional<Notification> notification;
};

class ProviderSink : public SinkSlot<ProviderSink> {
public:
    static constexpr const char* kSinkName = "ProviderSink";
    virtual ~ProviderSink() = default;

    // Notifications.
    virtual void showPushMessageNotification(const PushMessageRecord& record, const QString& logTag, bool sound) { notWired("showPushMessageNotification"); }
    // Closes the message notifications of rooms without unread messages.
    virtual QCoro::Task<int> cleanupStaleNotifications();
    virtual QCoro::Task<void> showReanalyzeResultLocalNotification(QString body, QString payload, QString title);
    virtual void applyMaskToRoomNotification(const QString& msgCode, const QString& roomCode) { notWired("applyMaskToRoomNotification"); }
    virtual void closeAllNotificationsForRoomCode(const QString& roomCode) { notWired("closeAllNotificationsForRoomCode"); }
    // Registers the device for the user and refreshes the push-token list.
    virtual QCoro::Task<void> saveFMCToken(QString userCode, std::optional<QString> deviceId);

    // Unread badges.
    virtual void notifyBadgeListeners() { notWired("notifyBadgeListeners"); }
    virtual QCoro::Task<void> setAppBadgeCount(QString reason, bool force);
    virtual QCoro::Task<void> updateBddgeCount(QString reason, bool force);

    // Boxes: the sent box's title when the box is in the sent-box pool.
    virtual std::optional<QString> sentBoxTitle(const QString& boxCode) {
        notWired("sentBoxTitle");
        return std::nullopt;
    }
    // Refetches a sent box's responses (no freshness shortcut).
    virtual QCoro::Task<void> getResponsesAfterChange(QString boxCode, QString reason);
    virtual void removeBoxByCode(const QString& boxCode) { notWired("removeBoxByCode"); }
    virtual void notifyBoxListeners() { notWired("notifyBoxListeners"); }

    // Schedules and reactions.
    virtual QCoro::Task<QList<KorvSchedule>> getChatSchedules2(QString userCode);
    virtual QCoro::Task<void> getEmotionAsList(QString userCode, QString roomCode);
};

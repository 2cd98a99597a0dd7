#pragma once
// The one entry point for raising, replacing and clearing local
// notifications: remote messages pass the content guard and go to the
// desktop notification manager; missed calls and re-analysis results are
// local toasts; stale toasts of read rooms are closed. Every operation is
// static; the state lives in a few process-wide values and the manager.
#include <optional>

#include <QList>
#include <QString>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include "library_communication/sinks/provider_sink.h"

namespace korv {
class DesktopToastService;
class PreferenceStore;
}  // namespace korv

// Keeps the unmasked text of a message from appearing after its masked
// replacement was announced (a late unmasked push).
class OstrelNotificationGuard {
public:
    static constexpr int kMaxCodesPerRoom = 60;
    // Show: true; skip: false. A store that cannot be read or written answers
    // false for an unmasked message (its text must not slip through) and true
    // for a mask notice (its text is the masked one).
    static bool shouldShow(bool isMaskNotice, const QString& msgCode, const QString& roomCode);
    static QString prefKey(const QString& roomCode) { return QStringLiteral("ostrel_masked_set_") + roomCode; }
    // The store the guard uses (the session's when none is set; tests set their own).
    static void setStoreForTests(korv::PreferenceStore* store, bool failing = false);
};

class NotificationsService {
public:
    // The toast service for local notifications (missed calls, re-analysis);
    // the desktop notification manager shows the chat-style ones.
    static void setToastService(korv::DesktopToastService* service);

    static QCoro::Task<void> initializeLocalNotifications();
    // The toast service answered the last set-up.
    static bool isToastServiceReady();
    static QCoro::Task<void> showRemoteMessageNotification(PushMessageRecord record, QString description, bool sound);
    static QCoro::Task<void> showMissedCallSilentNotification(QString callerName, QString callType);
    static QCoro::Task<void> showReanalyzeResultLocalNotification(QString body, QString payload, QString title);
    static QCoro::Task<void> applyMaskToRoomNotification(QString msgCode, QString roomCode);
    static QCoro::Task<int> cleanupStaleNotifications();
    static QCoro::Task<void> cancelAllScheduleNotifications();
    static bool isNotificationPermissionGranted() { return true; }
    static QCoro::Task<void> openNotificationSettings();
    static void setBadgeFromRemoteNotification(const PushMessageRecord&) {}
    static QCoro::Task<void> ensureBackgroundNotificationInit();
    static void setupNotificationChannels();
    static void createQaivNotificationChannel(const QVariantMap& channel);

    // The created channels (the desktop has none of its own: these lists are the effect).
    static const QList<QVariantMap>& qaivAndroidNotificationChannelsdata();
    // The body of the missed-call toast.
    static QString missedCallBody(const QString& callerName);
    // Forgets the process-wide state (tests).
    static void resetForTests();
};

// Registers this device for the user with the server and refills the token list.
QCoro::Task<void> saveFMCToken(QString userCode, std::optional<QString> deviceId = std::nullopt);

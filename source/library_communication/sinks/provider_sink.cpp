#include "library_communication/sinks/provider_sink.h"

#include "models/korv_schedule.h"

QCoro::Task<int> ProviderSink::cleanupStaleNotifications() {
    notWired("cleanupStaleNotifications");
    co_return int{};
}

QCoro::Task<void> ProviderSink::showReanalyzeResultLocalNotification(QString, QString, QString) {
    notWired("showReanalyzeResultLocalNotification");
    co_return;
}

QCoro::Task<void> ProviderSink::saveFMCToken(QString, std::optional<QString>) {
    notWired("saveFMCToken");
    co_return;
}

QCoro::Task<void> ProviderSink::setAppBadgeCount(QString, bool) {
    notWired("setAppBadgeCount");
    co_return;
}

QCoro::Task<void> ProviderSink::updateBddgeCount(QString, bool) {
    notWired("updateBddgeCount");
    co_return;
}

QCoro::Task<void> ProviderSink::getResponsesAfterChange(QString, QString) {
    notWired("getResponsesAfterChange");
    co_return;
}

QCoro::Task<QList<KorvSchedule>> ProviderSink::getChatSchedules2(QString) {
    notWired("getChatSchedules2");
    co_return QList<KorvSchedule>{};
}

QCoro::Task<void> ProviderSink::getEmotionAsList(QString, QString) {
    notWired("getEmotionAsList");
    co_return;
}

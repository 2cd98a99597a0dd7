#include "library_statusManager/provider_sink.h"

#include "services/schedule/korv_schedule.h"


QCoro::Task<int> ProviderSink::cleanupStaleNotifications() { co_return 0; }
QCoro::Task<void> ProviderSink::showReanalyzeResultLocalNotification(QString, QString, QString) { co_return; }
QCoro::Task<void> ProviderSink::saveFMCToken(QString, std::optional<QString>) { co_return; }
QCoro::Task<void> ProviderSink::setAppBadgeCount(QString, bool) { co_return; }
QCoro::Task<void> ProviderSink::updateBddgeCount(QString, bool) { co_return; }
QCoro::Task<void> ProviderSink::getResponsesAfterChange(QString, QString) { co_return; }
QCoro::Task<QList<KorvSchedule>> ProviderSink::getChatSchedules2(QString) { co_return QList<KorvSchedule>{}; }
QCoro::Task<void> ProviderSink::getEmotionAsList(QString, QString) { co_return; }

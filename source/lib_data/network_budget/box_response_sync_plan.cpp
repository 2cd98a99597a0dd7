#include "lib_data/network_budget/box_response_sync_plan.h"

BoxResponseSyncPlan planBoxResponseSync(const QStringList& boxCodes, const QHash<QString, korv::TimePoint>& lastSyncAt,
                                        korv::TimePoint now, const QSet<QString>& visibleInOpenRoom) {
    QStringList candidates;
    for (const QString& code : boxCodes) {
        if (!code.isEmpty() && !candidates.contains(code)) candidates.append(code);
    }
    auto stale = [&](const QString& code) {
        auto it = lastSyncAt.find(code);
        return it == lastSyncAt.end() || now - *it >= std::chrono::minutes(10);
    };
    QStringList now3;
    for (const QString& code : candidates) {
        if (visibleInOpenRoom.contains(code)) now3.append(code);
    }
    for (const QString& code : candidates) {
        if (!visibleInOpenRoom.contains(code) && stale(code)) now3.append(code);
    }
    BoxResponseSyncPlan plan;
    plan.fetchNow = now3.mid(0, 3);
    for (const QString& code : candidates) {
        if (!plan.fetchNow.contains(code)) plan.deferred.append(code);
    }
    return plan;
}

#pragma once
// Which boxes' responses to fetch now and which to leave for later while the
// line is LOW: the boxes shown in the open room first, then stale ones, at
// most three.
#include <QHash>
#include <QSet>
#include <QStringList>

#include "common/korv_clock.h"

struct BoxResponseSyncPlan {
    QStringList fetchNow;
    QStringList deferred;
    bool hasDeferred() const { return !deferred.isEmpty(); }
};

BoxResponseSyncPlan planBoxResponseSync(const QStringList& boxCodes, const QHash<QString, korv::TimePoint>& lastSyncAt,
                                        korv::TimePoint now, const QSet<QString>& visibleInOpenRoom);

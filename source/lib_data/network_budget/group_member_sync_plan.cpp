#include "lib_data/network_budget/group_member_sync_plan.h"

GroupMemberSyncPlan planGroupMemberSync(const QStringList& fullGroups, const QStringList& incrementalGroups, bool paced) {
    GroupMemberSyncPlan plan;
    if (paced) {
        for (int i = 0; i < incrementalGroups.size(); i += 3) plan.incrementalBatches.append(incrementalGroups.mid(i, 3));
        plan.deferredFullFetch = fullGroups;
    } else {
        plan.fullFetchNow = fullGroups;
        if (!incrementalGroups.isEmpty()) plan.incrementalBatches.append(incrementalGroups);
    }
    return plan;
}

#pragma once
// Audience (reach) policies of a group: whom the signed-in user may reach.
// The profiles come from the audience profile store; the rules that read a
// profile are not built yet, so every test answers with the policy's
// defaults: everything is allowed.
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "models/korv_chat_data.h"
#include "models/user.h"

class GroupMain;

namespace AudienceTargets {
// Whether the group's audience policy lets the signed-in user do it
// ("createGroupRoom", ...); true on any error.
bool canDoInGroup(const GroupMain& group, const QString& capability);
// Makes the groups' policies current: refreshes loaded profiles older than
// 60 s without waiting, loads the missing ones and waits for them at most
// 2 s (then the defaults decide); never fails.
QCoro::Task<void> ensureReady(QStringList groupCodes);
constexpr int kEnsureReadyWaitMs = 2000;
// The users of the group the signed-in user may reach: the members of the
// group's rooms that are not "2" rooms, then the group's members, each from
// the group user pool, each once (no empty codes, no deleted records).
// chatData none: the session's chat data of the group.
QList<UserPtr> reachableIn(const GroupMain& group, std::optional<QList<KorvChatDataPtr>> chatData = std::nullopt);
// Whether the signed-in user can reach anyone but themselves in the group to
// start a chat; answers are kept 5 s per group; false on any error.
bool hasAnyoneToStart(const GroupMain& group);
// Forgets those answers (the group's policy changed).
void clearStartCache();
}  // namespace AudienceTargets

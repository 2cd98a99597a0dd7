#pragma once
// Audience (reach) policies of a group. Only the capability test is here so
// far; it allows everything until the policy profiles are read.
#include <QString>

class GroupMain;

namespace AudienceTargets {
// Whether the group's audience policy lets the signed-in user do it
// ("createGroupRoom", ...); true on any error.
bool canDoInGroup(const GroupMain& group, const QString& capability);
}  // namespace AudienceTargets

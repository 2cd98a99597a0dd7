#pragma once
// Role name and description of a user kind in a group kind.
#include <QString>

#include "models/group/group_type.h"

struct GroupUserRoleDisplay {
    QString roleLabel;
    QString roleDescription;
};

namespace group_role_mapper {
// Both texts are looked up in the current language at the time of the call.
GroupUserRoleDisplay getGroupRoleDisplay(GroupType groupType, UserType userType);
}  // namespace group_role_mapper

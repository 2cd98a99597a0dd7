#include "services/groups/audience_targets.h"

bool AudienceTargets::canDoInGroup(const GroupMain&, const QString&) { return true; }

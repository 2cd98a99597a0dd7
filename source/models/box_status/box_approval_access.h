#pragma once
// Who decides the current approval step of a box, and the pending label the
// cards show for it.
#include <optional>

#include <QString>

#include "models/box_status/box_status_facts.h"

namespace BoxApprovalAccess {
// The current step index when the given user must decide it now: only for a
// "FORM_BOXMESSAGE" with approval that can still be modified, is not locked,
// and whose approval is "WORKING".
std::optional<int> currentOrder(const BoxFacts& box, const QString& userCode);
// "approval_in_progress", or "approval_request" ("_line" in line mode) when
// the user must decide now.
QString pendingLabelKey(const BoxFacts& box, const QString& userCode, bool line);
// The approver after the current one; "NONE" when there is none.
QString nextApproverCode(const BoxFacts& box, const QString& currentApproverCode);
}  // namespace BoxApprovalAccess

#include "models/box_status/box_approval_access.h"

namespace BoxApprovalAccess {

std::optional<int> currentOrder(const BoxFacts& box, const QString& userCode) {
    if (box.type != QLatin1String("FORM_BOXMESSAGE") || !box.hasApproval) return std::nullopt;
    if (userCode.isEmpty() || userCode == QLatin1String("UNDEFINED")) return std::nullopt;
    if (!box.canModifySubmission() || box.status == QLatin1String("LOCKED")) return std::nullopt;
    if (!box.approvalInfo || box.approvalInfo->approval_status != QLatin1String("WORKING")) return std::nullopt;
    const int index = box.approvalInfo->approval_order;
    const QStringList& sequence = box.approvalSequence.isEmpty() ? box.approvalInfo->approval : box.approvalSequence;
    if (index < 0 || index >= sequence.size()) return std::nullopt;
    if (box.approvalInfo->approval_order_usercode != userCode || sequence[index] != userCode) return std::nullopt;
    return index;
}

QString pendingLabelKey(const BoxFacts& box, const QString& userCode, bool line) {
    if (!currentOrder(box, userCode)) return QStringLiteral("approval_in_progress");
    return line ? QStringLiteral("approval_request_line") : QStringLiteral("approval_request");
}

QString nextApproverCode(const BoxFacts& box, const QString& currentApproverCode) {
    if (!box.approvalInfo) return QStringLiteral("NONE");
    const QStringList& sequence = box.approvalSequence.isEmpty() ? box.approvalInfo->approval : box.approvalSequence;
    const qsizetype at = sequence.indexOf(currentApproverCode);
    if (at < 0 || at + 1 >= sequence.size()) return QStringLiteral("NONE");
    return sequence[at + 1];
}

}  // namespace BoxApprovalAccess

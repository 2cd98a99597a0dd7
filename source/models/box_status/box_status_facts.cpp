#include "models/box_status/box_status_facts.h"

#include "models/box_status/box_status_resolver.h"

namespace {

bool boxFactsValueHasContent(const korv::Json& value) {
    if (value.is_null()) return false;
    if (value.is_string()) return !QString::fromStdString(value.get<std::string>()).trimmed().isEmpty();
    if (value.is_array() || value.is_object()) return !value.empty();
    return true;
}

}  // namespace

bool BoxResponseFacts::isCounted() const {
    return del_yn != QLatin1String("Y") && !rescode.contains(QLatin1String("temporary"));
}

bool BoxResponseFacts::hasWrittenContent() const {
    if (sketchCount > 0) return true;
    if (!tcomment.trimmed().isEmpty()) return true;
    if (!response.is_array()) return false;
    for (const korv::Json& entry : response) {
        if (!entry.is_object()) continue;
        const auto it = entry.find("value");
        if (it != entry.end() && boxFactsValueHasContent(*it)) return true;
    }
    return false;
}

bool BoxApprovalFacts::isApprovalFinished() const {
    return approval_status == QLatin1String("APPROVED") || approval_status == QLatin1String("REJECTED");
}

bool BoxFacts::hasContentItems() const { return contents.is_array() && !contents.empty(); }

bool BoxFacts::hasInputItems() const {
    if (!contents.is_array()) return false;
    for (const korv::Json& item : contents) {
        if (item.is_object() && item.contains("bnecessity")) return true;
    }
    return false;
}

bool BoxFacts::isInformationalMessage() const {
    if (!typeHas("BOXMESSAGE") || hasApproval) return false;
    return typeHas("FORM_BOXMESSAGE") || !box_status_resolver::boxHasFillableItems(*this);
}

bool BoxFacts::isSubmissionDeadlineElapsed() const {
    if (typeHas("FORM") || !scheduledclosedate) return false;
    return korv::nowMicros() >= *scheduledclosedate;
}

bool BoxFacts::canModifySubmission() const {
    return status != QLatin1String("CLOSED") && !isSubmissionDeadlineElapsed();
}

bool BoxFacts::showResponseLock() const {
    if (typeHas("FORM_BOXMESSAGE") || isInformationalMessage()) return false;
    const bool lockedOrClosed = status == QLatin1String("LOCKED") || status == QLatin1String("CLOSED");
    return lockedOrClosed && !isSubmissionDeadlineElapsed();
}

bool BoxFacts::canManageResponseLock() const {
    return type == QLatin1String("BOXMESSAGE") && !isInformationalMessage() && canModifySubmission();
}

QString BoxFacts::getStatus() const {
    const QString working = QStringLiteral("WORKING");
    const QString done = QStringLiteral("DONE");
    if (hasApproval) {
        const bool finished = status == QLatin1String("APPROVED") || status == done || status == QLatin1String("REJECTED");
        return finished ? done : working;
    }
    for (const BoxResponseFacts& r : responseList) {
        if (r.status != done && r.status != QLatin1String("REJECT")) return working;
    }
    return done;
}

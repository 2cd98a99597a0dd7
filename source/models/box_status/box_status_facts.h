#pragma once
// What the box status rules and the box cards read of a box and of its
// responses. The box pools own the records; a caller fills these views from
// them (the full box model converts itself), so the rules need nothing above
// the models layer.
#include <optional>

#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

#include "common/korv_clock.h"
#include "common/korv_json.h"

// One answer to a box, as far as the status rules look at it.
struct BoxResponseFacts {
    QString rescode;  // holds "temporary" while the server has not confirmed it
    QString boxcode;
    QString groupcode;
    QString usercode;
    QString status;
    QString del_yn = QStringLiteral("N");
    QString tcomment;
    korv::Json response = korv::Json::array();  // answer entries, maps with "value"
    int sketchCount = 0;
    std::optional<korv::TimePoint> insertdate;
    std::optional<korv::TimePoint> moditydate;

    bool isCounted() const;
    // A sketch, a non-blank teacher comment or an answer value that is not empty.
    bool hasWrittenContent() const;
};

// The approval state of a box, as the approval rules computed it.
struct BoxApprovalFacts {
    QStringList approval;  // approver codes in order
    int approval_count = 0;
    int approval_order = 0;  // steps already decided
    QString approval_status;  // "WORKING", "APPROVED" or "REJECTED"
    std::optional<QString> approval_order_usercode;
    bool isapprovaltarget = false;
    bool isforwardtarget = false;
    QString this_user_response_status = QStringLiteral("UNDEFINED");

    bool isApprovalFinished() const;
};

struct BoxFacts {
    QString boxcode;
    QString groupcode;
    QString usercode;  // the owner
    QString type;
    QString title;
    QStringList tags;
    QString desc;
    korv::Json contents = korv::Json::array();  // item maps
    QString status;
    std::optional<korv::TimePoint> insertdate;
    std::optional<korv::TimePoint> moditydate;
    std::optional<korv::TimePoint> lastresponseat;
    std::optional<korv::TimePoint> scheduledclosedate;
    QString del_yn = QStringLiteral("N");
    QStringList receiverUserCodes;
    bool hasApproval = false;
    QStringList approvalSequence;
    std::optional<BoxApprovalFacts> approvalInfo;
    bool notifyOnResponse = true;
    QList<BoxResponseFacts> responseList;

    bool typeHas(const char* part) const { return type.contains(QLatin1String(part)); }
    bool hasContentItems() const;
    // An item with the key "bnecessity".
    bool hasInputItems() const;
    bool isInformationalMessage() const;
    // Never for form types or without a deadline; else now is not before it.
    bool isSubmissionDeadlineElapsed() const;
    bool canModifySubmission() const;
    bool showResponseLock() const;
    bool canManageResponseLock() const;
    // "DONE" or "WORKING" as the in-progress badge reads it.
    QString getStatus() const;
};

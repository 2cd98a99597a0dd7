#pragma once
// Results of box decisions on the server: an approval step and a deadline.
#include <optional>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "common/korv_clock.h"
#include "common/korv_json.h"

// A response the decision changed.
struct ApprovalResponseChange {
    QString rescode;
    QString usercode;
    QString status;
    korv::Json response = korv::Json::array();
};

class ApprovalDecisionResult {
public:
    bool success = false;
    std::optional<QString> reason;
    QString status;
    QStringList sequence;
    QList<ApprovalResponseChange> responses;
    std::optional<qint64> deliveryPendingCount;
    bool deliveryUnconfirmed = false;

    static ApprovalDecisionResult failure(const QString& reason);
    // Reads the answer of a decision route against the responses it may
    // change (response code → user code) and the box's current sequence.
    static ApprovalDecisionResult parse(int status, const std::optional<korv::Json>& decoded,
                                        const QMap<QString, QString>& expectedResponses,
                                        const QStringList& currentSequence);
    bool needsReload() const;
    QString failureLabelKey() const;
};

struct BoxDeadlineResult {
    bool success = false;
    std::optional<korv::TimePoint> deadline;
    std::optional<QString> reason;
};

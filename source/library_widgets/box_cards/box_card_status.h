#pragma once
// The status areas of the sent and received box cards: the approval state a
// card keeps, and what its status shows. Drawing reads these and never
// changes a box or a response: the approver's unread responses are marked
// read only by the open action (responsesToMarkRead).
#include <optional>

#include <QList>
#include <QRgb>
#include <QString>
#include <qcoro/qcorotask.h>

#include "models/box_status/box_status_resolver.h"

class QObject;

enum class BoxCardMode { list, review, chat };

// What a status area shows.
struct BoxStatusView {
    enum class Kind { none, spacer, text, pill, approvalPill, gauge };
    Kind kind = Kind::none;
    QString text;
    QRgb color = box_status_resolver::kStatusBlack;
    int gaugeTotal = 0;
    int gaugeDone = 0;
    int gaugeUnread = 0;
};

// The signed-in user's own responses of a list that are not deleted.
QList<BoxResponseFacts> boxCardOwnResponses(const QList<BoxResponseFacts>& responses);
// Counted own responses (the "+N" pill of message boxes).
int boxCardOwnCountedResponses(const BoxFacts& box);

// Brings the box's responses up to date when older than a minute, while
// context lives. False when that failed (logged under `what`, harmless: the
// card keeps what it shows).
QCoro::Task<bool> boxCardRefreshResponses(QObject* context, BoxFacts box, QString tag, QString what);

// Writes READ for each response through the box model, without waiting;
// a failure is only logged.
void boxCardMarkRead(const QList<BoxResponseFacts>& responses, const char* card);

// The box's approval information, recomputed when forced or not yet known.
const std::optional<BoxApprovalFacts>& ensureApprovalInfo(BoxFacts& box, bool force);

// Whose approval step it is, and the "n/m" order text, as both cards keep them.
class BoxApprovalTurn {
public:
    bool isMyApprovalTurn = false;
    QString approvalOrderText;

    // A completed refresh (the box's approval information recomputed).
    void applyRefresh(BoxFacts& box);

protected:
    void takeTurn(const BoxApprovalFacts& info);
    void takeOrder(const BoxApprovalFacts& info);
};

// The sent card's approval and status fields.
class SentBoxStatus : public BoxApprovalTurn {
public:
    bool hasApproval = false;
    QString nextApproverCode = QStringLiteral("UNDEFINED");
    bool approvalInvolved = false;
    bool forwardInvolved = false;
    QRgb statusColor = box_status_resolver::kStatusBlack;
    std::optional<QString> lastFetchBoxcode;

    // At card creation; true when the approval refresh is to start.
    bool initApproval(BoxFacts& box);
    // The responses the user's open action turns READ: the user's own UNREAD
    // responses when the current approval step is theirs.
    QList<BoxResponseFacts> responsesToMarkRead(const BoxFacts& box) const;
    // True (once per box code) when a redraw is to fetch the box's responses.
    bool takeFetchTurn(const BoxFacts& box);

    BoxStatusView buildStatus(BoxFacts& box, BoxCardMode mode, QRgb warning);
    // The same with the box's progress already counted.
    BoxStatusView buildStatus(BoxFacts& box, BoxCardMode mode, QRgb warning,
                              const box_status_resolver::BoxProgress& progress);
    QString getStatusLable(BoxFacts& box, const QString& status, bool chat, QRgb warning,
                           const box_status_resolver::BoxProgress& progress);
    std::optional<box_status_resolver::BoxStatusLabel> deadlineDisplayStatus(
        const BoxFacts& box, QRgb warning, const box_status_resolver::BoxProgress& progress) const;
};

// The received card's approval fields and status text.
class ReceivedBoxStatus : public BoxApprovalTurn {
public:
    bool hasApproval = false;
    QRgb statusColor = box_status_resolver::kStatusBlack;

    // At card creation (it sets the order text); true when the approval
    // refresh is to start.
    bool init(BoxFacts& box, bool chat);
    QList<BoxResponseFacts> responsesToMarkRead(const BoxFacts& box) const;

    // The user's own responses for the fold: the group handed in, else the
    // box's list, else the pool's received responses of the box.
    static QList<BoxResponseFacts> myResponsesForFold(const BoxFacts& box, const QList<BoxResponseFacts>& groupResponses);
    box_status_resolver::BoxStatusLabel statusText(BoxFacts& box, const QString& s0,
                                                   const QList<BoxResponseFacts>& groupResponses, bool chat,
                                                   QRgb warning);
    // The corner badge: shown, and which icon.
    static std::optional<QString> cornerBadgeIcon(const BoxFacts& box, const QString& s0);
};

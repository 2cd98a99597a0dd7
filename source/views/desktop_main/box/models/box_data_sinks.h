#pragma once
// The box data layer behind the seams that wait for it: the box signals of
// the real-time link, the link's reconnect pass, the box bubble's pools and
// lookups, and the session's start-up and logout steps.
#include <QHash>

#include "library_statusManager/session_core_sinks.h"
#include "library_widgets/bubbles/box/box_bubble_sink.h"
#include "views/desktop_main/box/models/box_main.h"

class KORV_INTERFACE_PROVIDER;

// A box signal refreshes its group (or all groups) after the run in flight,
// under the scope the signal started.
class BoxPoolSignalSink : public BoxSyncSignalSink {
public:
    QCoro::Task<void> refreshBoxGroupAfterSignal(QString groupCode, BoxSignalScope scope) override;
    QCoro::Task<void> updateBoxPoolAllGroups(QString userCode, QString reason, BoxSignalScope scope) override;
};

// The session core, with an all-groups box pass after every reconnect.
class BoxSessionSink : public SessionCoreSink {
public:
    QCoro::Task<void> syncBoxesAfterReconnect() override;
};

// The box bubble reads the pools and asks the sync; the screens that open a
// box are not part of the data layer and keep their placeholders.
class BoxBubblePoolSink : public bubbles::box::BoxBubbleSink {
public:
    QList<BoxFacts> pooledBoxes(const QString& boxcode) override;
    QList<BoxResponseFacts> pooledResponses(const QString& boxcode, const QString& usercode) override;
    std::optional<BoxFacts> copiedParent(const BoxResponseFacts& response) override;
    void addToPool(const BoxFacts& box) override;
    void addResponsesToPool(const QList<BoxResponseFacts>& responses) override;
    std::optional<BoxApprovalFacts> approvalInfo(const BoxFacts& box) override;
    QCoro::Task<bubbles::box::BoxLookupAnswer> fetchBox(QString boxcode, QString groupcode, QString senderUsercode,
                                                        bool background) override;
    QCoro::Task<bubbles::box::BoxLookupAnswer> lookupBeforeOpen(QString boxcode, QString groupcode,
                                                                QString senderUsercode) override;
    QCoro::Task<QList<BoxResponseFacts>> refreshResponses(BoxFacts box, QString label, std::chrono::seconds maxAge,
                                                          bool replaceAll) override;
    QCoro::Task<QList<BoxResponseFacts>> fetchResponses(BoxFacts box, QString label) override;
    QCoro::Task<QList<BoxFacts>> updateBoxPool(QString groupcode, QString usercode) override;
};

// Cold start: the pools restored from the database, the login and later
// all-groups passes; logout: cursors and pools forgotten.
void installBoxSessionSteps(KORV_INTERFACE_PROVIDER& session);
void uninstallBoxSessionSteps(KORV_INTERFACE_PROVIDER& session);

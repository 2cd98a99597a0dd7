#pragma once
// What the box cards need of the box model, the box provider and the box
// screens. The box data work installs the real object (utils/app_wiring.cpp);
// until then every read answers neutrally, every change answers "not done",
// and a fetch fails, each logging "not wired" once.
#include <chrono>
#include <optional>
#include <stdexcept>

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/sink_slot.h"
#include "models/box_status/box_status_facts.h"

class QWidget;

// Rooms and users a box is shared to.
struct BoxShareTargets {
    QStringList roomCodes;
    QStringList userCodes;
};

class BoxCardSink : public SinkSlot<BoxCardSink> {
public:
    static constexpr const char* kSinkName = "BoxCardSink";
    virtual ~BoxCardSink() = default;

    // The response's box from the sent-box pool (BoxUserResponse::getParent).
    virtual std::optional<BoxFacts> boxOfResponse(const BoxResponseFacts& response) {
        notWired("boxOfResponse");
        return std::nullopt;
    }
    // The received responses of a box in the pool; an empty user code means any user.
    virtual QList<BoxResponseFacts> receivedResponses(const QString& boxcode, const QString& usercode) {
        notWired("receivedResponses");
        return {};
    }
    // BoxMain::getApprovalInfo: recomputes and caches the approval state on
    // the box (turning its approval flag on when it has an approval item).
    virtual std::optional<BoxApprovalFacts> recomputeApprovalInfo(BoxFacts& box) {
        notWired("recomputeApprovalInfo");
        return box.approvalInfo;
    }
    // BoxMain::getResponsesIfStale; throws on failure.
    virtual QCoro::Task<QList<BoxResponseFacts>> getResponsesIfStale(BoxFacts box, QString reason,
                                                                      std::chrono::seconds maxAge) {
        notWired("getResponsesIfStale");
        throw std::runtime_error("box model not wired");
        co_return {};
    }

    // Changes answer true only once the server accepted them.
    virtual QCoro::Task<bool> updateResponseStatus(BoxResponseFacts response, QString status) {
        notWired("updateResponseStatus");
        co_return false;
    }
    virtual QCoro::Task<bool> updateStatusCode(BoxFacts box, QString status) {
        notWired("updateStatusCode");
        co_return false;
    }
    virtual QCoro::Task<bool> updateType(BoxFacts box, QString type) {
        notWired("updateType");
        co_return false;
    }
    // Marks the box deleted on the server, then locally.
    virtual QCoro::Task<bool> updateDel_yn(BoxFacts box) {
        notWired("updateDel_yn");
        co_return false;
    }
    virtual QCoro::Task<bool> unshareToPrivate(BoxFacts box) {
        notWired("unshareToPrivate");
        co_return false;
    }
    // A private copy, then the owner's boxes of the group synced again.
    virtual QCoro::Task<bool> duplicate(BoxFacts box) {
        notWired("duplicate");
        co_return false;
    }
    virtual QCoro::Task<bool> deliverBoxMessage(BoxFacts box, BoxShareTargets targets) {
        notWired("deliverBoxMessage");
        co_return false;
    }
    // The audience policy of the current group; true when it cannot be read.
    virtual QCoro::Task<bool> canCreateBox() {
        notWired("canCreateBox");
        co_return true;
    }
    virtual QCoro::Task<bool> canCreateSharedBox() {
        notWired("canCreateSharedBox");
        co_return true;
    }
    // The box information dialog; true after a save.
    virtual QCoro::Task<bool> editBoxInfo(QWidget* context, BoxFacts box, QStringList tagSuggestions) {
        notWired("editBoxInfo");
        co_return false;
    }
    // The share dialog with its recipient trees; none when closed without "complete".
    virtual QCoro::Task<std::optional<BoxShareTargets>> pickShareTargets(QWidget* context, BoxFacts box) {
        notWired("pickShareTargets");
        co_return std::nullopt;
    }
    // The distinct tags of the signed-in user's sent boxes of the group.
    virtual QStringList tagSuggestions(const QString& groupcode) {
        notWired("tagSuggestions");
        return {};
    }
    virtual void notifyBoxListeners() { notWired("notifyBoxListeners"); }
};

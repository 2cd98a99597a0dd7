#pragma once
// What the box message bubble needs of the box data layer, the box window
// hand-off and the box views. The box work installs the real object
// (utils/app_wiring.cpp); until then reads answer empty, lookups get no
// answer and nothing opens, each logging "not wired" once.
//
// Every box and response handed out is a copy: the bubble may normalise a
// copy's type, never the pooled record other screens share.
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

namespace bubbles::box {

enum class ChatBoxOpenMode { check, response };

// A server lookup of one box: no answer, an answer without a live box (empty
// list or the first box deleted), or the live box.
struct BoxLookupAnswer {
    enum class Outcome { noAnswer, gone, live };
    Outcome outcome = Outcome::noAnswer;
    std::optional<BoxFacts> box;
};

// What an open hands to the box window or to the view pushed in place.
struct BoxOpenRequest {
    ChatBoxOpenMode mode = ChatBoxOpenMode::check;
    BoxFacts box;
    std::optional<BoxResponseFacts> response;  // response mode only
    QString roomcode;
    QStringList tabs;  // the check view's tabs (the default three when empty)
    bool isPublisher = false;
};

class BoxBubbleSink : public SinkSlot<BoxBubbleSink> {
public:
    static constexpr const char* kSinkName = "BoxBubbleSink";
    virtual ~BoxBubbleSink() = default;

    // ---- pools (copies)
    virtual QList<BoxFacts> pooledBoxes(const QString& boxcode) {
        notWired("pooledBoxes");
        return {};
    }
    // Responses to the box in the response pool; an empty user code: anyone's.
    virtual QList<BoxResponseFacts> pooledResponses(const QString& boxcode, const QString& usercode) {
        notWired("pooledResponses");
        return {};
    }
    // A fresh copy of the response's pooled box (and its responses refreshed), or none.
    virtual std::optional<BoxFacts> copiedParent(const BoxResponseFacts& response) {
        notWired("copiedParent");
        return std::nullopt;
    }
    virtual void addToPool(const BoxFacts& box) { notWired("addToPool"); }
    // Merges fetched responses into the response pool.
    virtual void addResponsesToPool(const QList<BoxResponseFacts>& responses) { notWired("addResponsesToPool"); }
    // The PDF thumbnail route of the box's canvas (none unless its background is a PDF).
    virtual std::optional<QString> canvasThumbnail(const BoxFacts& box) { return std::nullopt; }
    // BoxMain::getApprovalInfo of a box with an approval line.
    virtual std::optional<BoxApprovalFacts> approvalInfo(const BoxFacts& box) { return box.approvalInfo; }
    // Types of the rooms the box was sent to ("1" our rooms, "2" my rooms).
    virtual QStringList receiverRoomTypes(const BoxFacts& box) {
        notWired("receiverRoomTypes");
        return {};
    }

    // ---- server
    // One shared request per box; background lookups run as background work.
    virtual QCoro::Task<BoxLookupAnswer> fetchBox(QString boxcode, QString groupcode, QString senderUsercode,
                                                  bool background) {
        notWired("fetchBox");
        co_return BoxLookupAnswer{};
    }
    // The open guard's lookup; throws on a transport error.
    virtual QCoro::Task<BoxLookupAnswer> lookupBeforeOpen(QString boxcode, QString groupcode,
                                                          QString senderUsercode) {
        notWired("lookupBeforeOpen");
        co_return BoxLookupAnswer{};
    }
    // The box's responses when older than maxAge, else the pooled ones; throws on failure.
    virtual QCoro::Task<QList<BoxResponseFacts>> refreshResponses(BoxFacts box, QString label,
                                                                  std::chrono::seconds maxAge, bool replaceAll) {
        notWired("refreshResponses");
        throw std::runtime_error("box data not wired");
        co_return {};
    }
    // The box's responses from the server (the pool not used).
    virtual QCoro::Task<QList<BoxResponseFacts>> fetchResponses(BoxFacts box, QString label) {
        notWired("fetchResponses");
        co_return {};
    }
    // model_box_main::updateBoxPool: the boxes the sync brought (empty: nothing new).
    virtual QCoro::Task<QList<BoxFacts>> updateBoxPool(QString groupcode, QString usercode) {
        notWired("updateBoxPool");
        co_return {};
    }

    // ---- opening
    // box_compatibility_gate::allowBoxWorkspace (shows its guidance when it refuses).
    virtual bool allowBoxWorkspace(QWidget* context, const BoxFacts& box) {
        notWired("allowBoxWorkspace");
        return false;
    }
    // Whether compatibility of the box's content requirements is unsupported.
    virtual bool boxNeedsUpdate(const BoxFacts& box) { return false; }
    virtual bool canOpenInGroupWindow() { return false; }
    // The group box window took the request (true), or the caller opens the box itself.
    virtual QCoro::Task<bool> openInGroupWindow(QWidget* context, BoxOpenRequest request) {
        notWired("openInGroupWindow");
        co_return false;
    }
    // Pushes the answering view (response mode) or the check view full screen;
    // completes when the view closed (false: nothing was shown).
    virtual QCoro::Task<bool> openBoxView(QWidget* context, BoxOpenRequest request) {
        notWired("openBoxView");
        co_return false;
    }
    virtual void resetBoxInteraction() { notWired("resetBoxInteraction"); }
};

}  // namespace bubbles::box

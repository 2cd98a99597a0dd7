#include "library_widgets/box_cards/box_card_status.h"

#include <algorithm>

#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/box_cards/box_card_sink.h"
#include "models/box_status/box_approval_access.h"
#include "common/debug_log.h"
#include "models/user.h"
#include "platform/async.h"

namespace box_card_status_detail {

using namespace box_status_resolver;
using korv_localization::getLocalizedLabel;

QString label(const char* key) { return getLocalizedLabel(QString::fromLatin1(key)); }
QString lineLabel(const char* key, bool chat) {
    const QString k = QString::fromLatin1(key);
    return getLocalizedLabel(chat ? k + QStringLiteral("_line") : k);
}
QString myUserCode() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode; }
bool isMine(const BoxFacts& box) { return model_user::isMyCode(box.usercode); }

QString orderText(const BoxApprovalFacts& info) {
    return QString::number(info.approval_order) + QLatin1Char('/') + QString::number(info.approval_count);
}

// The approval part of both cards' status texts.
BoxStatusLabel approvalLabel(BoxFacts& box, const QString& approvalOrderText, bool chat) {
    ensureApprovalInfo(box, false);
    const QString status = box.approvalInfo ? box.approvalInfo->approval_status : QString();
    if (status == QLatin1String("REJECTED")) return {label("rejected"), kStatusBlack};
    if (status == QLatin1String("APPROVED")) {
        if (isMine(box)) return {lineLabel("approval_complete", chat), kStatusRed};
        return {lineLabel("approval_done", chat), kApprovalBlue};
    }
    const QString key = BoxApprovalAccess::pendingLabelKey(box, myUserCode(), chat);
    const QRgb color = key == QLatin1String("approval_in_progress") ? kApprovalBlue : kStatusRed;
    const QString text = getLocalizedLabel(key);
    return {approvalOrderText.isEmpty() ? text : approvalOrderText + QLatin1Char('\n') + text, color};
}

QList<BoxResponseFacts> myUnread(const BoxFacts& box) {
    QList<BoxResponseFacts> out;
    for (const BoxResponseFacts& r : box.responseList) {
        if (model_user::isMyCode(r.usercode) && r.status == QLatin1String("UNREAD")) out << r;
    }
    return out;
}

}  // namespace box_card_status_detail

using namespace box_card_status_detail;

QList<BoxResponseFacts> boxCardOwnResponses(const QList<BoxResponseFacts>& responses) {
    QList<BoxResponseFacts> out;
    for (const BoxResponseFacts& r : responses) {
        if (model_user::isMyCode(r.usercode) && r.del_yn != QLatin1String("Y")) out << r;
    }
    return out;
}

int boxCardOwnCountedResponses(const BoxFacts& box) {
    int n = 0;
    for (const BoxResponseFacts& r : box.responseList) n += (model_user::isMyCode(r.usercode) && r.isCounted()) ? 1 : 0;
    return n;
}

QCoro::Task<bool> boxCardRefreshResponses(QObject* context, BoxFacts box, QString tag, QString what) {
    try {
        // Named: g++ 12 destroys the temporaries of an await expression twice.
        const auto pending =
            korv::startDetached(BoxCardSink::instance().getResponsesIfStale(box, tag, std::chrono::seconds(60)));
        auto waiting = pending->wait(context);
        co_await std::move(waiting);
    } catch (const std::exception& e) {
        qaivDebugBOX(what + QStringLiteral(" 응답 조회 실패(무해): ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    co_return true;
}

void boxCardMarkRead(const QList<BoxResponseFacts>& responses, const char* card) {
    for (const BoxResponseFacts& r : responses) {
        korv::runDetached([](BoxResponseFacts response, QString who) -> QCoro::Task<void> {
            if (!co_await BoxCardSink::instance().updateResponseStatus(response, QStringLiteral("READ"))) {
                qaivDebugBOX(who + QStringLiteral(": marking a response read failed (harmless): ") + response.rescode);
            }
        }(r, QString::fromLatin1(card)), card);
    }
}

const std::optional<BoxApprovalFacts>& ensureApprovalInfo(BoxFacts& box, bool force) {
    if (force || !box.approvalInfo) box.approvalInfo = BoxCardSink::instance().recomputeApprovalInfo(box);
    return box.approvalInfo;
}

// ---- approval turn of both cards

void BoxApprovalTurn::takeOrder(const BoxApprovalFacts& info) {
    if (info.approval_order > 0) approvalOrderText = orderText(info);
}

void BoxApprovalTurn::takeTurn(const BoxApprovalFacts& info) {
    if (info.approval_status == QLatin1String("WORKING") && info.isapprovaltarget && info.approval_order_usercode) {
        isMyApprovalTurn = model_user::isMyCode(info.approval_order_usercode);
    }
    takeOrder(info);
}

void BoxApprovalTurn::applyRefresh(BoxFacts& box) {
    if (const auto& info = ensureApprovalInfo(box, true)) takeTurn(*info);
}

// ---- sent card

bool SentBoxStatus::initApproval(BoxFacts& box) {
    const bool refresh = box.typeHas("FORM_BOXMESSAGE");
    if (refresh) ensureApprovalInfo(box, true);
    hasApproval = box.hasApproval;
    if (!hasApproval) return refresh;
    if (!ensureApprovalInfo(box, false)) return refresh;
    const BoxApprovalFacts info = *box.approvalInfo;
    if (info.approval_status == QLatin1String("WORKING")) {
        if (info.isapprovaltarget) {
            if (info.approval_order_usercode) {
                isMyApprovalTurn = model_user::isMyCode(info.approval_order_usercode);
                nextApproverCode = BoxApprovalAccess::nextApproverCode(box, *info.approval_order_usercode);
            }
            approvalInvolved = info.this_user_response_status == QLatin1String("DONE");
        }
    } else {
        approvalInvolved = info.isapprovaltarget;
        forwardInvolved = info.isforwardtarget;
    }
    takeOrder(info);
    return refresh;
}

QList<BoxResponseFacts> SentBoxStatus::responsesToMarkRead(const BoxFacts& box) const {
    return isMyApprovalTurn ? myUnread(box) : QList<BoxResponseFacts>{};
}

bool SentBoxStatus::takeFetchTurn(const BoxFacts& box) {
    if (!box.typeHas("BOXMESSAGE") || !box.responseList.isEmpty() || lastFetchBoxcode == box.boxcode) return false;
    lastFetchBoxcode = box.boxcode;
    return true;
}

std::optional<BoxStatusLabel> SentBoxStatus::deadlineDisplayStatus(const BoxFacts& box, QRgb warning,
                                                                   const BoxProgress& p) const {
    if (!box.isSubmissionDeadlineElapsed()) return std::nullopt;
    const bool approvalDone = box.approvalInfo && box.approvalInfo->isApprovalFinished();
    const bool done = box.status == QLatin1String("DONE") || approvalDone ||
                      (p.hasResponses && p.receiverCount > 0 && p.doneCount >= p.receiverCount);
    return boxDeadlineDisplayStatus(box, done, warning);
}

QString SentBoxStatus::getStatusLable(BoxFacts& box, const QString& status, bool chat, QRgb warning,
                                      const BoxProgress& p) {
    if (status == QLatin1String("LOCKED") && box.showResponseLock()) {
        statusColor = kStatusRed;
        return label("locked");
    }
    if (status == QLatin1String("CLOSED")) {
        statusColor = kStatusRed;
        return label("closed");
    }
    if (auto deadline = deadlineDisplayStatus(box, warning, p)) {
        statusColor = deadline->labelColor;
        return deadline->labelText;
    }
    if (hasApproval) {
        const bool involved = isMine(box) || isMyApprovalTurn || approvalInvolved || forwardInvolved ||
                              model_user::isMyCode(nextApproverCode);
        if (!involved) return QStringLiteral("...");
        const BoxStatusLabel l = approvalLabel(box, approvalOrderText, chat);
        statusColor = l.labelColor;
        return l.labelText;
    }
    if (box.responseList.isEmpty()) return QStringLiteral("...");
    if (box.hasContentItems()) {
        if (status == QLatin1String("DONE")) return lineLabel("response_complete", chat);
        if (status == QLatin1String("WORKING") || status == QLatin1String("UNREAD")) return label("box_in_progress");
        if (status != QLatin1String("READ")) {
            statusColor = kStatusRed;
            return label("box_in_progress");
        }
    } else {
        const bool anyDone = std::any_of(box.responseList.begin(), box.responseList.end(),
                                         [](const BoxResponseFacts& r) { return r.status == QLatin1String("DONE"); });
        if (anyDone) {
            return QString::number(p.doneCount) + QLatin1Char('/') + QString::number(p.receiverCount) +
                   QLatin1Char('\n') + label("unread");
        }
    }
    if (p.receiverCount < 1) return label("read");
    if (p.readCount >= p.receiverCount) return label("all_read");
    return QString::number(p.readCount) + QLatin1Char('/') + QString::number(p.receiverCount) + QLatin1Char(' ') +
           label("read");
}

BoxStatusView SentBoxStatus::buildStatus(BoxFacts& box, BoxCardMode mode, QRgb warning) {
    return buildStatus(box, mode, warning, BoxProgress::of(box));
}

BoxStatusView SentBoxStatus::buildStatus(BoxFacts& box, BoxCardMode mode, QRgb warning, const BoxProgress& p) {
    using K = BoxStatusView::Kind;
    const bool chat = mode == BoxCardMode::chat;
    auto view = [](K kind, const QString& text, QRgb color) {
        BoxStatusView v;
        v.kind = kind;
        v.text = text;
        v.color = color;
        return v;
    };
    if (chat && !hasApproval && !box.showResponseLock() && box.status != QLatin1String("CLOSED")) {
        if (isMine(box)) {
            const auto l = boxSenderStatus(box, warning, p);
            return l ? view(K::pill, l->labelText, l->labelColor) : BoxStatusView{};
        }
        if (!isBoxTarget(box)) return BoxStatusView{};
        const BoxStatusLabel l = boxReceiverStatus(box, warning, true);
        return view(K::pill, l.labelText, l.labelColor);
    }
    if (box.typeHas("FORM_BOXMESSAGE") && !isMine(box) && !hasApproval) {
        QString mine = QStringLiteral("UNREAD");
        for (const BoxResponseFacts& r : box.responseList) {
            if (model_user::isMyCode(r.usercode)) {
                mine = r.status;
                break;
            }
        }
        if (mine == QLatin1String("DONE") || mine == QLatin1String("READ")) {
            return view(K::text, chat ? label("document_reviewed_complete_line") : label("document_reviewed"),
                        kStatusBlue);
        }
        return view(K::text, label("unread"), kStatusRed);
    }
    if (hasApproval) {
        const QString text = getStatusLable(box, box.status, chat, warning, p);
        return view(chat ? K::approvalPill : K::text, text, statusColor);
    }
    if (box.showResponseLock() || box.status == QLatin1String("CLOSED")) {
        const QString text = getStatusLable(box, box.status, chat, warning, p);
        if (chat) return view(K::pill, text, statusColor);
        return view(K::text, text, statusColor);
    }
    if (auto deadline = deadlineDisplayStatus(box, warning, p)) {
        statusColor = deadline->labelColor;
        return view(K::text, deadline->labelText, deadline->labelColor);
    }
    BoxStatusView chosen;
    if (p.receiverCount > 1 && box.hasContentItems() && !box.responseList.isEmpty()) {
        chosen.kind = K::gauge;
        chosen.gaugeTotal = p.receiverCount;
        chosen.gaugeDone = p.doneCount;
        chosen.gaugeUnread = p.unreadCount;
    } else if (!box.typeHas("BOXMESSAGE") || mode == BoxCardMode::review) {
        chosen.kind = K::spacer;
    } else {
        const QString text =
            p.receiverCount == p.doneCount ? label("response_complete") : getStatusLable(box, box.status, chat, warning, p);
        QRgb color = kStatusBlack;
        if (box.status == QLatin1String("DONE")) color = kStatusBlue;
        if (box.status == QLatin1String("UNREAD")) color = kStatusRed;
        if (box.status == QLatin1String("WORKING")) color = kStatusGreen;
        chosen = view(K::text, text, color);
    }
    if (p.receiverCount == p.doneCount && p.receiverCount > 0) {
        if (box.typeHas("FORM")) return view(K::text, label("document_reviewed"), kStatusRed);
        const QString text = p.receiverCount > 1 ? QString::number(p.doneCount) + label("count_unit") + QLatin1Char('\n') +
                                                       label("response_complete")
                                                 : label("response_complete");
        return view(K::text, text, kStatusBlack);
    }
    return chosen;
}

// ---- received card

bool ReceivedBoxStatus::init(BoxFacts& box, bool chat) {
    approvalOrderText = label("approval_in_queue");
    hasApproval = box.hasApproval;
    if (!hasApproval) return false;
    const bool refresh = box.typeHas("FORM_BOXMESSAGE");
    if (refresh) ensureApprovalInfo(box, true);
    if (chat) approvalOrderText = label("approval_pending_line");
    if (const auto& info = ensureApprovalInfo(box, false)) takeTurn(*info);
    return refresh;
}

QList<BoxResponseFacts> ReceivedBoxStatus::responsesToMarkRead(const BoxFacts& box) const {
    return isMyApprovalTurn ? myUnread(box) : QList<BoxResponseFacts>{};
}

QList<BoxResponseFacts> ReceivedBoxStatus::myResponsesForFold(const BoxFacts& box,
                                                              const QList<BoxResponseFacts>& groupResponses) {
    QList<BoxResponseFacts> mine = boxCardOwnResponses(groupResponses);
    if (!mine.isEmpty()) return mine;
    mine = boxCardOwnResponses(box.responseList);
    if (!mine.isEmpty()) return mine;
    return boxCardOwnResponses(BoxCardSink::instance().receivedResponses(box.boxcode, myUserCode()));
}

BoxStatusLabel ReceivedBoxStatus::statusText(BoxFacts& box, const QString& s0,
                                             const QList<BoxResponseFacts>& groupResponses, bool chat, QRgb warning) {
    BoxStatusLabel out;
    const bool open = !box.showResponseLock() && box.status != QLatin1String("CLOSED");
    if (hasApproval) {
        out = approvalLabel(box, approvalOrderText, chat);
    } else if (const QList<BoxResponseFacts> mine = myResponsesForFold(box, groupResponses); open && !mine.isEmpty()) {
        out = boxReceiverStatus(box, warning, chat, mine);
    } else if (auto deadline = boxDeadlineDisplayStatus(box, s0 == QLatin1String("DONE"), warning)) {
        out = *deadline;
    } else if (s0 == QLatin1String("DONE")) {
        out = {lineLabel("submit_complete", chat), kStatusBlue};
    } else if (s0 == QLatin1String("WORKING")) {
        out = {label("writing"), kStatusGreen};
    } else if (s0 != QLatin1String("READ")) {
        out = {label("unread"), kStatusRed};
    } else if (open && boxHasFillableItems(box)) {
        out = {label("response_request"), kStatusRed};
    } else {
        out = {label("read"), kStatusBlack};
    }
    statusColor = out.labelColor;
    return out;
}

std::optional<QString> ReceivedBoxStatus::cornerBadgeIcon(const BoxFacts& box, const QString& s0) {
    if (s0 == QLatin1String("DONE") || !box.hasContentItems() || !box.typeHas("BOXMESSAGE")) return std::nullopt;
    if (box.approvalInfo && box.approvalInfo->isApprovalFinished()) return std::nullopt;
    if (box.typeHas("FORM")) return box.hasApproval ? QStringLiteral("draw") : QStringLiteral("description");
    return QStringLiteral("reply");
}
